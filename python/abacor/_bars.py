"""Bars as the engine reads them: a DataFrame (or a Series of closes) turned
into plain columns, for one instrument or, with a symbol column or a (symbol,
date) MultiIndex, for each symbol.

The engine's view of one instrument is a tuple ((open, high, low, close,
volume, amount), stamps, local, count): each column a float64 array or None,
the stamps int64 nanoseconds (wall clock when local, instants otherwise) or
None, and the number of bars.
float64 columns are handed over in place; other numeric dtypes are converted
once. NaN, None and pd.NA are "no value" at that bar.
"""
import re

import numpy as np
import pandas as pd

from ._abacor import COLUMNS as _ENGINE_COLUMNS
from ._abacor import PROBLEMS
from ._errors import BarsError

#: The columns of bars, in the engine's order.
COLUMNS = tuple(_ENGINE_COLUMNS)
CLOSE = COLUMNS.index("close")
#: A column a formula may read that the bars need not have (no value without it).
OPTIONAL = frozenset({"amount"})
DATE_NAMES = ("date", "datetime", "time", "timestamp", "day")
SYMBOL = "symbol"

# Functions that read prices the formula does not name.
_IMPLICIT = {"TR": ("high", "low", "close"), "SAR": ("open", "high", "low", "close"),
             "SARTURN": ("open", "high", "low", "close")}
# Functions whose first argument K picks the price: 0 open, 1 high, 2 low, 3 close.
_PICKED = ("ZIG", "ZIGA", "PEAK", "PEAKBARS", "TROUGH", "TROUGHBARS")
_PRICES = ("open", "high", "low", "close")


def strip_text(text):
    """The formula without comments {...} and quoted texts, upper case."""
    return re.sub(r"\{[^}]*\}|'[^']*'|\"[^\"]*\"", " ", text).upper()


class Reads:
    """The columns a formula reads: those it names (`named`, from the engine)
    and those its functions read on their own. `required` must be in the
    bars; `columns` (required and optional ones) are the only ones read."""

    __slots__ = ("columns", "required")

    def __init__(self, named, text):
        needed = set(named)
        body = strip_text(text)
        for word in re.findall(r"[A-Z_][A-Z0-9_]*", body):
            needed.update(_IMPLICIT.get(word, ()))
        for match in re.finditer(r"\b(" + "|".join(_PICKED) + r")\s*\(\s*([^,()]*)", body):
            k = match.group(2).strip()
            needed.update((_PRICES[int(k)],) if k in ("0", "1", "2", "3") else _PRICES)
        self.columns = frozenset(needed)
        self.required = frozenset(needed - OPTIONAL)



def column_names(frame):
    """Lower-case name -> the frame's column label, for string labels."""
    names = {}
    for label in frame.columns:
        if isinstance(label, str):
            key = label.lower()
            if key in names:
                raise BarsError(f"two columns are named {key!r}")
            names[key] = label
    return names


def numeric(series, name):
    """A column as float64: the column itself when it is float64."""
    dtype = series.dtype
    if isinstance(dtype, np.dtype):  # the common case, kept cheap
        if dtype.kind not in "fiu":
            raise BarsError(f"column {name!r} is not numeric (dtype {dtype})")
        values = series.to_numpy()
        return values if dtype == np.float64 else values.astype(np.float64)
    if not pd.api.types.is_numeric_dtype(dtype) or pd.api.types.is_bool_dtype(dtype):
        raise BarsError(f"column {name!r} is not numeric (dtype {dtype})")
    return series.to_numpy(dtype=np.float64, na_value=np.nan)


def _yyyymmdd(values, label):
    """Numbers as dates: only yyyymmdd numbers are dates; others are refused."""
    v = np.asarray(values, dtype=np.float64)
    if len(v) and np.isfinite(v).all() and (v == np.floor(v)).all() and ((v >= 19000101) & (v <= 99991231)).all():
        parsed = pd.to_datetime(v.astype(np.int64).astype(str), format="%Y%m%d", errors="coerce")
        if not parsed.hasnans:
            return pd.DatetimeIndex(parsed)
    raise BarsError(f"column {label!r} holds numbers, not dates; only yyyymmdd numbers are read as dates. "
                    f"Convert others yourself, e.g. pd.to_datetime(bars[{label!r}], unit='s') for seconds "
                    f"since 1970")


def as_dates(values, label):
    """A column or index level as a DatetimeIndex; dated values are taken as they are."""
    dtype = values.dtype
    if pd.api.types.is_datetime64_any_dtype(dtype):
        return pd.DatetimeIndex(values)
    if pd.api.types.is_numeric_dtype(dtype) and not pd.api.types.is_bool_dtype(dtype):
        return _yyyymmdd(pd.Series(values).to_numpy(dtype=np.float64, na_value=np.nan), label)
    try:
        return pd.DatetimeIndex(pd.to_datetime(values))
    except (ValueError, TypeError, OverflowError) as e:
        raise BarsError(f"column {label!r} does not hold dates: {e}") from None


def frame_dates(frame, names, use_index=True):
    """The dates of a frame's rows: its DatetimeIndex, else its date column, else None."""
    if use_index and isinstance(frame.index, pd.DatetimeIndex):
        return frame.index
    name = next((n for n in DATE_NAMES if n in names), None)
    return None if name is None else as_dates(frame[names[name]], names[name])


def stamps_of(dates):
    """(stamps, local) of a DatetimeIndex; (None, True) without dates."""
    if dates is None:
        return None, True
    if dates.hasnans:
        raise BarsError(f"no date at row {int(np.flatnonzero(dates.isna())[0])}")
    return dates.asi8, dates.tz is None


def _missing(reads, present, series):
    for name in COLUMNS:
        if name in reads.required and name not in present:
            if series:
                raise BarsError(f"missing column {name!r}: a Series is taken as the close, and the formula "
                                f"also reads {name!r}")
            raise BarsError(f"missing column {name!r}")


class Instrument:
    """One instrument's bars: the engine's view, and what messages need."""

    __slots__ = ("view", "dates")

    def __init__(self, view, dates):
        self.view = view
        self.dates = dates

    def date(self, row):
        return self.dates[row]


def read_one(bars, reads):
    """One instrument from a DataFrame or a Series of closes; only the columns
    the formula reads are taken."""
    if isinstance(bars, pd.Series):
        if len(bars) == 0:
            raise BarsError("the bars are empty")
        _missing(reads, {"close"}, True)
        dates = bars.index if isinstance(bars.index, pd.DatetimeIndex) else None
        cells = [None] * len(COLUMNS)
        cells[CLOSE] = numeric(bars, "close")
        stamps, local = stamps_of(dates)
        return Instrument((tuple(cells), stamps, local, len(bars)), dates)
    if not isinstance(bars, pd.DataFrame):
        raise BarsError(f"bars are a pandas DataFrame or Series, not {type(bars).__name__}")
    if len(bars) == 0:
        raise BarsError("the frame has no bars")
    names = column_names(bars)
    _missing(reads, names, False)
    cells = tuple(numeric(bars[names[n]], n) if n in names and n in reads.columns else None for n in COLUMNS)
    dates = frame_dates(bars, names)
    stamps, local = stamps_of(dates)
    return Instrument((cells, stamps, local, len(bars)), dates)


def is_panel(bars):
    """Bars of several symbols: a (symbol, date) MultiIndex or a symbol column."""
    if not isinstance(bars, pd.DataFrame):
        return False
    if isinstance(bars.index, pd.MultiIndex):
        return True
    return any(isinstance(c, str) and c.lower() == SYMBOL for c in bars.columns)


class Panel:
    """The bars of several symbols in one frame, each symbol's rows in date order.

    `symbols` are in order of first appearance; `instruments[i]` is symbol i's
    view; `order` (None when each symbol's rows are together) puts the rows in
    symbol order, and `starts[i]` is where symbol i begins in that order.
    """

    def __init__(self, frame, reads):
        if len(frame) == 0:
            raise BarsError("the frame has no bars")
        names = column_names(frame)
        symbols, dates = self._keys(frame, names)
        codes, uniques = pd.factorize(symbols, sort=False)
        if (codes < 0).any():
            raise BarsError(f"no symbol at row {int(np.flatnonzero(codes < 0)[0])}")
        _missing(reads, names, False)
        together = len(codes) < 2 or bool((codes[1:] >= codes[:-1]).all())
        self.order = None if together else np.argsort(codes, kind="stable")
        if self.order is not None:
            codes = codes[self.order]
        bounds = np.flatnonzero(np.diff(codes)) + 1
        self.starts = np.concatenate(([0], bounds))
        ends = np.concatenate((bounds, [len(codes)]))
        self.symbols = list(uniques)
        cells = [self._arranged(numeric(frame[names[n]], n)) if n in names and n in reads.columns else None
                 for n in COLUMNS]
        stamps, local = stamps_of(dates)
        if stamps is not None:
            stamps = self._arranged(stamps)
            dates = dates[self.order] if self.order is not None else dates
        self.instruments = []
        for a, b in zip(self.starts, ends):
            view = (tuple(None if c is None else c[a:b] for c in cells), None if stamps is None else stamps[a:b], local,
                    int(b - a))
            self.instruments.append(Instrument(view, None if dates is None else dates[a:b]))

    def _arranged(self, values):
        return values if self.order is None else values[self.order]

    @staticmethod
    def _keys(frame, names):
        """(symbol of each row, dates or None)."""
        index = frame.index
        if isinstance(index, pd.MultiIndex):
            if index.nlevels != 2:
                raise BarsError(f"a MultiIndex of bars has two levels, (symbol, date), not {index.nlevels}")
            level_names = [str(n).lower() if n is not None else None for n in index.names]
            s = level_names.index(SYMBOL) if SYMBOL in level_names else 0
            date_level = index.get_level_values(1 - s)
            dates = (as_dates(date_level, index.names[1 - s] or "date")
                     if pd.api.types.is_datetime64_any_dtype(date_level.dtype) else frame_dates(frame, names, False))
            return index.get_level_values(s), dates
        return frame[names[SYMBOL]].to_numpy(), frame_dates(frame, names)

    def row(self, symbol_index, row):
        """The frame's row number of a symbol's row."""
        at = int(self.starts[symbol_index]) + int(row)
        return int(self.order[at]) if self.order is not None else at

    def in_frame_order(self, values):
        """Values laid out symbol after symbol (columns), put back in the frame's row order."""
        if self.order is None:
            return values
        out = np.empty_like(values)
        out[:, self.order] = values
        return out


def problem_message(found, instrument, symbol=None, row_of=None):
    """The message of a problem the engine found: (kind, row)."""
    kind, row = found
    where = (lambda r: r) if row_of is None else row_of
    prefix = "" if symbol is None else f"symbol {symbol!r}: "
    if kind == PROBLEMS["out_of_order"]:
        return (f"{prefix}dates are not in ascending order at row {where(row)} "
                f"({instrument.date(row - 1)}, then {instrument.date(row)})")
    if kind == PROBLEMS["repeated"]:
        return f"{prefix}repeated date at row {where(row)}: {instrument.date(row)} is the date of the row before too"
    if kind == PROBLEMS["too_old"]:
        return f"{prefix}dates before 1900 are not supported (row {where(0)}: {instrument.date(0)})"
    if kind == PROBLEMS["needs_dates"]:
        return (f"{prefix}the formula reads the bars' dates, and the bars have none: give them a DatetimeIndex "
                f"or a date column ({', '.join(DATE_NAMES)})")
    return f"{prefix}the calculation failed"
