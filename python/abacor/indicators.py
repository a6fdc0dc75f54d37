"""The standard indicators that ship with Abacor (MA, EMA, MACD, KDJ, RSI,
BOLL ...), written in the formula language; the command line runs the same
ones (`abacor run --indicator MACD`).

    abacor.indicator("MACD")                 # a Formula with the usual parameters
    abacor.indicator("macd", short=10)       # SHORT=10, LONG and MID as usual
    abacor.indicators()["KDJ"].params        # {'N': 9.0, 'M1': 3.0, 'M2': 3.0}
"""
import json
from dataclasses import dataclass, field

from ._abacor import indicators_json as _indicators_json
from ._formula import Formula


@dataclass(frozen=True)
class Indicator:
    """One standard indicator: its name, title, description, formula text and
    parameters (name -> usual value, with `ranges` name -> (min, max) and
    `param_descriptions` name -> what it sets)."""

    name: str
    title: str
    description: str
    text: str
    params: dict = field(default_factory=dict)
    ranges: dict = field(default_factory=dict)
    param_descriptions: dict = field(default_factory=dict)

    def formula(self, **params):
        """The indicator as a Formula; keyword arguments (any case) replace the usual parameter values."""
        values = dict(self.params)
        by_lower = {name.lower(): name for name in values}
        for given, value in params.items():
            name = by_lower.get(given.lower())
            if name is None:
                have = ", ".join(n.lower() for n in values) or "none"
                raise TypeError(f"indicator {self.name} has no parameter {given!r} (its parameters: {have})")
            values[name] = value
        return Formula(self.text, values or None)


def _load():
    table = {}
    for entry in json.loads(_indicators_json()):
        params = entry["params"]
        table[entry["name"]] = Indicator(
            name=entry["name"], title=entry["title"], description=entry["description"], text=entry["formula"],
            params={p["name"]: p["value"] for p in params},
            ranges={p["name"]: (p["min"], p["max"]) for p in params},
            param_descriptions={p["name"]: p["description"] for p in params})
    return table


_TABLE = _load()


def indicators():
    """Every standard indicator: a dict of name -> Indicator, in the table's order."""
    return dict(_TABLE)


def indicator(name, **params):
    """The standard indicator `name` (any case) as a Formula, e.g.
    indicator("MACD", short=12); keyword arguments replace the usual values."""
    if not isinstance(name, str):
        raise TypeError(f"an indicator's name is a str, not {type(name).__name__}")
    found = _TABLE.get(name.upper())
    if found is None:
        raise ValueError(f"no standard indicator is called {name!r}; there are {', '.join(_TABLE)}")
    return found.formula(**params)
