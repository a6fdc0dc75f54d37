"""Bars from files, read as the command line reads them."""
import os

import pandas as pd

from ._abacor import read_csv as _read_csv
from ._errors import BarsError


def read_csv(path):
    """Bars from a CSV file, read as `abacor run --bars` reads it: a DataFrame
    with a DatetimeIndex named "date" (the dates as written, read as local
    time) and float64 columns open, high, low, close, volume (and amount when
    the file has it). A file that does not parse raises BarsError naming the
    file and the line."""
    try:
        values, names, stamps = _read_csv(os.fspath(path))
    except ValueError as e:
        raise BarsError(str(e)) from None
    index = pd.DatetimeIndex(stamps.view("datetime64[ns]"), name="date")
    return pd.DataFrame(values.T, index=index, columns=names, copy=False)
