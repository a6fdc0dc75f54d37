"""Formula.stream against Formula.run: appends and ticks give what a run over
the same bars gives, every digit."""
import numpy as np
import pandas as pd
import pytest

import abacor

FORMULAS = [
    "ma5:ma(close,5); e:ema(close,12); s:sma(close,9,2);",
    "k:hhv(high,9)-llv(low,9); n:barslast(cross(ma(close,5),ma(close,20))); r:ref(close,3); t:sum(vol,0);",
    "z:zig(3,8); cn:count(close>open,10); d:date; w:weekday;",
]


def same(got, want):
    return np.array_equal(np.asarray(got, dtype=float), np.asarray(want, dtype=float), equal_nan=True)


@pytest.mark.parametrize("text", FORMULAS)
def test_appends_match_runs(sample, text):
    f = abacor.Formula(text)
    bars = sample.iloc[:700]
    live = f.stream(bars.iloc[:200])
    # 500 appends: past the stream's first store size, which then grows.
    for i in range(200, 700):
        newest = live.append(bars.iloc[i])
        assert newest.name == bars.index[i]
        if i % 97 == 0 or i == 699:
            assert same(newest, f.run(bars.iloc[: i + 1]).iloc[-1]), i
    pd.testing.assert_frame_equal(live.frame(), f.run(bars), check_names=False)


@pytest.mark.parametrize("text", FORMULAS)
def test_ticks_match_runs(sample, text):
    f = abacor.Formula(text)
    bars = sample.iloc[:400].astype(float)
    live = f.stream(bars)
    for factor in (1.01, 0.97, 1.2, 1.0):
        tick = bars.iloc[-1].copy()
        tick["Close"] = bars["Close"].iloc[-1] * factor
        tick["High"] = max(tick["High"], tick["Close"])
        tick["Low"] = min(tick["Low"], tick["Close"])
        newest = live.update(tick)
        changed = bars.copy()
        changed.iloc[-1] = tick
        assert same(newest, f.run(changed).iloc[-1]), factor
    assert len(live) == 400


def test_a_bar_as_a_mapping(sample):
    f = abacor.Formula("a:close+open; d:day;")
    live = f.stream(sample.iloc[:10])
    newest = live.append({"OPEN": 1.0, "high": 3.0, "low": 0.5, "close": 2.0, "vol": 5, "volume": 7,
                          "date": "2030-01-31"})
    assert newest["a"] == 3.0 and newest["d"] == 31.0
    # update without a date keeps the newest one
    newest = live.update({"open": 1.5, "high": 3.0, "low": 0.5, "close": 2.0, "volume": 7})
    assert newest["a"] == 3.5 and newest.name == pd.Timestamp("2030-01-31")


def test_a_frame_of_bars_appends_at_once(sample):
    f = abacor.Formula(FORMULAS[1])
    bars = sample.iloc[:1200].astype(float)
    live = f.stream(bars.iloc[:200])
    got = live.append(bars.iloc[200:450])
    pd.testing.assert_frame_equal(got, f.run(bars.iloc[:450]).iloc[200:])
    for i in range(450, 455):
        live.append(bars.iloc[i])
    # past the stream's first store size: its columns grow
    got = live.append(bars.iloc[455:1200])
    pd.testing.assert_frame_equal(got, f.run(bars).iloc[455:])
    pd.testing.assert_frame_equal(live.frame(), f.run(bars))
    assert live.append(bars.iloc[:0]).empty and len(live) == 1200


def test_appended_missing_values_are_no_value(sample):
    f = abacor.Formula("M:MA(CLOSE,3); P:CLOSE*2;")
    bars = sample.iloc[:40].astype(float)
    live = f.stream(bars.iloc[:30])
    tick = {"close": None, "date": bars.index[30]}
    newest = live.append(tick)
    holed = bars.iloc[:31].copy()
    holed.iloc[30, holed.columns.get_loc("Close")] = np.nan
    assert same(newest, f.run(holed).iloc[-1]) and np.isnan(newest["P"])
    newest = live.update({"close": bars["Close"].iloc[30]})
    assert same(newest, f.run(bars.iloc[:31]).iloc[-1])


def test_the_frame_keeps_the_index_run_keeps(sample):
    f = abacor.Formula("M:MA(CLOSE,3); D:DAY;")
    bars = sample.iloc[:20].astype(float).reset_index()  # a RangeIndex and a Date column
    live = f.stream(bars.iloc[:15])
    live.append(bars.iloc[15])
    live.append(bars.iloc[16:19])
    newest = live.append(dict(bars.iloc[19]))
    assert newest.name == 19
    pd.testing.assert_frame_equal(live.frame(), f.run(bars))
    assert isinstance(live.frame().index, pd.RangeIndex)
    named = bars.set_index(pd.Index([f"r{i}" for i in range(20)], name="row"))
    live = f.stream(named.iloc[:19])
    assert live.append(named.iloc[19]).name == "r19"
    pd.testing.assert_frame_equal(live.frame(), f.run(named))
    with pytest.raises(abacor.BarsError, match="labelled by their index"):
        live.append({"close": 1.0, "date": "2030-01-01"})


def test_an_update_takes_one_bar_and_may_move_the_newest_date(sample):
    f = abacor.Formula("C1:CLOSE; D:DATE;")
    bars = sample.iloc[:10].astype(float)
    live = f.stream(bars)
    with pytest.raises(abacor.BarsError, match="update replaces the newest bar"):
        live.update(bars.iloc[-2:])
    newest = live.update({"close": 1.5, "date": "1985-01-16"})
    assert newest.name == pd.Timestamp("1985-01-16") and newest["D"] == 850116
    assert live.frame().index[-1] == pd.Timestamp("1985-01-16") and len(live.frame()) == 10


def tiny_bars(closes, opens=None, start="2024-01-02"):
    """Daily bars with the given closes (opens default to the closes)."""
    opens = closes if opens is None else opens
    index = pd.date_range(start, periods=len(closes), freq="D")
    return pd.DataFrame({"open": opens, "high": [max(o, c) for o, c in zip(opens, closes)],
                         "low": [min(o, c) for o, c in zip(opens, closes)], "close": closes,
                         "volume": [100.0] * len(closes)}, index=index, dtype=float)


def bar_of(frame, i, **changes):
    bar = frame.iloc[i].copy()
    for key, value in changes.items():
        bar[key] = value
    bar["high"] = max(bar["high"], bar["close"], bar["open"])
    bar["low"] = min(bar["low"], bar["close"], bar["open"])
    return bar


@pytest.mark.parametrize("text", [
    "X:SUM(C,IF(C>4,3,1));",
    "X:MA(C,MIN((C-O)*11,2));",
    "X:MA(C,ABS(C-O)*90);",
    "X:SUM(C,MOD(C*3,2)+1);",
])
def test_an_updated_newest_bar_sets_the_period_of_the_next(text):
    # Closes 1, 2, 5: bar 1 arrives with close 9 and is updated to 2 before bar 2.
    final = tiny_bars([1.0, 2.0, 5.0], opens=[1.0, 1.5, 4.9])
    f = abacor.Formula(text)
    live = f.stream(final.iloc[:1])
    live.append(bar_of(final, 1, close=9.0))
    live.update(bar_of(final, 1))
    newest = live.append(bar_of(final, 2))
    want = f.run(final)
    assert same(newest, want.iloc[-1])
    assert same(live.frame().to_numpy(), want.to_numpy())
    if text == "X:SUM(C,IF(C>4,3,1));":
        assert newest.iloc[0] == 8.0


def test_a_date_after_the_newest_bar_is_read_again_when_bars_arrive():
    # 2025-01-01 lies after both bars: REFDATE takes the newest bar on every bar.
    final = tiny_bars([1.0, 2.0])
    f = abacor.Formula("X:REFDATE(C,1250101);")
    live = f.stream(final.iloc[:1])
    live.append(bar_of(final, 1))
    assert list(f.run(final).iloc[:, 0]) == [2.0, 2.0]
    assert list(live.frame().iloc[:, 0]) == [2.0, 2.0]
