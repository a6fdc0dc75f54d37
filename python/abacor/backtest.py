"""Backtests of signal formulas, the same as `abacor backtest` to the last digit.

    f = abacor.Formula("BUY:CROSS(MA(C,5),MA(C,20)); SELL:CROSS(MA(C,20),MA(C,5));")
    result = f.backtest(bars, lot=100, fee_bps=3, min_fee=5, min_hold=1)
    result.stats          # a Series: total_return, sharpe, max_drawdown ...
    result.trades         # a DataFrame, one row per trade (an open position last)
    result.equity         # a DataFrame indexed by date: equity, cash, shares, drawdown
    table = abacor.backtest_screen(f, {"AAA": bars_a, "BBB": bars_b}, workers=2, lot=100)

The formula names its signals as outputs: BUY and SELL, or ENTERLONG and
EXITLONG (any case); `buy=` and `sell=` pick others. Long only. A signal at a
bar's close fills at the next bar's open (`fill="close"`: at that close). A
formula that uses a function looking at later bars (ZIG, REFX ...) is run
walk-forward, each bar's signal as it stood when that bar was the newest;
`result.look_ahead` names the functions and `result.hindsight` holds the
result of the whole history calculated at once.
"""
import numbers
import os

import numpy as np
import pandas as pd

from . import _abacor
from ._errors import BarsError

__all__ = ["BacktestResult", "backtest", "backtest_screen", "OPTIONS", "STATS"]

#: The statistics, in order: (key, label, kind); kind "date" values are Timestamps.
STATS = [tuple(s) for s in _abacor.backtest_stats()]
#: The options: name -> (kind, description).
OPTIONS = {name: (kind, text) for name, kind, text in _abacor.backtest_options()}

_TRADE_INTS = ("entry_bar", "exit_bar", "bars_held")


def _option_texts(options):
    """The options as the command line would write them: [(name, text)]."""
    out = []
    for name, value in options.items():
        if name not in OPTIONS:
            raise TypeError(f"backtest() has no option {name!r}; the options are {', '.join(OPTIONS)}")
        if value is None:
            continue
        kind = OPTIONS[name][0]
        if kind == "flag":
            if not isinstance(value, (bool, np.bool_)):
                raise ValueError(f"{name} is True or False, not {value!r}")
            out.append((name, "true" if value else "false"))
        elif kind in ("name", "choice"):
            if not isinstance(value, str):
                raise ValueError(f"{name} takes a str, not {value!r}")
            out.append((name, value))
        else:
            if not isinstance(value, numbers.Real) or isinstance(value, (bool, np.bool_)):
                raise ValueError(f"{name} takes a number, not {value!r}")
            out.append((name, repr(float(value))))
    return out


_PRICES = ("open", "high", "low", "close")


def _reads(formula):
    """The columns a backtest reads: the formula's, and the prices it trades at."""
    from . import _bars

    return _bars.Reads(set(formula._compiled.named_columns) | set(_PRICES), formula.text)


def _instrument(bars, reads):
    """One instrument's bars for a backtest: dated, with a number in every cell it reads."""
    from . import _bars

    instrument = _bars.read_one(bars, reads)
    _check_cells(instrument)
    return instrument


def _check_cells(instrument):
    from . import _bars

    cells, stamps = instrument.view[0], instrument.view[1]
    if stamps is None:
        raise BarsError("a backtest needs the bars' dates: give them a DatetimeIndex or a date column "
                        f"({', '.join(_bars.DATE_NAMES)})")
    for name, values in zip(_bars.COLUMNS, cells):
        if values is None:
            continue
        missing = np.flatnonzero(~np.isfinite(values))
        if len(missing):
            row = int(missing[0])
            raise BarsError(f"column {name!r} has no number at row {row} ({instrument.date(row)}): "
                            "a backtest trades at every bar's prices")


def _date(dates, value):
    return pd.NaT if np.isnan(value) else dates[int(value)]


def _stats(values, dates):
    data = {}
    for (key, _, kind), v in zip(STATS, values):
        data[key] = _date(dates, v) if kind == "date" else float(v)
    return pd.Series(data, dtype=object, name="stats")


class BacktestResult:
    """What `Formula.backtest` returns.

    `stats` is a Series of the statistics (STATS names them), `trades` a
    DataFrame of the trades (entry and exit dates, bars and prices, shares,
    costs, profit, return, bars held and exit reason: signal, stop-loss,
    take-profit, trailing, or open for a position still held at the end,
    valued at the last close), `equity` a DataFrame indexed by date with the
    equity, cash, shares and drawdown at each close. `look_ahead` lists the
    functions of the formula that look at later bars; when there are any (or
    with walk_forward=True) `walk_forward` is True and `hindsight` holds the
    BacktestResult of the whole history calculated at once; otherwise it is None.
    """

    def __init__(self, raw, dates, look_ahead, walk_forward, hindsight=None):
        self.look_ahead = list(look_ahead)
        self.walk_forward = bool(walk_forward)
        self.hindsight = hindsight
        self.stats = _stats(raw["stats"], dates)
        t = raw["trades"]
        trades = pd.DataFrame({
            "entry_date": pd.DatetimeIndex([dates[int(b)] for b in t["entry_bar"]]),
            "entry_bar": t["entry_bar"],
            "entry_price": t["entry_price"],
            "exit_date": pd.DatetimeIndex([dates[int(b)] for b in t["exit_bar"]]),
            "exit_bar": t["exit_bar"],
            "exit_price": t["exit_price"],
            "shares": t["shares"],
            "costs": t["costs"],
            "profit": t["profit"],
            "return": t["return"],
            "bars_held": t["bars_held"],
            "exit_reason": pd.Series(list(t["exit_reason"]), dtype=object),
        })
        for column in _TRADE_INTS:
            trades[column] = trades[column].astype(np.int64)
        self.trades = trades
        index = dates[raw["first"]:raw["last"] + 1]
        self.equity = pd.DataFrame(raw["equity"].T, index=index.rename("date"),
                                   columns=["equity", "cash", "shares", "drawdown"], copy=False)

    def __repr__(self):
        s = self.stats
        mode = " walk-forward" if self.walk_forward else ""
        return (f"<BacktestResult{mode}: total_return {s['total_return']:.4f}, sharpe {s['sharpe']:.3f}, "
                f"max_drawdown {s['max_drawdown']:.4f}, {int(s['trades'])} trades>")


def backtest(formula, bars, **options):
    """`formula.backtest(bars, **options)`: see Formula.backtest."""
    from . import _bars

    instrument = _instrument(bars, _reads(formula))
    raw = _abacor.backtest(formula.text, formula._params, instrument.view, _option_texts(options))
    if raw["problem"] is not None:
        raise BarsError(_bars.problem_message(raw["problem"], instrument))
    dates = instrument.dates
    hindsight = None
    if raw["hindsight"] is not None:
        hindsight = BacktestResult(raw["hindsight"], dates, raw["look_ahead"], False)
    return BacktestResult(raw["result"], dates, raw["look_ahead"], raw["walk_forward"], hindsight)


def backtest_screen(formula, bars, params=None, workers=None, **options):
    """Backtests one formula over each symbol's bars on a thread pool of
    `workers` threads (default: the machine's processors). `formula` is a
    Formula or formula text (compiled with `params`); `bars` is a mapping of
    symbol to bars, or one DataFrame with a symbol column or a (symbol, date)
    MultiIndex. Returns a DataFrame indexed by symbol, a column per statistic
    (STATS) and the column "error": why a symbol failed (its statistics are
    then NaN), None for those that ran. Options are Formula.backtest's; the
    rows are what `abacor backtest --bars FILES...` prints for the same files."""
    from . import ERROR_COLUMN, Formula, _bars
    from ._formula import workers_of

    if not isinstance(formula, Formula):
        formula = Formula(formula, params)
    elif params is not None:
        raise ValueError("params go with formula text; a Formula has its own")
    workers = workers_of(workers)
    given = _option_texts(options)
    reads = _reads(formula)
    if _bars.is_panel(bars):
        panel = _bars.Panel(bars, reads)
        symbols, instruments, errors = panel.symbols, list(panel.instruments), [None] * len(panel.symbols)
        for row, instrument in enumerate(instruments):
            try:
                _check_cells(instrument)
            except BarsError as e:
                instruments[row], errors[row] = None, f"symbol {symbols[row]!r}: {e}"
    else:
        if not hasattr(bars, "items"):
            raise TypeError(f"bars are a mapping of symbol to bars, or a DataFrame with a symbol column or a "
                            f"(symbol, date) MultiIndex, not {type(bars).__name__}")
        symbols, instruments, errors = [], [], []
        for symbol, frame in bars.items():
            symbols.append(symbol)
            try:
                instruments.append(_instrument(frame, reads))
                errors.append(None)
            except BarsError as e:
                instruments.append(None)
                errors.append(str(e))
    values = np.full((len(symbols), len(STATS)), np.nan)
    rows = [row for row, instrument in enumerate(instruments) if instrument is not None]
    if rows:
        names = [str(symbols[r]) for r in rows]
        table, found, dates = _abacor.backtest_screen(formula.text, formula._params,
                                                      [instruments[r].view for r in rows], names, given, workers)
        values[rows] = table
        for row, why, problem in zip(rows, found, dates):
            if problem is not None:
                errors[row] = f"{symbols[row]}: " + _bars.problem_message(problem, instruments[row])
            elif why is not None:
                errors[row] = why
    columns = {}
    for k, (key, _, kind) in enumerate(STATS):
        if kind == "date":
            columns[key] = [pd.NaT if instruments[r] is None else _date(instruments[r].dates, values[r, k])
                            for r in range(len(symbols))]
        else:
            columns[key] = values[:, k]
    frame = pd.DataFrame(columns, index=pd.Index(symbols, name="symbol", dtype=object))
    frame[ERROR_COLUMN] = pd.Series(errors, index=frame.index, dtype=object)
    return frame
