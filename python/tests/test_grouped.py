"""Several symbols in one frame: a symbol column or a (symbol, date)
MultiIndex runs each symbol on its own, on a thread pool, and gives exactly
what per-symbol runs give, in the frame's index and row order."""
import numpy as np
import pandas as pd
import pytest

import abacor

TEXT = "M:MA(CLOSE,N); UP:CROSS(MA(CLOSE,3),MA(CLOSE,8)); D:DATE; K:HHV(HIGH,5)-LLV(LOW,5);"


def symbols(sample):
    """Three symbols cut from the sample at different places and lengths."""
    bars = sample.astype(float)
    return {"AAA": bars.iloc[0:120], "BB": bars.iloc[500:530], "C": bars.iloc[900:1000]}


def per_symbol(formula, parts):
    return {s: formula.run(frame) for s, frame in parts.items()}


@pytest.mark.parametrize("workers", [1, 2, 5])
def test_a_multiindex_frame_equals_runs_per_symbol(sample, workers):
    parts = symbols(sample)
    f = abacor.Formula(TEXT, {"N": 4})
    panel = pd.concat(parts, names=["symbol", "date"])
    got = f.run(panel, workers=workers)
    assert got.index.equals(panel.index)
    want = pd.concat(per_symbol(f, parts), names=["symbol", "date"])
    pd.testing.assert_frame_equal(got, want)


def test_a_symbol_column_with_rows_interleaved_by_date(sample):
    parts = symbols(sample)
    f = abacor.Formula(TEXT, {"N": 4})
    rows = pd.concat(parts, names=["Symbol", "date"]).reset_index()
    # rows sorted by date, the symbols' rows mixed; the dates as a column of text
    mixed = rows.sort_values(["date", "Symbol"], kind="mergesort").reset_index(drop=True)
    mixed["date"] = mixed["date"].dt.strftime("%Y-%m-%d")
    got = f.run(mixed)
    assert got.index.equals(mixed.index)
    runs = per_symbol(f, parts)
    for symbol, frame in parts.items():
        mine = got[mixed["Symbol"] == symbol]
        assert np.array_equal(mine.to_numpy(), runs[symbol].to_numpy(), equal_nan=True), symbol


def test_groupby_apply_and_screen_agree(sample):
    parts = symbols(sample)
    f = abacor.Formula(TEXT, {"N": 4})
    panel = pd.concat(parts, names=["symbol", "date"])
    applied = panel.groupby(level="symbol", group_keys=False).apply(lambda g: f.run(g.droplevel("symbol")))
    assert np.array_equal(f.run(panel).to_numpy(), applied.to_numpy(), equal_nan=True)
    pd.testing.assert_frame_equal(abacor.screen(f, panel), abacor.screen(f, parts))


def test_a_symbols_bad_dates_name_the_symbol_and_the_frames_row(sample):
    parts = symbols(sample)
    parts["BB"] = parts["BB"].iloc[[0, 1, 2, 2, 3]]
    panel = pd.concat(parts, names=["symbol", "date"])
    with pytest.raises(abacor.BarsError, match=r"symbol 'BB': repeated date at row 123"):
        abacor.Formula(TEXT, {"N": 4}).run(panel)
    table = abacor.screen(abacor.Formula(TEXT, {"N": 4}), panel)
    assert "repeated date" in table.loc["BB", "error"] and table.loc["AAA", "error"] is None


@pytest.mark.parametrize("make,words", [
    (lambda p: p.set_index(p.index.droplevel(0).to_series().rename("x"), append=True), "two levels"),
    (lambda p: p.reset_index().assign(symbol=lambda f: f["symbol"].where(f.index != 7)), "no symbol at row 7"),
    (lambda p: p.iloc[:0], "no bars"),
])
def test_frames_of_symbols_that_cannot_run(sample, make, words):
    panel = pd.concat(symbols(sample), names=["symbol", "date"])
    with pytest.raises(abacor.BarsError, match=words):
        abacor.Formula(TEXT, {"N": 4}).run(make(panel))


def test_a_stream_follows_one_symbol(sample):
    panel = pd.concat(symbols(sample), names=["symbol", "date"])
    with pytest.raises(abacor.BarsError, match="one instrument"):
        abacor.Formula(TEXT, {"N": 4}).stream(panel)
