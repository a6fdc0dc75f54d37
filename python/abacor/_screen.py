"""Market screens: one formula over many symbols on a thread pool, each
output at each symbol's last bar."""
import numpy as np
import pandas as pd

from . import _bars
from ._errors import BarsError
from ._formula import Formula, workers_of

#: The column of `screen` results that holds each symbol's failure (None when it succeeded).
ERROR_COLUMN = "error"


def screen_frame(symbols, values, errors, outputs):
    """The table of a screen: indexed by symbol, the outputs, then the error column."""
    frame = pd.DataFrame(values, index=pd.Index(symbols, name="symbol", dtype=object), columns=outputs)
    column = "#" + ERROR_COLUMN if ERROR_COLUMN in outputs else ERROR_COLUMN
    frame[column] = pd.Series(errors, index=frame.index, dtype=object)
    return frame


def _instruments(formula, bars):
    """(symbols, instruments or None per symbol, errors) of a mapping of frames or of a panel."""
    if _bars.is_panel(bars):
        panel = _bars.Panel(bars, formula._reads)
        return panel.symbols, panel.instruments, [None] * len(panel.symbols)
    if not hasattr(bars, "items"):
        raise TypeError(f"bars are a mapping of symbol to bars, or a DataFrame with a symbol column or a "
                        f"(symbol, date) MultiIndex, not {type(bars).__name__}")
    symbols, instruments, errors = [], [], []
    for symbol, frame in bars.items():
        symbols.append(symbol)
        try:
            instruments.append(_bars.read_one(frame, formula._reads))
            errors.append(None)
        except BarsError as e:
            instruments.append(None)
            errors.append(str(e))
    return symbols, instruments, errors


def screen_with(formula, bars, workers):
    symbols, instruments, errors = _instruments(formula, bars)
    outputs = formula.outputs
    values = np.full((len(symbols), len(outputs)), np.nan)
    rows = [row for row, instrument in enumerate(instruments) if instrument is not None]
    if rows:
        # The engine checks each symbol's dates on the pool too.
        computed, problems = formula._compiled.screen([instruments[r].view for r in rows], workers)
        values[rows] = computed
        for row, found in zip(rows, problems):
            if found is not None:
                errors[row] = _bars.problem_message(found, instruments[row])
    return screen_frame(symbols, values, errors, outputs)


def screen(formula, bars, params=None, workers=None):
    """Runs one formula over each symbol's bars on a thread pool of `workers`
    threads (default: the machine's processors) and returns a DataFrame
    indexed by symbol with each output's value at the symbol's last bar.

    `formula` is a Formula or formula text (compiled with `params`). `bars` is
    a mapping of symbol to bars (in the mapping's order), or one DataFrame
    with a symbol column or a (symbol, date) MultiIndex (symbols in order of
    first appearance).

    A symbol that fails does not stop the others: its outputs are NaN and the
    column "error" (ERROR_COLUMN; "#error" if the formula has an output named
    "error") holds why; it is None for the symbols that succeeded. A formula
    that does not compile raises FormulaError.
    """
    if not isinstance(formula, Formula):
        formula = Formula(formula, params)
    elif params is not None:
        raise ValueError("params go with formula text; a Formula has its own")
    return screen_with(formula, bars, workers_of(workers))
