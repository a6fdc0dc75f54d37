"""Backtests of signal formulas, the same as `abacor backtest` to the last digit.

    f = abacor.Formula("BUY:CROSS(MA(C,5),MA(C,20)); SELL:CROSS(MA(C,20),MA(C,5));")
    result = f.backtest(bars, lot=100, fee_bps=3, min_fee=5, min_hold=1)
    result.stats          # a Series: total_return, sharpe, max_drawdown ...
    result.trades         # a DataFrame, one row per trade (an open position last)
    result.equity         # a DataFrame indexed by date: equity, cash, shares, drawdown
    table = abacor.backtest_screen(text, {"AAA": bars_a, "BBB": bars_b}, workers=2, lot=100)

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


def _checked_view(frame):
    from . import BarsError, _check, _problem, _view

    view, dates = _view(frame)
    found = _check(view)
    if found is not None:
        raise BarsError(_problem(found, view, dates))
    return view, dates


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
    view, dates = _checked_view(bars)
    raw = _abacor.backtest(formula.text, formula._params, view, _option_texts(options))
    hindsight = None
    if raw["hindsight"] is not None:
        hindsight = BacktestResult(raw["hindsight"], dates, raw["look_ahead"], False)
    return BacktestResult(raw["result"], dates, raw["look_ahead"], raw["walk_forward"], hindsight)


def backtest_screen(text, bars_by_symbol, params=None, workers=None, **options):
    """Backtests one formula over each symbol's bars on a thread pool of
    `workers` threads (default: the machine's processors). Returns a DataFrame
    indexed by symbol, in the mapping's order, with a column per statistic
    (STATS) and the column "error": why a symbol failed (its statistics are
    then NaN), None for those that ran. Options are Formula.backtest's; the
    rows are what `abacor backtest --bars FILES...` prints for the same files."""
    from . import ERROR_COLUMN, BarsError, Formula

    formula = Formula(text, params)
    if workers is None:
        workers = os.cpu_count() or 1
    if not isinstance(workers, numbers.Integral) or isinstance(workers, bool) or workers < 1:
        raise ValueError(f"workers is a positive whole number, not {workers!r}")
    given = _option_texts(options)
    symbols = list(bars_by_symbol.keys())
    views, rows, errors, all_dates = [], [], [None] * len(symbols), [None] * len(symbols)
    for row, symbol in enumerate(symbols):
        try:
            view, dates = _checked_view(bars_by_symbol[symbol])
        except BarsError as e:
            errors[row] = str(e)
            continue
        views.append(view)
        rows.append(row)
        all_dates[row] = dates
    values = np.full((len(symbols), len(STATS)), np.nan)
    if views:
        names = [str(symbols[r]) for r in rows]
        table, found = _abacor.backtest_screen(formula.text, formula._params, views, names, given, int(workers))
        values[rows] = table
        for row, why in zip(rows, found):
            if why is not None:
                errors[row] = why
    columns = {}
    for k, (key, _, kind) in enumerate(STATS):
        if kind == "date":
            columns[key] = [pd.NaT if all_dates[r] is None else _date(all_dates[r], values[r, k])
                            for r in range(len(symbols))]
        else:
            columns[key] = values[:, k]
    frame = pd.DataFrame(columns, index=pd.Index(symbols, name="symbol", dtype=object))
    frame[ERROR_COLUMN] = pd.Series(errors, index=frame.index, dtype=object)
    return frame
