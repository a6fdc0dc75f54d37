"""The market screen on a dask.distributed cluster.

    from distributed import Client, LocalCluster
    client = Client(LocalCluster(n_workers=2, threads_per_worker=1))
    up = "UP:CROSS(MA(CLOSE,20),MA(CLOSE,50));"
    table = abacor.dask.screen(up, "market/*.csv", client=client)       # CSV files, read on the workers
    table = abacor.dask.screen(up, {"AAA": bars_a, ...}, client=client)  # frames in memory
    table = abacor.dask.screen(up, ddf, client=client)                   # a dask DataFrame by symbol

Each task screens whole symbols, so the table is exactly what `abacor.screen`
returns for the same bars. The formula travels to the workers pickled (it is
compiled again there); only its result rows come back.
"""
import glob
import math
import os

import numpy as np
import pandas as pd

__all__ = ["screen", "backtest"]


def _files(paths):
    if isinstance(paths, (str, os.PathLike)):
        files = sorted(glob.glob(os.fspath(paths)))
        if not files:
            raise ValueError(f"no file matches {os.fspath(paths)!r}")
        return files
    return [os.fspath(p) for p in paths]


def _symbol(path):
    return os.path.splitext(os.path.basename(path))[0]


def _with_failures(part, symbols, failures, formula):
    """The rows of `symbols` in order: those of `part`, or NaN and the failure."""
    import abacor

    outputs = formula.outputs
    values = np.full((len(symbols), len(outputs)), np.nan)
    errors = [failures.get(s) for s in symbols]
    for row, symbol in enumerate(symbols):
        if symbol in part.index:
            values[row] = part.loc[symbol, outputs].to_numpy(dtype=np.float64)
            errors[row] = part.loc[symbol].iloc[-1]
    return abacor._screen.screen_frame(symbols, values, errors, outputs)


def _screen_files(paths, formula):
    """One task: reads its files and screens them on one thread."""
    import abacor

    frames, failures = {}, {}
    for path in paths:
        try:
            frames[_symbol(path)] = abacor.read_csv(path)
        except abacor.BarsError as e:
            failures[_symbol(path)] = str(e)
    part = abacor.screen(formula, frames, workers=1)
    if not failures:
        return part
    return _with_failures(part, [_symbol(p) for p in paths], failures, formula)


def _screen_frames(frames, formula):
    """One task: a mapping of whole symbols, screened on one thread."""
    import abacor

    return abacor.screen(formula, frames, workers=1)


def _screen_partition(frame, formula):
    """One task: a partition of a dask DataFrame holding whole symbols. Each
    symbol's rows are taken in date order."""
    import abacor
    from abacor import _bars

    if len(frame) == 0:
        return abacor._screen.screen_frame([], np.empty((0, len(formula.outputs))), [], formula.outputs)
    if not isinstance(frame.index, pd.MultiIndex) and str(frame.index.name).lower() == _bars.SYMBOL:
        frame = frame.reset_index()
    try:
        dates = _bars.frame_dates(frame, _bars.column_names(frame))
        if dates is not None and not dates.is_monotonic_increasing:
            frame = frame.iloc[np.argsort(dates.asi8, kind="stable")]
        return abacor.screen(formula, frame, workers=1)
    except abacor.BarsError as e:  # the partition as a whole: each of its symbols fails
        symbols = list(pd.unique(frame[_bars.column_names(frame)[_bars.SYMBOL]]))
        return _with_failures(pd.DataFrame(), symbols, {s: f"{s}: {e}" for s in symbols}, formula)


def _client(client):
    if client is not None:
        return client
    from distributed import default_client

    try:
        return default_client()
    except ValueError:
        raise ValueError("no Dask client: pass client= or create a distributed.Client first") from None


def _chunks(items, client):
    """Whole items in about four tasks per worker."""
    workers = max(len(client.scheduler_info().get("workers", {})), 1)
    size = max(math.ceil(len(items) / (workers * 4)), 1)
    return [items[i:i + size] for i in range(0, len(items), size)]


def _gather(futures, chunks, names_of, formula):
    """The tasks' tables in order; a task lost with its worker fails only its symbols."""
    parts = []
    for chunk, future in zip(chunks, futures):
        try:
            parts.append(future.result())
        except Exception as e:  # the task or its worker failed
            names = names_of(chunk)
            failures = {s: f"{s}: the task failed on its worker: {type(e).__name__}: {e}" for s in names}
            parts.append(_with_failures(pd.DataFrame(), names, failures, formula))
    return pd.concat(parts)


def _is_dask_frame(data):
    return type(data).__module__.startswith("dask.") and hasattr(data, "map_partitions")


def _by_symbol(ddf):
    """The dask DataFrame with whole symbols per partition: as it is when it
    is indexed by symbol with known divisions, else shuffled by symbol."""
    from abacor import _bars

    if str(ddf.index.name).lower() == _bars.SYMBOL:
        if ddf.known_divisions:
            return ddf
        ddf = ddf.reset_index()
    names = [c for c in ddf.columns if isinstance(c, str) and c.lower() == _bars.SYMBOL]
    if not names:
        raise ValueError("a dask DataFrame to screen is indexed by symbol or has a symbol column")
    return ddf.shuffle(names[0])


def _screen_dask_frame(formula, ddf, client):
    import abacor

    ddf = _by_symbol(ddf)
    meta = abacor._screen.screen_frame([], np.empty((0, len(formula.outputs))), [], formula.outputs)
    parts = ddf.map_partitions(_screen_partition, formula, meta=meta, align_dataframes=False)
    table = client.compute(parts).result()
    return table.sort_index(kind="mergesort")


def screen(formula, data, client=None, params=None):
    """Screens on a Dask cluster and returns the table `abacor.screen` returns:
    indexed by symbol, each output at the symbol's last bar, and the "error"
    column naming why a symbol failed (None when it succeeded).

    `formula` is a Formula or formula text (compiled with `params`). `data` is
    one of:

    - CSV files: a list of paths or one glob pattern (sorted); one symbol per
      file, named by the file's stem; each task reads its own files, so only
      paths and result rows travel. A file that does not parse fails only its
      symbol.
    - A mapping of symbol to bars (frames in memory), in the mapping's order;
      each task gets whole symbols.
    - A dask DataFrame indexed by symbol (as `set_index("symbol")` makes it) or
      with a symbol column; each partition must hold whole symbols, and one
      that does not (unknown divisions, a symbol column) is shuffled by symbol
      first. Each symbol's rows are taken in date order; the table is sorted
      by symbol.

    A task lost with its worker fails only its own symbols. `client` defaults
    to the current dask.distributed client.
    """
    import abacor

    if not isinstance(formula, abacor.Formula):
        formula = abacor.Formula(formula, params)  # a bad formula fails here, once
    elif params is not None:
        raise ValueError("params go with formula text; a Formula has its own")
    if _is_dask_frame(data):
        return _screen_dask_frame(formula, data, _client(client))
    if hasattr(data, "items") and not isinstance(data, (str, os.PathLike)):
        symbols = list(data.keys())
        if not symbols:
            return abacor.screen(formula, {})
        client = _client(client)
        chunks = _chunks(symbols, client)
        frames = [{s: data[s] for s in chunk} for chunk in chunks]
        futures = client.map(_screen_frames, client.scatter(frames), formula=formula, pure=False)
        return _gather(futures, chunks, list, formula)
    files = _files(data)
    symbols = [_symbol(p) for p in files]
    if len(set(symbols)) != len(symbols):
        raise ValueError("two files have the same name (stem); each file is one symbol")
    if not files:
        return abacor.screen(formula, {})
    client = _client(client)
    chunks = _chunks(files, client)
    futures = client.map(_screen_files, chunks, formula=formula, pure=False)
    return _gather(futures, chunks, lambda chunk: [_symbol(p) for p in chunk], formula)


from .dask_backtest import backtest  # noqa: E402,F401  (abacor.dask.backtest)
