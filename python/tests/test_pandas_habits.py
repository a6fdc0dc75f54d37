"""Bars as pandas users hold them: missing values, only the columns a formula
reads, a Series of closes, dates in any dated form, other dtypes, booleans."""
import pathlib
import re

import numpy as np
import pandas as pd
import pytest

import abacor
from conftest import cli_run, parse_cli_csv


@pytest.fixture(scope="module")
def bars(sample):
    return sample.iloc[:300].astype(float).rename(columns=str.lower)


def holes(bars):
    """Closes missing at the start (a join to a calendar) and here and there."""
    out = bars.copy()
    out.iloc[:4, out.columns.get_loc("close")] = np.nan
    out.iloc[[40, 41, 90, 200], out.columns.get_loc("close")] = np.nan
    return out


def test_missing_values_are_no_value(bars):
    gappy = holes(bars)
    got = abacor.Formula("M:MA(CLOSE,3); P:CLOSE+1; HH:HHV(CLOSE,4); V1:VOL;").run(gappy)
    close = gappy["close"]
    # MA has no value where its window holds a missing close, as pandas' rolling mean.
    pd.testing.assert_series_equal(got["M"], close.rolling(3).mean(), check_names=False, rtol=1e-12)
    assert got["P"].isna().equals(close.isna())
    # HHV looks past bars without a value.
    pd.testing.assert_series_equal(got["HH"], close.rolling(4, min_periods=1).max(), check_names=False)
    assert np.array_equal(got["V1"].to_numpy(), gappy["volume"].to_numpy())


def test_nullable_dtypes_and_other_numbers(bars):
    f = abacor.Formula("A:CLOSE*VOL; M:MA(CLOSE,5);")
    want = f.run(holes(bars))
    nullable = holes(bars).astype({"close": "Float64", "volume": "Int64"})
    nullable.iloc[7, nullable.columns.get_loc("volume")] = pd.NA
    got = f.run(nullable)
    assert np.isnan(got["A"].iloc[7]) and not np.isnan(want["A"].iloc[7])
    pd.testing.assert_frame_equal(got.drop(index=got.index[7]), want.drop(index=want.index[7]))
    small = holes(bars).astype({"close": np.float32, "volume": np.int64})
    want32 = f.run(holes(bars).assign(close=small["close"].astype(float)))
    pd.testing.assert_frame_equal(f.run(small), want32)


def test_only_the_columns_the_formula_reads(bars):
    f = abacor.Formula("M:MA(CLOSE,5); R:REF(CLOSE,1);")
    want = f.run(bars)
    pd.testing.assert_frame_equal(f.run(bars[["close"]]), want)
    pd.testing.assert_frame_equal(f.run(bars["close"]), want)  # a Series is the close
    assert f.columns == ["close"]


@pytest.mark.parametrize("text,frame_columns,missing", [
    ("A:HIGH-LOW;", ["close", "high"], "low"),
    ("A:VOL;", ["close"], "volume"),
    ("A:TR;", ["close"], "high"),  # read by the function, not named
    ("A:SAR(10,2,20);", ["high", "low", "close"], "open"),
    ("A:ZIG(1,10);", ["close"], "high"),
    ("A:PEAK(K,10,1);", ["high", "low", "close"], "open"),  # K is not a number: any price
])
def test_a_missing_column_is_named(bars, text, frame_columns, missing):
    params = {"K": 3} if "K," in text else None
    f = abacor.Formula(text, params)
    with pytest.raises(abacor.BarsError, match=f"missing column '{missing}'"):
        f.run(bars[frame_columns])


def test_zig_on_closes_only_and_amount_is_optional(bars):
    f = abacor.Formula("Z:ZIG(3,10); A:AMOUNT;")
    got = f.run(bars[["close"]])
    pd.testing.assert_series_equal(got["Z"], f.run(bars)["Z"])
    assert got["A"].isna().all()
    with pytest.raises(abacor.BarsError, match="a Series is taken as the close, and the formula also reads 'high'"):
        abacor.Formula("A:HIGH;").run(bars["close"])


def test_a_non_numeric_column_is_named_only_when_read(bars):
    labelled = bars.assign(volume="many")
    pd.testing.assert_frame_equal(abacor.Formula("M:MA(C,2);").run(labelled), abacor.Formula("M:MA(C,2);").run(bars))
    with pytest.raises(abacor.BarsError, match="column 'volume' is not numeric"):
        abacor.Formula("V1:VOL;").run(labelled)


def test_dates_are_needed_only_by_formulas_that_read_them(bars):
    plain = bars.reset_index(drop=True)
    got = abacor.Formula("M:MA(CLOSE,5);").run(plain)
    assert got.index.equals(plain.index)
    assert np.array_equal(got["M"].to_numpy(), abacor.Formula("M:MA(CLOSE,5);").run(bars)["M"].to_numpy(),
                          equal_nan=True)
    for text in ("D:DATE;", "Y:YEAR;", "R:REFDATE(C,1050105);"):
        with pytest.raises(abacor.BarsError, match="reads the bars' dates"):
            abacor.Formula(text).run(plain)


@pytest.mark.parametrize("make", [
    lambda b: b.reset_index(),                                                   # a datetime64 column
    lambda b: b.reset_index().assign(Date=b.index.strftime("%Y-%m-%d")),         # text
    lambda b: b.reset_index().assign(Date=b.index.strftime("%Y%m%d").astype(int)),  # yyyymmdd numbers
    lambda b: b.reset_index().assign(Date=b.index.strftime("%Y%m%d").astype(float)),
])
def test_dates_in_any_dated_form_read_alike(bars, make):
    f = abacor.Formula("D:DATE; W:WEEKDAY; M:MA(C,5);")
    want = f.run(bars)
    frame = make(bars)
    got = f.run(frame)
    assert got.index.equals(frame.index)
    assert np.array_equal(got.to_numpy(), want.to_numpy(), equal_nan=True)


def test_epoch_seconds_are_refused_not_read_as_nanoseconds(bars):
    frame = bars.reset_index().assign(Date=bars.index.asi8 // 10**9)
    with pytest.raises(abacor.BarsError, match=re.escape("pd.to_datetime(bars['Date'], unit='s')")):
        abacor.Formula("D:DATE;").run(frame)
    fixed = frame.assign(Date=pd.to_datetime(frame["Date"], unit="s"))
    assert abacor.Formula("D:DATE;").run(fixed)["D"].iloc[0] == 850102


def test_outputs_of_zero_and_one_as_booleans(bars):
    f = abacor.Formula("UP:CROSS(MA(C,5),MA(C,20)); GT:C>O; M:MA(C,5);")
    plain = f.run(bars)
    got = f.run(bars, booleans=True)
    assert str(got["UP"].dtype) == "boolean" and str(got["GT"].dtype) == "boolean"
    assert got["M"].dtype == np.float64
    assert got["UP"].isna().equals(plain["UP"].isna()) and got["UP"].isna().iloc[19]
    assert (got["UP"].fillna(False) == (plain["UP"] == 1)).all()
    only = f.run(bars, booleans=["GT"])
    assert str(only["GT"].dtype) == "boolean" and only["UP"].dtype == np.float64
    with pytest.raises(ValueError, match="'M' holds values other than 0, 1"):
        f.run(bars, booleans=["M"])
    with pytest.raises(ValueError, match="does not have"):
        f.run(bars, booleans=["NOPE"])


def test_output_names_keep_the_formulas_case(bars):
    f = abacor.Formula("Up:C>O; ma5:MA(C,5); C>REF(C,1);")
    assert f.outputs[:2] == ["Up", "ma5"]
    assert list(f.run(bars).columns) == f.outputs and f.outputs[2] != "#2"


def test_version_is_the_projects():
    cmake = (pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    assert abacor.__version__ == re.search(r"project\(abacor VERSION ([0-9.]+)", cmake).group(1)


@pytest.mark.parametrize("freq", ["5min", "min", "B", "W"])
def test_the_period_follows_the_gaps_as_the_command_line_reads_them(bars, tmp_path, freq):
    dated = bars.iloc[:60].set_index(pd.date_range("2021-03-01 09:30", periods=60, freq=freq, name="date"))
    path = tmp_path / "bars.csv"
    dated.to_csv(path, date_format="%Y-%m-%d %H:%M")
    done = cli_run(path, "P:PERIOD;")
    assert done.returncode == 0, done.stderr
    _, columns = parse_cli_csv(done.stdout)
    assert abacor.Formula("P:PERIOD;").run(dated)["P"].tolist() == columns["P"]
