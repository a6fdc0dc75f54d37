"""Backtests of a market on a dask.distributed cluster (abacor.dask.backtest).

Each task reads its own CSV files on its worker and backtests them on one
thread; only paths and the rows of statistics travel. The table is exactly
`abacor.backtest_screen(text, {stem: abacor.read_csv(path)}, **options)`.
"""
import math

import numpy as np
import pandas as pd

from .dask import _files, _symbol


def _backtest_files(paths, text, params, options):
    """One task: reads its files and backtests them on one thread."""
    import abacor

    frames, failures = {}, {}
    for path in paths:
        try:
            frames[_symbol(path)] = abacor.read_csv(path)
        except abacor.BarsError as e:
            failures[_symbol(path)] = str(e)
    part = abacor.backtest_screen(text, frames, params=params, workers=1, **options)
    return _in_file_order(part, [_symbol(p) for p in paths], failures)


def _in_file_order(part, symbols, failures):
    import abacor

    rows = []
    for symbol in symbols:
        if symbol in part.index:
            rows.append(part.loc[[symbol]])
            continue
        row = pd.DataFrame({key: [pd.NaT if kind == "date" else np.nan] for key, _, kind in abacor.backtest.STATS},
                           index=pd.Index([symbol], name="symbol", dtype=object))
        row[abacor.ERROR_COLUMN] = pd.Series([failures.get(symbol)], index=row.index, dtype=object)
        rows.append(row)
    return pd.concat(rows)


def backtest(text, paths, client=None, params=None, **options):
    # `text` is a Formula or formula text; the Formula pickles, so it travels to the workers.
    """Backtests CSV files (a list of paths, or one glob pattern) on a Dask
    cluster: one symbol per file, named by the file's stem. Returns the
    DataFrame `abacor.backtest_screen` returns for the same files (a glob is
    sorted): a row of statistics per symbol and the "error" column. A file that
    does not parse, or a task lost with its worker, fails only its own symbols.
    `client` defaults to the current dask.distributed client; the options are
    Formula.backtest's."""
    import abacor

    if not isinstance(text, abacor.Formula):
        text = abacor.Formula(text, params)  # a bad formula fails here, once
    elif params is not None:
        raise ValueError("params go with formula text; a Formula has its own")
    abacor.backtest._option_texts(options)  # and so does a bad option
    params = None
    files = _files(paths)
    symbols = [_symbol(p) for p in files]
    if len(set(symbols)) != len(symbols):
        raise ValueError("two files have the same name (stem); each file is one symbol")
    if not files:
        return abacor.backtest_screen(text, {}, params=params, workers=1, **options)
    if client is None:
        from distributed import default_client

        try:
            client = default_client()
        except ValueError:
            raise ValueError("no Dask client: pass client= or create a distributed.Client first") from None
    workers = max(len(client.scheduler_info().get("workers", {})), 1)
    size = max(math.ceil(len(files) / (workers * 4)), 1)
    chunks = [files[i:i + size] for i in range(0, len(files), size)]
    futures = client.map(_backtest_files, chunks, text=text, params=params, options=options, pure=False)
    parts = []
    for chunk, future in zip(chunks, futures):
        try:
            parts.append(future.result())
        except Exception as e:  # the task or its worker failed: only its symbols fail
            names = [_symbol(p) for p in chunk]
            failures = {s: f"{s}: the task failed on its worker: {type(e).__name__}: {e}" for s in names}
            parts.append(_in_file_order(pd.DataFrame(), names, failures))
    return pd.concat(parts)
