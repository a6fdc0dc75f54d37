"""Abacor formulas over pandas DataFrames.

    import abacor
    f = abacor.Formula("MA5:MA(CLOSE,N); MA20:MA(CLOSE,20);", params={"N": 5})
    f.outputs                       # ['MA5', 'MA20'], as the formula writes them
    values = f.run(bars)            # a DataFrame, one float column per output
    values = f.run(panel)           # a symbol column or a (symbol, date) MultiIndex: per symbol, on threads
    macd = abacor.indicator("MACD", short=10).run(bars)
    live = f.stream(bars)           # live.append(bar or frame), live.update(bar)
    table = abacor.screen(f, {"AAA": bars_a, "BBB": bars_b}, workers=2)
    table = abacor.dask.screen(f, "market/*.csv", client=client)

Bars are a DataFrame with the columns the formula reads among open, high,
low, close, volume and amount (any case, any order, other columns ignored), or
a Series of closes. NaN (or None, pd.NA) is no value at that bar. Dates come
from a DatetimeIndex or a date column (date, datetime, time, timestamp or
day); dates without a time zone are local time, as `abacor run` reads the
dates of a CSV file, and dates with a time zone are instants.
"""
from ._abacor import __version__
from ._errors import BarsError, FormulaError
from ._files import read_csv
from ._formula import Formula, Stream
from ._screen import ERROR_COLUMN, screen
from .indicators import Indicator, indicator, indicators

__all__ = ["Formula", "FormulaError", "BarsError", "Stream", "screen", "read_csv", "ERROR_COLUMN",
           "indicator", "indicators", "Indicator", "__version__", "BacktestResult", "backtest_screen"]

from . import dask  # noqa: E402,F401  (abacor.dask.screen; imports Dask only when called)
from .backtest import BacktestResult, backtest_screen  # noqa: E402,F401
