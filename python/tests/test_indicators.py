"""The standard indicators against pandas (and the parabolic SAR against a
plain loop), each written here from its definition with the engine's
conventions: REF before the first bar gives the first bar, a division by
(nearly) zero gives 0, comparisons allow 1e-7, EMA and SMA start from the
first value, HHV, LLV, SUM and COUNT take fewer bars at the start."""
import math
import subprocess

import numpy as np
import pandas as pd
import pytest

import abacor
from conftest import SAMPLE, cli_path, parse_cli_csv

EPS = float(np.float32(1e-7))


def ref(x, n):
    r = x.shift(n)
    r.iloc[:n] = x.iloc[0]
    return r


def ma(x, n):
    return x.rolling(n).mean()


def ema(x, n):
    return x.ewm(alpha=2 / (n + 1), adjust=False).mean()


def sma(x, n, m):
    return x.ewm(alpha=m / n, adjust=False).mean()


def hhv(x, n):
    return x.rolling(n, min_periods=1).max()


def llv(x, n):
    return x.rolling(n, min_periods=1).min()


def total(x, n):
    return x.rolling(n, min_periods=1).sum()


def div(a, b):
    return pd.Series(np.where(np.abs(b) <= EPS, 0.0, a / b), index=a.index).where(a.notna() & b.notna())


def gt(a, b):
    return (a - b) > EPS


def avedev(x, n):
    return x.rolling(n).apply(lambda w: np.mean(np.abs(w - w.mean())), raw=True)


def true_range(h, l, c):
    pc = ref(c, 1)
    return np.maximum(np.maximum(h - l, (pc - h).abs()), (pc - l).abs())


def sar_loop(o, h, l, c, n, step, limit):
    """The parabolic stop as the language reference describes SAR(N,STEP,MAX)."""
    o, h, l, c = (s.to_numpy() for s in (o, h, l, c))
    step, limit = step / 100.0, limit / 100.0
    out = np.full(len(c), np.nan)
    b = n - 1
    up = sum(c[b - n + 1:b + 1] - o[b - n + 1:b + 1]) >= 0
    value = min(l[b - n + 1:b + 1]) if up else max(h[b - n + 1:b + 1])
    af = step
    out[b] = value
    for b in range(n, len(c)):
        window = h[b - n + 1:b] if up else l[b - n + 1:b]
        older = h[max(b - n, 0)] if up else l[max(b - n, 0)]
        e0 = max(list(window) + [older]) if up else min(list(window) + [older])
        e1 = max(list(window) + [h[b]]) if up else min(list(window) + [l[b]])
        sar = value + af * (e0 - value)
        af = min(af + step if (e1 > e0 if up else e1 < e0) else af, limit)
        value = sar
        if (l[b] < sar) if up else (h[b] > sar):
            value = max(h[b - n + 1:b + 1]) if up else min(l[b - n + 1:b + 1])
            up, af = not up, step
        out[b] = value
    return pd.Series(out)


def oracle(name, bars, params):
    p = {k: int(v) if v == int(v) else v for k, v in params.items()}
    o, h, l, c, v = (bars[k] for k in ("open", "high", "low", "close", "volume"))
    if name == "MA":
        return {f"MA{i}": ma(c, p[f"N{i}"]) for i in range(1, 5)}
    if name == "EMA":
        return {"EMA1": ema(c, p["N1"]), "EMA2": ema(c, p["N2"])}
    if name == "MACD":
        dif = ema(c, p["SHORT"]) - ema(c, p["LONG"])
        dea = ema(dif, p["MID"])
        return {"DIF": dif, "DEA": dea, "MACD": (dif - dea) * 2}
    if name == "KDJ":
        rsv = div(c - llv(l, p["N"]), hhv(h, p["N"]) - llv(l, p["N"])) * 100
        k = sma(rsv, p["M1"], 1)
        d = sma(k, p["M2"], 1)
        return {"K": k, "D": d, "J": 3 * k - 2 * d}
    if name == "RSI":
        move = c - ref(c, 1)
        return {f"RSI{i}": div(sma(move.clip(lower=0), p[f"N{i}"], 1), sma(move.abs(), p[f"N{i}"], 1)) * 100
                for i in (1, 2, 3)}
    if name == "BOLL":
        mid = ma(c, p["N"])
        sd = c.rolling(p["N"]).std(ddof=0)
        return {"MID": mid, "UPPER": mid + p["P"] * sd, "LOWER": mid - p["P"] * sd}
    if name == "WR":
        return {f"WR{i}": div(100 * (hhv(h, p[f"N{i}"]) - c), hhv(h, p[f"N{i}"]) - llv(l, p[f"N{i}"]))
                for i in (1, 2)}
    if name == "CCI":
        typ = (h + l + c) / 3
        return {"CCI": div((typ - ma(typ, p["N"])) * 1000, 15 * avedev(typ, p["N"]))}
    if name == "ATR":
        mtr = true_range(h, l, c)
        return {"MTR": mtr, "ATR": ma(mtr, p["N"])}
    if name == "DMI":
        n, m = p["N"], p["M"]
        mtr = total(true_range(h, l, c), n)
        hd, ld = h - ref(h, 1), ref(l, 1) - l
        dmp = total(hd.where(gt(hd, 0) & gt(hd, ld), 0.0), n)
        dmm = total(ld.where(gt(ld, 0) & gt(ld, hd), 0.0), n)
        pdi, mdi = div(dmp * 100, mtr), div(dmm * 100, mtr)
        adx = ma(div((mdi - pdi).abs(), mdi + pdi) * 100, m)
        return {"PDI": pdi, "MDI": mdi, "ADX": adx, "ADXR": (adx + ref(adx, m)) / 2}
    if name == "OBV":
        pc = ref(c, 1)
        obv = pd.Series(np.where(gt(c, pc), v, np.where(gt(pc, c), -v, 0.0)), index=c.index).cumsum()
        return {"OBV": obv, "MAOBV": ma(obv, p["M"])}
    if name == "BIAS":
        return {f"BIAS{i}": div(c - ma(c, p[f"N{i}"]), ma(c, p[f"N{i}"])) * 100 for i in (1, 2, 3)}
    if name == "ROC":
        roc = div(100 * (c - ref(c, p["N"])), ref(c, p["N"]))
        return {"ROC": roc, "MAROC": ma(roc, p["M"])}
    if name == "TRIX":
        mtr = ema(ema(ema(c, p["N"]), p["N"]), p["N"])
        trix = div(mtr - ref(mtr, 1), ref(mtr, 1)) * 100
        return {"TRIX": trix, "MATRIX": ma(trix, p["M"])}
    if name == "SAR":
        out = sar_loop(o, h, l, c, int(p["N"]), p["STEP"], p["LIMIT"])
        return {"PSAR": pd.Series(out.to_numpy(), index=c.index)}
    if name == "DMA":
        dif = ma(c, p["N1"]) - ma(c, p["N2"])
        return {"DIF": dif, "DIFMA": ma(dif, p["M"])}
    if name == "MTM":
        mtm = c - ref(c, p["N"])
        return {"MTM": mtm, "MAMTM": ma(mtm, p["M"])}
    if name == "PSY":
        psy = total(gt(c, ref(c, 1)).astype(float), p["N"]) / p["N"] * 100
        return {"PSY": psy, "PSYMA": ma(psy, p["M"])}
    if name == "VR":
        pc = ref(c, 1)
        th = total(v.where(gt(c, pc), 0.0), p["N"])
        tl = total(v.where(gt(pc, c), 0.0), p["N"])
        tq = total(v.where(~gt(c, pc) & ~gt(pc, c), 0.0), p["N"])
        vr = div(100 * (th * 2 + tq), tl * 2 + tq)
        return {"VR": vr, "MAVR": ma(vr, p["M"])}
    if name == "ARBR":
        pc = ref(c, 1)
        return {"AR": div(total(h - o, p["N"]), total(o - l, p["N"])) * 100,
                "BR": div(total((h - pc).clip(lower=0), p["N"]), total((pc - l).clip(lower=0), p["N"])) * 100}
    if name == "BBI":
        return {"BBI": sum(ma(c, p[f"M{i}"]) for i in range(1, 5)) / 4}
    if name == "MFI":
        typ = (h + l + c) / 3
        pt = ref(typ, 1)
        v1 = div(total((typ * v).where(gt(typ, pt), 0.0), p["N"]), total((typ * v).where(gt(pt, typ), 0.0), p["N"]))
        return {"MFI": 100 - div(pd.Series(100.0, index=c.index), 1 + v1)}
    if name == "VOL":
        return {"VOLUME": v, "MAVOL1": ma(v, p["M1"]), "MAVOL2": ma(v, p["M2"])}
    raise KeyError(name)


@pytest.fixture(scope="module")
def bars(sample):
    return sample.iloc[:1500].astype(float).rename(columns=str.lower)


# REF(X,N) of a series that starts late gives its first value on the bar
# N-1 after that start, where X N bars ago has none (the engine's own rule,
# left to its owners): that one bar of ADXR is not compared.
UNCOMPARED_FIRST_BAR = {("DMI", "ADXR")}


@pytest.mark.parametrize("name", list(abacor.indicators()))
def test_each_indicator_agrees_with_its_definition(bars, name):
    found = abacor.indicators()[name]
    got = abacor.indicator(name).run(bars)
    want = oracle(name, bars, found.params)
    assert list(got.columns) == list(want), name
    for output, expected in want.items():
        mine, theirs = got[output].to_numpy(), expected.to_numpy(dtype=float)
        if (name, output) in UNCOMPARED_FIRST_BAR:
            first = int(np.flatnonzero(~np.isnan(mine))[0])
            assert np.isnan(theirs[first]) and not np.isnan(theirs[first + 1])
            mine, theirs = mine[first + 1:], theirs[first + 1:]
        np.testing.assert_allclose(mine, theirs, rtol=1e-9, atol=1e-9, err_msg=f"{name}.{output}")


def test_parameters_by_keyword_in_any_case(bars):
    macd = abacor.indicator("macd", short=5, LONG=13)
    assert macd.params == ["SHORT", "LONG", "MID"]
    got = macd.run(bars)
    want = oracle("MACD", bars, {"SHORT": 5, "LONG": 13, "MID": 9})
    np.testing.assert_allclose(got["DEA"].to_numpy(), want["DEA"].to_numpy(), rtol=1e-9)
    with pytest.raises(TypeError, match="indicator MACD has no parameter 'fast'"):
        abacor.indicator("MACD", fast=5)
    with pytest.raises(ValueError, match="no standard indicator is called 'MACDX'"):
        abacor.indicator("MACDX")


def test_the_table_describes_each(bars):
    table = abacor.indicators()
    assert {"MA", "EMA", "MACD", "KDJ", "RSI", "BOLL", "WR", "CCI", "ATR", "DMI", "OBV", "BIAS", "ROC", "TRIX",
            "SAR", "DMA"} <= set(table)
    kdj = table["KDJ"]
    assert kdj.params == {"N": 9.0, "M1": 3.0, "M2": 3.0} and kdj.ranges["N"] == (1.0, 100.0)
    assert kdj.title and kdj.description and kdj.param_descriptions["M1"]
    assert abacor.Formula(kdj.text, kdj.params).outputs == ["K", "D", "J"]


def test_the_command_line_runs_the_same_indicator():
    args = [cli_path(), "run", "--bars", str(SAMPLE), "--indicator", "KDJ", "--param", "N=14", "--format", "csv"]
    names, columns = parse_cli_csv(subprocess.run(args, capture_output=True, text=True, check=True).stdout)
    got = abacor.indicator("KDJ", n=14).run(abacor.read_csv(SAMPLE))
    assert names == list(got.columns)
    for name in names:
        assert all((w is None and math.isnan(g)) or g == w for g, w in zip(got[name], columns[name])), name
