"""Formula.backtest, abacor.backtest_screen and abacor.dask.backtest: against
an independent loop on random formulas and data, and against the command line
to the last digit."""
import json
import math
import subprocess

import numpy as np
import pandas as pd
import pytest

import abacor
import backtest_oracle as oracle
from conftest import SAMPLE, cli_path

GOLDEN = "BUY:CROSS(MA(C,5),MA(C,20)); SELL:CROSS(MA(C,20),MA(C,5));"
TURNS = "Z:=ZIG(3,10); BUY:Z>REF(Z,1) AND REF(Z,1)<REF(Z,2); SELL:Z<REF(Z,1) AND REF(Z,1)>REF(Z,2);"
DATE_STATS = [key for key, _, kind in abacor.backtest.STATS if kind == "date"]


def random_bars(rng, n):
    """A random walk on a 0.01 grid with gaps at the open, oldest first."""
    close = np.round(50 + np.cumsum(rng.normal(0, 0.6, n)), 2)
    close = np.maximum(close, 1.0)
    gap = np.where(rng.random(n) < 0.15, rng.normal(0, 1.5, n), rng.normal(0, 0.2, n))
    open_ = np.maximum(np.round(np.concatenate([[close[0]], close[:-1]]) + gap, 2), 0.5)
    high = np.round(np.maximum(open_, close) + rng.exponential(0.4, n), 2)
    low = np.maximum(np.round(np.minimum(open_, close) - rng.exponential(0.4, n), 2), 0.1)
    low = np.minimum(low, np.minimum(open_, close))
    dates = pd.bdate_range("2001-01-01", periods=n)
    return pd.DataFrame({"open": open_, "high": high, "low": low, "close": close,
                         "volume": rng.integers(1000, 9000, n).astype(float)}, index=dates)


def random_formula(rng):
    n, m, k = (int(x) for x in rng.integers(2, 30, 3))
    buys = [f"CROSS(MA(C,{n}),MA(C,{m}))", f"C>REF(HHV(H,{n}),1)", f"CROSS(C,EMA(C,{k})) AND V>MA(V,{m})",
            f"COUNT(C>O,{n % 5 + 1})={n % 5 + 1}", f"LLV(L,{k})=L"]
    sells = [f"CROSS(MA(C,{m}),MA(C,{n}))", f"C<REF(LLV(L,{m}),1)", f"BARSLAST(C>O)>{k % 4}", f"C<MA(C,{k})"]
    text = f"BUY:{buys[rng.integers(len(buys))]}; SELL:{sells[rng.integers(len(sells))]};"
    options = {}
    if rng.random() < 0.3:
        text += f" BP:REF(HHV(H,{n}),1)*{1 + rng.integers(0, 3) / 100:.2f};"
        options["buy_price"] = "BP"
    if rng.random() < 0.3:
        text += f" SP:REF(LLV(L,{m}),1);"
        options["sell_price"] = "SP"
    return text, options


def random_options(rng, options):
    choices = {
        "fill": ["next-open", "next-open", "close"],
        "fee_bps": [0.0, 3.0, 25.0],
        "min_fee": [0.0, 5.0, 300.0],
        "slippage_bps": [0.0, 5.0],
        "lot": [1.0, 100.0, 0.5],
        "min_hold": [0, 0, 1, 3],
        "size": [1.0, 0.5],
        "capital": [1000000.0, 20000.0, 700.0],
        "stop_loss": [0.0, 0.0, 3.0, 8.0],
        "take_profit": [0.0, 0.0, 6.0],
        "trailing": [0.0, 0.0, 5.0],
    }
    for name, values in choices.items():
        options[name] = values[rng.integers(len(values))]
    return options


def test_trades_and_equity_equal_an_independent_loop():
    rng = np.random.default_rng(20261213)
    trades_seen = reasons = 0
    seen_reasons = set()
    for case in range(120):
        bars = random_bars(rng, int(rng.integers(60, 400)))
        text, options = random_formula(rng)
        options = random_options(rng, options)
        formula = abacor.Formula(text)
        values = formula.run(bars)
        got = formula.backtest(bars, **options)
        assert got.look_ahead == [] and got.hindsight is None
        price = {key: oracle.usable_prices(values[options[key]]) if key in options else None
                 for key in ("buy_price", "sell_price")}
        want, equity, skipped = oracle.backtest(bars, oracle.fires(values["BUY"]), oracle.fires(values["SELL"]),
                                                **price, **{k: v for k, v in options.items() if "price" not in k})
        where = f"case {case}: {text} {options}"
        assert len(got.trades) == len(want), where
        for row, t in zip(got.trades.itertuples(index=False), want):
            assert (row.entry_bar, row.exit_bar, row.exit_reason) == (t.entry_bar, t.exit_bar, t.exit_reason), where
            assert (row.entry_price, row.exit_price, row.shares) == (t.entry_price, t.exit_price, t.shares), where
            assert row.costs == pytest.approx(t.costs, rel=1e-12, abs=1e-9), where
            assert row.profit == pytest.approx(t.profit, rel=1e-12, abs=1e-6), where
            assert row.bars_held == t.exit_bar - t.entry_bar
            assert row.entry_date == bars.index[t.entry_bar] and row.exit_date == bars.index[t.exit_bar]
            seen_reasons.add(t.exit_reason)
        np.testing.assert_array_equal(got.equity["equity"].to_numpy(), equity, err_msg=where)
        assert got.stats["skipped_entries"] == skipped, where
        stats = oracle.statistics(equity, want, bars.index, options["capital"])
        for key, value in stats.items():
            assert got.stats[key] == pytest.approx(value, rel=1e-9, abs=1e-12, nan_ok=True), f"{where} {key}"
        trades_seen += len(want)
    assert trades_seen > 400
    assert seen_reasons == {"signal", "stop-loss", "take-profit", "trailing", "open"}


def cli_backtest(path, text, *options):
    done = subprocess.run([cli_path(), "backtest", "--bars", str(path), "--formula", text, "--format", "json",
                           *options], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def assert_stats_equal(series, cli_stats):
    for key, _, kind in abacor.backtest.STATS:
        want, got = cli_stats[key], series[key]
        if kind == "date":
            assert (got is pd.NaT and want is None) or got.strftime("%Y-%m-%d") == want, key
        elif want is None:
            assert not math.isfinite(got), key  # json has null for NaN and infinities
        else:
            assert got == want, key


def assert_trades_equal(frame, cli_trades):
    assert len(frame) == len(cli_trades)
    for row, want in zip(frame.to_dict("records"), cli_trades):
        for key, value in want.items():
            got = row[key].strftime("%Y-%m-%d") if key.endswith("_date") else row[key]
            assert got == value, key


def test_the_command_line_prints_the_same_digits(tmp_path):
    options = {"lot": 100, "fee_bps": 3, "min_fee": 5, "min_hold": 1, "stop_loss": 7, "trailing": 12}
    flags = [item for k, v in options.items() for item in (f"--{k.replace('_', '-')}", str(v))]
    equity_file = tmp_path / "equity.json"
    cli = cli_backtest(SAMPLE, GOLDEN, *flags, "--equity", str(equity_file))
    got = abacor.Formula(GOLDEN).backtest(abacor.read_csv(SAMPLE), **options)
    assert_stats_equal(got.stats, cli["stats"])
    assert_trades_equal(got.trades, cli["trades"])
    equity = json.loads(equity_file.read_text())
    assert len(equity) == len(got.equity)
    for column in ("equity", "cash", "shares", "drawdown"):
        assert [row[column] for row in equity] == got.equity[column].tolist(), column
    assert {t["exit_reason"] for t in cli["trades"]} == {"signal", "stop-loss", "trailing"}


def test_walk_forward_and_hindsight_equal_the_command_line(sample, tmp_path):
    path = tmp_path / "part.csv"
    sample.iloc[3000:3700].to_csv(path, date_format="%Y-%m-%d")
    cli = cli_backtest(path, TURNS, "--lot", "100")
    got = abacor.Formula(TURNS).backtest(abacor.read_csv(path), lot=100)
    assert got.walk_forward and got.look_ahead == ["ZIG"] == cli["look_ahead"]
    assert_stats_equal(got.stats, cli["stats"])
    assert_stats_equal(got.hindsight.stats, cli["hindsight"]["stats"])
    assert_trades_equal(got.trades, cli["trades"])
    assert got.hindsight.stats["total_return"] > got.stats["total_return"]


def market(sample, tmp_path):
    paths = []
    for i in range(5):
        path = tmp_path / f"SYM{i}.csv"
        sample.iloc[600 * i: 600 * i + 400 + 150 * i].to_csv(path, date_format="%Y-%m-%d")
        paths.append(path)
    bad = tmp_path / "SYM9.csv"
    bad.write_text("date,open,high,low,close,volume\n2001-01-02,1,2,0.5,1,10\n2001-01-03,-1,2,0.5,1,10\n")
    paths.append(bad)
    return paths


def test_screen_equals_the_command_line_table(sample, tmp_path):
    paths = market(sample, tmp_path)
    frames = {}
    for p in paths:
        frames[p.stem] = abacor.read_csv(p)
    table = abacor.backtest_screen(GOLDEN, frames, workers=2, lot=100, fee_bps=3)
    done = subprocess.run([cli_path(), "backtest", "--bars", *map(str, paths), "--formula", GOLDEN, "--lot", "100",
                           "--fee-bps", "3", "--format", "json"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    rows = json.loads(done.stdout)["rows"]
    assert [r["symbol"] for r in rows[:len(paths)]] == list(table.index)
    for row in rows[:len(paths)]:
        got = table.loc[row["symbol"]]
        if row["error"] is not None:
            assert row["symbol"] == "SYM9" and got["error"] == row["error"]
            assert "bar 1 (2001-01-03) has prices no trade can happen at" in got["error"]
            assert np.isnan(got["total_return"])
            continue
        assert got["error"] is None
        assert_stats_equal(got, row["stats"])
    # One symbol alone gives the same row as Formula.backtest.
    alone = abacor.Formula(GOLDEN).backtest(frames["SYM2"], lot=100, fee_bps=3).stats
    assert_stats_equal(alone, {k: (None if pd.isna(v) else v.strftime("%Y-%m-%d") if k in DATE_STATS else v)
                               for k, v in table.loc["SYM2"].drop("error").items()})


def test_dask_backtest_equals_the_thread_pool(sample, tmp_path):
    distributed = pytest.importorskip("distributed")
    paths = market(sample, tmp_path)
    want = abacor.backtest_screen(GOLDEN, {p.stem: abacor.read_csv(p) for p in paths[:-1]}, workers=1, lot=100)
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False, dashboard_address=None)
    with distributed.Client(cluster) as client:
        got = abacor.dask.backtest(GOLDEN, [str(p) for p in paths], client=client, lot=100)
    cluster.close()
    pd.testing.assert_frame_equal(got.iloc[:-1], want)
    assert got.index[-1] == "SYM9" and "has prices no trade can happen at" in got["error"].iloc[-1]


@pytest.mark.parametrize("options, error, says", [
    ({"fee": 3}, TypeError, "backtest() has no option 'fee'"),
    ({"fee_bps": -1}, ValueError, "fee_bps takes a number from 0 and below 10000"),
    ({"lot": "100"}, ValueError, "lot takes a number, not '100'"),
    ({"min_hold": 0.5}, ValueError, "min_hold takes a whole number"),
    ({"fill": "open"}, ValueError, "fill is next-open or close"),
    ({"walk_forward": 1}, ValueError, "walk_forward is True or False"),
    ({"buy": "LONG"}, ValueError, "the formula has no output named \"LONG\" for the buy signal"),
])
def test_bad_options_are_named(sample, options, error, says):
    with pytest.raises(error) as e:
        abacor.Formula(GOLDEN).backtest(sample.iloc[:100], **options)
    assert says in str(e.value)


def test_results_are_shaped_for_pandas(sample):
    got = abacor.Formula(GOLDEN).backtest(sample.iloc[:300], walk_forward=True, fill="close")
    assert got.walk_forward and got.look_ahead == [] and got.hindsight is not None
    assert list(got.stats.index) == [key for key, _, _ in abacor.backtest.STATS]
    assert got.stats["start"] == sample.index[0]
    assert list(got.trades.columns) == ["entry_date", "entry_bar", "entry_price", "exit_date", "exit_bar", "exit_price",
                                        "shares", "costs", "profit", "return", "bars_held", "exit_reason"]
    assert got.trades["entry_bar"].dtype == np.int64
    assert got.equity.index.equals(sample.index[:300]) and got.equity.index.name == "date"
    pd.testing.assert_frame_equal(got.equity, got.hindsight.equity)


def test_bars_a_backtest_cannot_trade_are_named(sample):
    bars = sample.iloc[:100].copy()
    bars.iloc[40, bars.columns.get_loc("Close")] = np.nan
    with pytest.raises(abacor.BarsError, match=r"column .close. has no number at row 40 \(1985-02-28"):
        abacor.Formula(GOLDEN).backtest(bars)
    with pytest.raises(abacor.BarsError, match="a backtest needs the bars' dates"):
        abacor.Formula(GOLDEN).backtest(sample.iloc[:100].reset_index(drop=True))
    table = abacor.backtest_screen(GOLDEN, {"ok": sample.iloc[:300], "gap": bars})
    assert table.loc["ok", "error"] is None and "has no number at row 40" in table.loc["gap", "error"]
