#!/usr/bin/env python3
"""A golden-cross backtest over 1,000,000 bars: `Formula.backtest` against the
same backtest written with numpy and pandas, timed in one run, with equal results.

    PYTHONPATH=build/python /usr/bin/python3 bench/backtest/bench_backtest.py [--bars N] [--reps R]

The strategy: buy at the next open after the 50-bar average crosses above the
200-bar one, sell at the next open after it crosses below; all cash, whole
shares, no fees. The pandas version is what a competent user writes: rolling
means, the crosses as boolean arrays, a loop over the trades (not the bars)
for the cash, and the equity from the positions as arrays. Process CPU time,
medians of the repetitions, the two taking turns.
"""
import argparse
import math
import os
import statistics
import sys
import time

import numpy as np
import pandas as pd

import abacor

FORMULA = "FAST:=MA(C,50); SLOW:=MA(C,200); BUY:CROSS(FAST,SLOW); SELL:CROSS(SLOW,FAST);"


def random_walk(n, seed=7):
    """Minute bars (local time) of a random walk from 20 with gaps at the open; the returns trend a little."""
    rng = np.random.default_rng(seed)
    steps = rng.normal(0, 0.0005, n)
    trend = np.empty(n)
    t = 0.0
    for i, s in enumerate(steps):  # each return carries a third of the one before
        t = t / 3 + s
        trend[i] = t
    gaps = rng.normal(0, 0.0001, n)
    log_close = np.log(20) + np.cumsum(gaps + trend)
    close = np.exp(log_close)
    open_ = np.exp(log_close - trend)
    spread = rng.uniform(0, 0.0003, (2, n))
    high = np.maximum(open_, close) * (1 + spread[0])
    low = np.minimum(open_, close) * (1 - spread[1])
    index = pd.date_range("2000-01-03", periods=n, freq="min")
    return pd.DataFrame({"open": open_, "high": high, "low": low, "close": close, "volume": 1e6}, index=index)


def cross(a, b):
    """CROSS(A, B) as the formula language defines it: A above B now, and below
    it on the bar before (a tie there is decided by the bar before that)."""
    a1, b1 = np.roll(a, 1), np.roll(b, 1)
    a2, b2 = np.roll(a, 2), np.roll(b, 2)
    a1[:1] = b1[:1] = np.nan
    a2[:2] = b2[:2] = np.nan
    return (a > b) & ((a1 < b1) | ((a1 == b1) & (a2 < b2)))


def pandas_backtest(bars, capital=1_000_000.0):
    close = bars["close"]
    fast = close.rolling(50).mean().to_numpy()
    slow = close.rolling(200).mean().to_numpy()
    buy, sell = cross(fast, slow), cross(slow, fast)
    o, c = bars["open"].to_numpy(), close.to_numpy()
    n = len(c)
    # A signal at a close fills at the next open; a buy while long and a sell while flat do nothing.
    buys = np.flatnonzero(buy[:-1]) + 1
    sells = np.flatnonzero(sell[:-1]) + 1
    cash = capital
    entries, exits, shares, cash_in = [], [], [], []
    at = 0
    while True:
        k = np.searchsorted(buys, at)
        if k == len(buys):
            break
        entry = buys[k]
        count = math.floor(cash / o[entry])
        if count <= 0:
            at = entry + 1
            continue
        cash -= count * o[entry]
        entries.append(entry)
        shares.append(count)
        cash_in.append(cash)
        k = np.searchsorted(sells, entry, side="right")
        if k == len(sells):
            exits.append(n)  # still open at the end
            break
        exit_ = sells[k]
        cash += count * o[exit_]
        exits.append(exit_)
        at = exit_
    held = np.zeros(n)
    cash_by_bar = np.full(n, capital)
    for entry, exit_, count, left in zip(entries, exits, shares, cash_in):
        held[entry:exit_] = count
        cash_by_bar[entry:exit_] = left
        cash_by_bar[exit_:] = left + count * o[exit_] if exit_ < n else left
    equity = cash_by_bar + held * c
    returns = equity[1:] / equity[:-1] - 1
    peak = np.maximum.accumulate(equity)
    closed = [(e, x, s) for e, x, s in zip(entries, exits, shares) if x < n]
    profits = np.array([s * (o[x] - o[e]) for e, x, s in closed])
    stats = {
        "total_return": equity[-1] / capital - 1,
        "max_drawdown": float(np.max(1 - equity / peak)),
        "sharpe": returns.mean() / returns.std(ddof=1) * math.sqrt(len(returns) / years(bars)),
        "trades": float(len(closed)),
        "win_rate": float(np.mean(profits > 0)) if len(profits) else math.nan,
    }
    trades = pd.DataFrame({"entry_bar": entries, "exit_bar": exits, "shares": shares})
    return stats, trades, equity


def years(bars):
    return (bars.index[-1] - bars.index[0]).total_seconds() / (365.25 * 86400)


def abacor_backtest(formula, bars):
    return formula.backtest(bars)


def cpu(fn, *args):
    start = time.process_time()
    out = fn(*args)
    return time.process_time() - start, out


def fmt(seconds):
    return f"{seconds * 1e3:.1f} ms" if seconds < 1 else f"{seconds:.2f} s"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bars", type=int, default=1_000_000)
    parser.add_argument("--reps", type=int, default=5)
    args = parser.parse_args()
    bars = random_walk(args.bars)
    formula = abacor.Formula(FORMULA)
    ours, theirs = [], []
    for _ in range(args.reps):
        t, result = cpu(abacor_backtest, formula, bars)
        ours.append(t)
        t, (stats, trades, equity) = cpu(pandas_backtest, bars)
        theirs.append(t)
    # Equal results: the same trades, the same equity at every bar, the same statistics.
    got = result.trades
    open_at_end = got["exit_reason"].eq("open").to_numpy()
    want_exit = np.where(open_at_end, args.bars, got["exit_bar"].to_numpy())
    same_trades = (len(got) == len(trades) and np.array_equal(got["entry_bar"], trades["entry_bar"])
                   and np.array_equal(want_exit, trades["exit_bar"]) and np.array_equal(got["shares"], trades["shares"]))
    same_equity = np.array_equal(result.equity["equity"].to_numpy(), equity)
    worst = max(abs(result.stats[k] - v) / max(abs(v), 1e-300) for k, v in stats.items())
    a, p = statistics.median(ours), statistics.median(theirs)
    load = os.getloadavg()[0]
    print(f"golden cross (50/200), {args.bars:,} bars, {len(got):,} trades; load {load:.1f}")
    print("| | Abacor (Formula.backtest) | numpy and pandas | pandas / Abacor |")
    print("| --- | --- | --- | --- |")
    print(f"| process CPU, median of {args.reps} | {fmt(a)} | {fmt(p)} | {p / a:.2f}x |")
    print(f"same trades: {same_trades}; same equity at every bar: {same_equity}; "
          f"largest relative difference of a statistic: {worst:.1e}")
    return 0 if same_trades and same_equity and worst < 1e-9 else 1


if __name__ == "__main__":
    sys.exit(main())
