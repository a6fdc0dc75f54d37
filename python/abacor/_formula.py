"""Formula: a formula compiled once, run over DataFrames; Stream: a formula
kept live on growing bars."""
import numbers
import os
import re
from collections.abc import Mapping

import numpy as np
import pandas as pd

from . import _bars
from ._abacor import Compiled as _Compiled
from ._abacor import Stream as _Stream
from ._errors import BarsError, FormulaError


def check_params(text, params):
    """[(name, value)] of a mapping of parameters, each used by the formula."""
    if params is None:
        return []
    if not isinstance(params, Mapping):
        raise TypeError(f"params is a mapping of parameter name to number, not {type(params).__name__}")
    body = _bars.strip_text(text)
    out = []
    for name, value in params.items():
        if not isinstance(name, str) or not name:
            raise ValueError(f"parameter names are non-empty strings, not {name!r}")
        if not isinstance(value, numbers.Real) or isinstance(value, bool) or not np.isfinite(value):
            raise ValueError(f"parameter {name!r} needs a finite number, not {value!r}")
        if not re.search(r"(?<![\w.])" + re.escape(name.upper()) + r"(?![\w.])", body):
            raise ValueError(f"parameter {name!r} is not in the formula")
        out.append((name, float(value)))
    return out


def workers_of(workers):
    """The threads of a pool: `workers`, or the machine's processors when None."""
    if workers is None:
        return os.cpu_count() or 1
    check_workers(workers)
    return int(workers)


def check_workers(workers):
    if workers is not None and (not isinstance(workers, numbers.Integral) or isinstance(workers, bool)
                                or workers < 1):
        raise ValueError(f"workers is a positive whole number, not {workers!r}")


def _as_booleans(frame, values, outputs, booleans):
    """Outputs holding only 0, 1 and no value as pandas' nullable boolean."""
    if booleans is False or booleans is None:
        return frame
    if booleans is True:
        wanted, strict = outputs, False
    else:
        wanted, strict = list(booleans), True
        unknown = [name for name in wanted if name not in outputs]
        if unknown:
            raise ValueError(f"booleans names outputs the formula does not have: {unknown!r}")
    for i, name in enumerate(outputs):
        if name not in wanted:
            continue
        v = values[i]
        missing = np.isnan(v)
        if not ((v == 0) | (v == 1) | missing).all():
            if strict:
                raise ValueError(f"output {name!r} holds values other than 0, 1 and no value")
            continue
        frame[name] = pd.arrays.BooleanArray(v == 1, missing)
    return frame


class Formula:
    """A formula compiled once: `Formula(text, params=None)`.

    `params` maps parameter names to numbers (the formula uses them as names,
    e.g. `ma(close,n)` with params={"n": 5}). A formula that does not compile
    raises FormulaError; a parameter the formula does not use raises ValueError.
    A Formula pickles (it is compiled again from its text and parameters), so
    it can be sent to Dask workers and other processes.
    """

    def __init__(self, text, params=None):
        if not isinstance(text, str):
            raise TypeError(f"the formula text is a str, not {type(text).__name__}")
        self._text = text
        self._params = check_params(text, params)
        self._compiled = _Compiled(text, self._params)
        error = self._compiled.error
        if error is not None:
            raise FormulaError(*error)
        self._outputs = list(self._compiled.outputs)
        # An Index built once: a DataFrame made with a list of names would infer its kind every time.
        self._output_index = pd.Index(self._outputs, dtype=object)
        self._reads = _bars.Reads(self._compiled.named_columns, text)

    def __reduce__(self):
        return (Formula, (self._text, dict(self._params) or None))

    @property
    def text(self):
        return self._text

    @property
    def outputs(self):
        """The output names, as `abacor run` prints them: as the formula wrote
        them, and readable ones for outputs without a name."""
        return list(self._outputs)

    @property
    def params(self):
        """The parameter names, as given."""
        return [name for name, _ in self._params]

    @property
    def columns(self):
        """The columns the formula reads, in the engine's order (the bars need
        all of them but amount, which has no value where it is missing)."""
        return [name for name in _bars.COLUMNS if name in self._reads.columns]

    def run(self, bars, *, workers=None, booleans=False):
        """Every output over every bar: a DataFrame with the bars' index and
        one float64 column per output; NaN where there is no value.

        `bars` is a DataFrame with the columns the formula reads (open, high,
        low, close, volume, amount; any case) or a Series of closes. NaN or a
        missing value is no value at that bar, as a failed read is in the
        engine. Dates come from a DatetimeIndex or a date column, and are
        needed only by formulas that read them.

        A frame with a `symbol` column or a (symbol, date) MultiIndex is run
        per symbol on `workers` threads (default: the processors); the result
        keeps the frame's index and row order.

        `booleans=True` returns the outputs that hold only 0, 1 and no value
        as pandas' nullable boolean; a list of output names asks for those.
        """
        check_workers(workers)
        if _bars.is_panel(bars):
            return self._run_panel(bars, workers_of(workers), booleans)
        instrument = _bars.read_one(bars, self._reads)
        values, found = self._compiled.run(instrument.view)
        if found is not None:
            raise BarsError(_bars.problem_message(found, instrument))
        frame = pd.DataFrame(values.T, index=bars.index, columns=self._output_index, copy=False)
        return _as_booleans(frame, values, self._outputs, booleans)

    def _run_panel(self, bars, workers, booleans):
        panel = _bars.Panel(bars, self._reads)
        values, problems = self._compiled.run_many([i.view for i in panel.instruments], workers)
        for s, found in enumerate(problems):
            if found is not None:
                row_of = lambda r, s=s: panel.row(s, r)  # noqa: E731
                raise BarsError(_bars.problem_message(found, panel.instruments[s], panel.symbols[s], row_of))
        values = panel.in_frame_order(values)
        frame = pd.DataFrame(values.T, index=bars.index, columns=self._output_index, copy=False)
        return _as_booleans(frame, values, self._outputs, booleans)

    def stream(self, bars):
        """A live Stream over a copy of `bars`, calculated once."""
        return Stream(self, bars)

    def backtest(self, bars, **options):
        """Tests the formula's BUY and SELL outputs on `bars` (long only) as
        `abacor backtest` does; returns a BacktestResult (`stats`, `trades`,
        `equity`). Options: abacor.backtest.OPTIONS, e.g. lot=100, fee_bps=3,
        min_fee=5, min_hold=1, stop_loss=8, fill="close"."""
        from .backtest import backtest

        return backtest(self, bars, **options)

    def __repr__(self):
        params = f", params={dict(self._params)!r}" if self._params else ""
        return f"Formula({self._text!r}{params})"


class Stream:
    """A formula kept live on growing bars (made by Formula.stream).

    `append(bar)` adds a bar after the newest, `update(bar)` replaces the
    newest (a tick); each calculates only what changed and returns the new
    outputs as a Series named by the bar's label. `append(frame)` adds a
    DataFrame of bars at once (one calculation) and returns their outputs as a
    DataFrame. A bar is a mapping or a Series with the stream's columns (NaN or
    None: no value) and, when the stream has dates, its date under date,
    datetime, time, timestamp or day, or as the Series' name; `update` keeps
    the newest date when the bar gives none. `frame()` is every output so far,
    with the index `Formula.run` gives.
    """

    def __init__(self, formula, bars):
        if _bars.is_panel(bars):
            raise BarsError("a stream follows one instrument; the bars have a symbol column or a MultiIndex")
        instrument = _bars.read_one(bars, formula._reads)
        self._formula = formula
        self._stream = _Stream(formula._compiled, instrument.view)
        if self._stream.problem is not None:
            raise BarsError(_bars.problem_message(self._stream.problem, instrument))
        self._fields = [(i, name) for i, (name, has) in enumerate(zip(_bars.COLUMNS, self._stream.columns)) if has]
        self._dated = self._stream.has_dates
        self._local = self._stream.local
        self._tz = instrument.dates.tz if instrument.dates is not None else None
        self._outputs = formula._output_index
        index = bars.index
        self._by_date = isinstance(index, pd.DatetimeIndex)
        self._range = (index.start, index.step, index.name) if isinstance(index, pd.RangeIndex) else None
        self._name = index.name
        self._parts = [index]  # the index of the bars so far, in pieces
        self._labels = []  # labels of single bars appended since the last piece

    @property
    def outputs(self):
        return self._formula.outputs

    def __len__(self):
        return self._stream.count

    def append(self, bar):
        """Adds a bar (or a DataFrame of bars) after the newest; returns the new outputs."""
        if isinstance(bar, pd.DataFrame):
            return self._append_frame(bar)
        view, date = self._bar(bar, update=False)
        values = self._apply(self._stream.append, view, -1)
        label = self._new_label(bar, date)
        self._labels.append(label)
        return pd.Series(values[:, 0], index=self._outputs, name=label)  # float64 already: no dtype to check

    def update(self, bar):
        """Replaces the newest bar with `bar`; returns its outputs."""
        if isinstance(bar, pd.DataFrame):
            raise BarsError("update replaces the newest bar: give it one bar (a mapping or a Series), not a DataFrame")
        view, date = self._bar(bar, update=True)
        values = self._apply(self._stream.update, view, -2)
        if self._by_date and date is not None:
            self._relabel_newest(date)
        return pd.Series(values[:, 0], index=self._outputs, name=self._newest_label())

    def frame(self):
        """Every output over every bar so far, as Formula.run would give it."""
        values = self._stream.read_all()
        return pd.DataFrame(values.T, index=self._index(), columns=self._outputs, copy=False)

    # The index of the bars so far.

    def _index(self):
        if self._range is not None:
            start, step, name = self._range
            return pd.RangeIndex(start, start + step * len(self), step, name=name)
        if self._labels:
            self._parts.append(self._label_index(self._labels))
            self._labels = []
        if len(self._parts) > 1:
            self._parts = [self._parts[0].append(self._parts[1:])]
        return self._parts[0]

    def _label_index(self, labels):
        if self._by_date:
            return pd.DatetimeIndex(labels, name=self._name)
        return pd.Index(labels, name=self._name)

    def _newest_label(self):
        if self._range is not None:
            start, step, _ = self._range
            return start + step * (len(self) - 1)
        return self._labels[-1] if self._labels else self._parts[-1][-1]

    def _relabel_newest(self, label):
        if self._labels:
            self._labels[-1] = label
            return
        index = self._index()
        self._parts = [index[:-1].append(self._label_index([label]))]

    def _new_label(self, bar, date):
        if self._by_date:
            return date
        if self._range is not None:
            return self._newest_label()
        if isinstance(bar, pd.Series) and bar.name is not None:
            return bar.name
        raise BarsError("the stream's bars are labelled by their index: give the bar as a Series named by its label")

    # One bar in, the engine's view out.

    def _bar(self, bar, update):
        """(view, date): the engine's view of one bar, and its date as a label (or None)."""
        if isinstance(bar, pd.Series):
            fields, name = bar.items(), bar.name
        elif isinstance(bar, Mapping):
            fields, name = bar.items(), None
        else:
            raise BarsError(f"a bar is a mapping or a Series (or a DataFrame of bars), not {type(bar).__name__}")
        lower = {str(k).lower(): v for k, v in fields}
        cells = [None] * len(_bars.COLUMNS)
        for i, key in self._fields:
            if key not in lower:
                raise BarsError(f"the bar has no {key!r}")
            cells[i] = np.array([_number(key, lower[key])])
        if not self._dated:
            return (tuple(cells), None, self._local, 1), None
        when = next((lower[k] for k in _bars.DATE_NAMES if k in lower), None)
        if when is None and self._by_date and name is not None and not isinstance(name, numbers.Integral):
            when = name
        if when is None:
            if not update:
                raise BarsError("the bar has no date")
            return (tuple(cells), np.array([self._stream.stamp(-1)], dtype=np.int64), self._local, 1), None
        stamp = self._stamp(when)
        return (tuple(cells), np.array([stamp], dtype=np.int64), self._local, 1), self._shown(stamp)

    def _stamp(self, when):
        try:
            ts = pd.Timestamp(when)
        except (ValueError, TypeError) as e:
            raise BarsError(f"the bar's date {when!r} is not a date: {e}") from None
        if ts is pd.NaT:
            raise BarsError("the bar has no date")
        if (ts.tz is None) != self._local:
            raise BarsError(f"the bar's date {ts} and the stream's dates differ in having a time zone")
        return int(ts.value)

    def _shown(self, stamp):
        ts = pd.Timestamp(int(stamp))
        return ts if self._tz is None else ts.tz_localize("UTC").tz_convert(self._tz)

    def _apply(self, change, view, before):
        """Runs a change; a date problem names the dates (`before`: the bar the
        first new date must follow, counted from the newest)."""
        count = len(self)
        values, found = change(view)
        if found is None:
            return values
        kind, row = found
        stamps = view[1]
        if kind == _bars.PROBLEMS["too_old"]:
            raise BarsError(f"dates before 1900 are not supported ({self._shown(stamps[row])})")
        if kind in (_bars.PROBLEMS["out_of_order"], _bars.PROBLEMS["repeated"]):
            if row == 0 and count + before >= 0:
                after = self._shown(self._stream.stamp(before))
                raise BarsError(f"the bar's date {self._shown(stamps[0])} is not after {after}")
            what = "repeated" if kind == _bars.PROBLEMS["repeated"] else "not in ascending order"
            raise BarsError(f"the bars' dates are {what} at row {row} ({self._shown(stamps[row])})")
        raise BarsError("the calculation failed")

    def _append_frame(self, frame):
        if _bars.is_panel(frame):
            raise BarsError("a stream follows one instrument; the bars have a symbol column or a MultiIndex")
        if len(frame) == 0:
            return pd.DataFrame(index=frame.index[:0], columns=self._outputs, dtype=np.float64)
        names = _bars.column_names(frame)
        for _, name in self._fields:
            if name not in names:
                raise BarsError(f"the frame has no column {name!r}")
        instrument = _bars.read_one(frame, self._formula._reads)
        if self._dated and instrument.dates is None:
            raise BarsError("the stream's bars have dates: give the frame a DatetimeIndex or a date column")
        if self._dated and (instrument.dates.tz is None) != self._local:
            raise BarsError("the frame's dates and the stream's dates differ in having a time zone")
        cells, stamps, _, count = instrument.view
        start = len(self)
        values = self._apply(self._stream.append, (cells, stamps if self._dated else None, self._local, count), -1)
        if self._range is not None:
            first, step, name = self._range
            index = pd.RangeIndex(first + step * start, first + step * len(self), step, name=name)
        else:
            index = frame.index.rename(self._name)
            self._index()
            self._parts.append(index)
        return pd.DataFrame(values.T, index=index, columns=self._outputs, copy=False)


def _number(key, v):
    if v is None or v is pd.NA:
        return np.nan
    if isinstance(v, numbers.Real) and not isinstance(v, bool):
        return float(v)
    raise BarsError(f"the bar's {key!r} is not a number: {v!r}")
