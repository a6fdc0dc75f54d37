#!/usr/bin/python3
"""The Python package against the engine and against pandas, timed in one run.

Each section prints one table row per case; times are process CPU time
(medians), except where a row says wall. The machine's load is printed first:
compare rows of one run only.

1. read_csv: abacor.read_csv against pd.read_csv (parse_dates, index_col) over
   the same CSV files of daily bars.
2. run: Formula.run against the C++ call over the same bars (build/bench/
   abacor_bulk_timer: a compiled formula, columns through the bulk provider,
   calculate, publish, read every output) and against the same indicators in
   pandas, at 2,500 and 1,000,000 bars; the three take turns.
3. dates: Formula.run of a formula with calendar functions over dates without
   a time zone (local time) against the same dates in UTC.
4. grouped: one run over a (symbol, date) MultiIndex frame against
   groupby(level=symbol).apply(Formula.run) and against pandas' own groupby.
5. stream: Stream.append of one bar, and of a DataFrame of bars.
6. screen: abacor.screen with 1 and 2 worker threads (and the minor page
   faults of one screen); abacor.dask.screen of the same market on a
   two-worker LocalCluster from CSV files, from frames and from a dask
   DataFrame indexed by symbol.

    PYTHONPATH=build/python bench/python/bench_python.py [--build build] [--quick]

--quick runs every section on small sizes once (a check that the benchmark
still runs, used by the test suite); its numbers mean nothing.
"""
import argparse
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import pandas as pd

FORMULA = "golden:cross(ma(close,20),ma(close,50)); ma20:ma(close,20); ma50:ma(close,50); e:ema(close,12);"
CALENDAR = "d:date; w:weekday; m:month; hr:hour; up:close>ref(close,1);"


def walk(rng, n, start="1990-01-01", freq="min"):
    close = 20.0 * np.exp(np.cumsum(rng.normal(0.0, 0.01, n)))
    open_ = np.concatenate(([20.0], close[:-1]))
    high = np.maximum(open_, close) * (1 + rng.uniform(0, 0.01, n))
    low = np.minimum(open_, close) * (1 - rng.uniform(0, 0.01, n))
    volume = rng.uniform(1e5, 5e6, n).round()
    index = pd.date_range(start, periods=n, freq=freq, name="date")
    return pd.DataFrame({"open": open_, "high": high, "low": low, "close": close, "volume": volume}, index=index)


def pandas_formula(bars):
    """FORMULA as a pandas user writes it."""
    close = bars["close"]
    ma20 = close.rolling(20).mean()
    ma50 = close.rolling(50).mean()
    golden = ((ma20 > ma50) & (ma20.shift() <= ma50.shift())).astype(float)
    e = close.ewm(span=12, adjust=False).mean()
    return pd.DataFrame({"golden": golden, "ma20": ma20, "ma50": ma50, "e": e})


def cpu_medians(works, reps, inner=1):
    """Median CPU seconds of one call of each work; the works alternate."""
    times = [[] for _ in works]
    for _ in range(reps):
        for i, work in enumerate(works):
            start = time.process_time()
            for _ in range(inner):
                work()
            times[i].append((time.process_time() - start) / inner)
    return [statistics.median(t) for t in times]


def wall_cpu(work):
    wall, cpu = time.perf_counter(), time.process_time()
    result = work()
    return result, time.perf_counter() - wall, time.process_time() - cpu


def minor_faults(work):
    before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    work()
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before


def ms(seconds):
    return f"{seconds * 1e3:9.3f} ms"


def bench_read_csv(abacor, files, rows, reps):
    rng = np.random.default_rng(3)
    with tempfile.TemporaryDirectory() as directory:
        paths = []
        for i in range(files):
            path = pathlib.Path(directory) / f"S{i:04d}.csv"
            walk(rng, rows, "2000-01-03", "B").round(4).to_csv(path, date_format="%Y-%m-%d")
            paths.append(str(path))
        ours = lambda: [abacor.read_csv(p) for p in paths]  # noqa: E731
        theirs = lambda: [pd.read_csv(p, parse_dates=["date"], index_col="date") for p in paths]  # noqa: E731
        a, b = cpu_medians([ours, theirs], reps)
    print(f"read_csv, {files} files x {rows} rows: abacor.read_csv {ms(a)}, pd.read_csv {ms(b)}, ratio {a / b:.2f}")


def bench_run(abacor, timer, bars_count, reps, inner):
    """Formula.run, pandas and the C++ call take turns, repetition by repetition."""
    bars = walk(np.random.default_rng(1), bars_count)
    f = abacor.Formula(FORMULA)
    ours, pandas, cpp = [], [], []
    with tempfile.NamedTemporaryFile(suffix=".f64") as columns:
        for name in ("open", "high", "low", "close", "volume"):
            bars[name].to_numpy().tofile(columns)
        columns.flush()
        command = [timer, columns.name, str(len(bars)), FORMULA, "1", str(inner)]
        for _ in range(reps):
            a, b = cpu_medians([lambda: f.run(bars), lambda: pandas_formula(bars)], 1, inner)
            ours.append(a)
            pandas.append(b)
            cpp.append(float(subprocess.run(command, capture_output=True, text=True, check=True).stdout))
    ours, pandas, cpp = (statistics.median(t) for t in (ours, pandas, cpp))
    print(f"run, {bars_count:,} bars: Formula.run {ms(ours)}, C++ call {ms(cpp)}, ratio {ours / cpp:.2f};"
          f" pandas {ms(pandas)}")


def bench_dates(abacor, bars_count, freq, reps, inner):
    naive = walk(np.random.default_rng(4), bars_count, "2001-01-01", freq)
    aware = naive.tz_localize("UTC")
    f = abacor.Formula(CALENDAR)
    a, b = cpu_medians([lambda: f.run(naive), lambda: f.run(aware)], reps, inner)
    print(f"dates, {bars_count:,} bars ({freq}): naive index {ms(a)}, time-zone-aware {ms(b)}, ratio {a / b:.2f}")


def bench_grouped(abacor, symbols, bars_each, reps):
    rng = np.random.default_rng(5)
    frames = {f"S{i:04d}": walk(rng, bars_each, "2000-01-03", "B") for i in range(symbols)}
    multi = pd.concat(frames, names=["symbol", "date"])
    f = abacor.Formula(FORMULA)
    ours = lambda: f.run(multi)  # noqa: E731
    apply = lambda: multi.groupby(level="symbol", group_keys=False).apply(  # noqa: E731
        lambda g: f.run(g.droplevel("symbol")))

    def pandas_groupby():
        close = multi["close"].groupby(level="symbol")
        ma20 = close.rolling(20).mean().droplevel(0)
        ma50 = close.rolling(50).mean().droplevel(0)
        e = close.ewm(span=12, adjust=False).mean().droplevel(0)
        up = (ma20 > ma50).astype(float)
        before = up.groupby(level="symbol").shift()
        return pd.DataFrame({"golden": ((up > 0) & (before == 0)).astype(float), "ma20": ma20, "ma50": ma50, "e": e})

    a, b, c = cpu_medians([ours, apply, pandas_groupby], reps)
    print(f"grouped, {symbols} symbols x {bars_each} bars: Formula.run {ms(a)},"
          f" groupby().apply(Formula.run) {ms(b)}, pandas groupby {ms(c)}")


def bench_stream(abacor, bars_count, appends):
    bars = walk(np.random.default_rng(6), bars_count + appends)
    f = abacor.Formula(FORMULA)
    head, tail = bars.iloc[:bars_count], bars.iloc[bars_count:]
    rows = [tail.iloc[i] for i in range(appends)]
    one = f.stream(head)
    _, _, cpu = wall_cpu(lambda: [one.append(r) for r in rows])
    line = f"stream over {bars_count:,} bars: append of one bar {cpu / appends * 1e6:7.1f} us"
    batch = f.stream(head)
    _, _, cpu_batch = wall_cpu(lambda: batch.append(tail))
    print(line + f", of a {appends}-bar DataFrame {cpu_batch / appends * 1e6:7.1f} us per bar")


def bench_screen(abacor, symbols, bars_each, reps, dask_too):
    rng = np.random.default_rng(2)
    market = {f"S{i:04d}": walk(rng, bars_each, "2000-01-03", "B").round(4) for i in range(symbols)}
    walls = {}
    for workers in (1, 2):
        runs = [wall_cpu(lambda: abacor.screen(FORMULA, market, workers=workers)) for _ in range(reps)]
        walls[workers] = statistics.median(r[1] for r in runs), statistics.median(r[2] for r in runs)
    faults = [minor_faults(lambda: abacor.screen(FORMULA, market, workers=w)) for w in (1, 2)]
    print(f"screen, {symbols} x {bars_each} bars: 1 worker {walls[1][0]:.3f} s wall ({walls[1][1]:.3f} s CPU),"
          f" 2 workers {walls[2][0]:.3f} s wall ({walls[2][1]:.3f} s CPU); minor page faults of one screen:"
          f" {faults[0]:,} with 1 worker, {faults[1]:,} with 2")
    if not dask_too:
        return
    import dask.dataframe as dd
    from distributed import Client, LocalCluster

    threads = abacor.screen(FORMULA, market, workers=2)
    multi = pd.concat(market, names=["symbol", "date"]).reset_index("symbol")
    with tempfile.TemporaryDirectory() as directory:
        paths = []
        for symbol, frame in market.items():
            path = pathlib.Path(directory) / f"{symbol}.csv"
            frame.to_csv(path, date_format="%Y-%m-%d")
            paths.append(str(path))
        with LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            abacor.dask.screen(FORMULA, paths[:10], client=client)  # workers warm (imports)
            files, files_wall, _ = wall_cpu(lambda: abacor.dask.screen(FORMULA, paths, client=client))
            frames, frames_wall, _ = wall_cpu(lambda: abacor.dask.screen(FORMULA, market, client=client))
            ddf = dd.from_pandas(multi.set_index("symbol"), npartitions=4, sort=True)
            parted, parted_wall, _ = wall_cpu(lambda: abacor.dask.screen(FORMULA, ddf, client=client))
    same = files.equals(threads) and frames.equals(threads) and parted.equals(threads)
    print(f"dask screen (2 process workers): CSV files {files_wall:.3f} s wall, mapping of frames"
          f" {frames_wall:.3f} s wall, dask DataFrame by symbol {parted_wall:.3f} s wall; same table as the"
          f" thread pool: {same}")


def main():
    parser = argparse.ArgumentParser(description="Python package benchmark")
    parser.add_argument("--build", default="build")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="small sizes, one repetition: a smoke run")
    parser.add_argument("--no-dask", action="store_true")
    args = parser.parse_args()
    package = str((pathlib.Path(args.build) / "python").resolve())
    sys.path.insert(0, package)
    # Dask's worker processes import the package too.
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [package, os.environ.get("PYTHONPATH")]))
    import abacor

    timer = str(pathlib.Path(args.build) / "bench" / "abacor_bulk_timer")
    if not os.path.exists(timer):
        sys.exit(f"{timer} is not built (cmake --build {args.build} --target abacor_bulk_timer)")
    quick = args.quick
    reps = 1 if quick else args.reps
    print(f"machine: {os.cpu_count()} processors, load {os.getloadavg()[0]:.1f}; pandas {pd.__version__};"
          f" abacor {abacor.__version__}")
    bench_read_csv(abacor, 3 if quick else 200, 2500, reps)
    bench_run(abacor, timer, 2500, 1 if quick else 3 * reps, 1 if quick else 200)
    bench_run(abacor, timer, 20_000 if quick else 1_000_000, reps, 1)
    bench_dates(abacor, 2500, "B", reps, 1 if quick else 100)
    bench_dates(abacor, 20_000 if quick else 1_000_000, "min", reps, 1)
    bench_grouped(abacor, 5 if quick else 500, 2500, reps)
    bench_stream(abacor, 2500, 20 if quick else 2000)
    bench_screen(abacor, 10 if quick else 1000, 2500, reps, not args.no_dask)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
