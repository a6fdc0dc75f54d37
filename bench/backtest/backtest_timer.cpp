// The backtester's costs on seeded random-walk bars (a plain timer, run by hand):
//   - a golden-cross backtest over 1,000,000 bars against the formula's own
//     calculation (compile once, calculate and publish), the difference per bar;
//   - a 12 x 12 parameter grid over 5,000 bars, and a market of 1,000 symbols x
//     2,500 bars, with 1 and 2 threads (process CPU and wall time);
//   - walk-forward per bar against a tick (the newest bar recalculated and
//     published) of the same formula.
// Prints a Markdown table; medians of the repetitions.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <abacor/abacor.h>

#include "backtester.h"
#include "sweep.h"

namespace {

using namespace abacor_backtest;

const char kGolden[] = "FAST:=MA(C,50); SLOW:=MA(C,200); BUY:CROSS(FAST,SLOW); SELL:CROSS(SLOW,FAST);";
const char kGrid[] = "FAST:=MA(C,N); SLOW:=MA(C,M); BUY:CROSS(FAST,SLOW); SELL:CROSS(SLOW,FAST);";
const char kTurns[] = "Z:=ZIG(3,10); BUY:Z>REF(Z,1) AND REF(Z,1)<REF(Z,2); SELL:Z<REF(Z,1) AND REF(Z,1)>REF(Z,2);";

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Timing {
  double cpu, wall;
};

// Medians of `reps` runs of fn.
Timing Time(int reps, const std::function<void()>& fn) {
  std::vector<double> cpu, wall;
  for (int i = 0; i < reps; ++i) {
    const double c0 = CpuSeconds(), w0 = WallSeconds();
    fn();
    cpu.push_back(CpuSeconds() - c0);
    wall.push_back(WallSeconds() - w0);
  }
  std::sort(cpu.begin(), cpu.end());
  std::sort(wall.begin(), wall.end());
  return {cpu[cpu.size() / 2], wall[wall.size() / 2]};
}

// Minute bars of a seeded random walk from 20, with gaps at the open; the
// returns trend a little (each carries a third of the one before).
BarSet RandomWalk(int32_t n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 0.0005), gap(0.0, 0.0001);
  std::uniform_real_distribution<double> spread(0.0, 0.0003);
  std::vector<abacor_host::Bar> bars(static_cast<size_t>(n));
  double price = 20, trend = 0;
  for (int32_t i = 0; i < n; ++i) {
    abacor_host::Bar& b = bars[static_cast<size_t>(i)];
    b.time = 946857600 + static_cast<int64_t>(i) * 60;
    b.open = price * std::exp(gap(rng));
    trend = trend / 3 + step(rng);
    price = b.open * std::exp(trend);
    b.close = price;
    b.high = std::max(b.open, b.close) * (1 + spread(rng));
    b.low = std::min(b.open, b.close) * (1 - spread(rng));
    b.volume = 1e6;
  }
  BarSet set;
  std::string error;
  if (!set.Set("walk" + std::to_string(seed), std::move(bars), &error)) std::fprintf(stderr, "%s\n", error.c_str());
  return set;
}

Options Costs() {
  Options o;
  o.lot = 100;
  o.feeBps = 3;
  o.minFee = 5;
  o.minHold = 1;
  return o;
}

std::string Seconds(double s) {
  char buf[32];
  if (s >= 1)
    std::snprintf(buf, sizeof buf, "%.2f s", s);
  else if (s >= 1e-3)
    std::snprintf(buf, sizeof buf, "%.1f ms", s * 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.2f µs", s * 1e6);
  return buf;
}

void Row(const std::string& what, const Timing& t, const std::string& note) {
  std::printf("| %s | %s | %s | %s |\n", what.c_str(), Seconds(t.cpu).c_str(), Seconds(t.wall).c_str(), note.c_str());
}

void GoldenCross(int reps) {
  const int32_t n = 1000000;
  BarSet bars = RandomWalk(n, 7);
  Backtester tester;
  abacor_host::CompileError ce;
  std::string error;
  // All cash in, whole shares, no fee: a million bars of whipsaws would eat any fee's capital.
  tester.Prepare(kGolden, {}, Options(), &ce, &error);
  abacor_host::FormulaRunner& runner = tester.Runner();
  const Timing formula = Time(reps, [&] { runner.Calculate(&bars.Provider(), 0, n - 1); });
  // Beyond the formula: read the published signals, simulate, compute the statistics.
  Outcome outcome;
  const Timing beyond = Time(reps, [&] { tester.TradeCalculated(bars, 0, n - 1, &outcome); });
  SignalOutputs outputs;
  FindSignalOutputs(runner, tester.Settings(), &outputs, &error);
  Signals signals;
  PrepareSignals(n, outputs, &signals);
  const Timing read = Time(reps, [&] { ReadSignals(runner.Calculator(), 0, n - 1, outputs, &signals); });
  const Timing simulate = Time(reps, [&] { Evaluate(bars, signals, tester.Settings(), 0, n - 1); });
  Report report;
  const Timing whole = Time(reps, [&] { tester.Run(bars, 0, n - 1, &report, &error); });
  auto perBar = [n](double s) { return s / n * 1e9; };
  char note[200];
  Row("golden cross, 1,000,000 bars: the formula (calculate, publish)", formula, "");
  std::snprintf(note, sizeof note, "%.2f ns per bar (apart: reading the signals %.2f, trading them %.2f)",
                perBar(beyond.cpu), perBar(read.cpu), perBar(simulate.cpu));
  Row("the backtest beyond the formula (read, simulate, statistics)", beyond, note);
  std::snprintf(note, sizeof note, "%zu trades, total return %.3g, %d entries without cash for a share",
                report.result.run.trades.size(), Get(report.result.stats, Stat::kTotalReturn),
                report.result.run.skippedEntries);
  Row("the whole backtest (Backtester::Run)", whole, note);
}

// Only the trading of signals already read (for a profiler: abacor_backtest_timer 50 trade).
void TradeOnly(int reps) {
  const int32_t n = 1000000;
  BarSet bars = RandomWalk(n, 7);
  Backtester tester;
  abacor_host::CompileError ce;
  std::string error;
  tester.Prepare(kGolden, {}, Options(), &ce, &error);
  SignalSet set;
  tester.Signals(bars, &set, &error);
  const Timing t = Time(reps, [&] { Evaluate(bars, set.signals, tester.Settings(), 0, n - 1); });
  char note[64];
  std::snprintf(note, sizeof note, "%.2f ns per bar", t.cpu / n * 1e9);
  Row("trading the signals of 1,000,000 bars", t, note);
}

void Grid(int reps) {
  std::vector<BarSet> bars;
  bars.push_back(RandomWalk(5000, 11));
  SweepSpec spec;
  spec.formula = kGrid;
  spec.options = Costs();
  std::string error;
  ParseParamAxis("N=5:60:5", &(spec.axes.emplace_back()), &error);
  ParseParamAxis("M=20:130:10", &(spec.axes.emplace_back()), &error);
  for (int32_t threads : {1, 2}) {
    spec.threads = threads;
    SweepResult result;
    abacor_host::CompileError ce;
    const Timing t = Time(reps, [&] { RunSweep(spec, bars, &result, &ce, &error); });
    Row("12 x 12 grid, 5,000 bars, " + std::to_string(threads) + (threads > 1 ? " threads" : " thread"), t,
        std::to_string(result.points.size()) + " backtests");
  }
}

void Market(int reps) {
  std::vector<BarSet> bars;
  for (uint32_t s = 0; s < 1000; ++s) bars.push_back(RandomWalk(2500, 1000 + s));
  SweepSpec spec;
  spec.formula = kGolden;
  spec.options = Costs();
  for (int32_t threads : {1, 2}) {
    spec.threads = threads;
    SweepResult result;
    abacor_host::CompileError ce;
    std::string error;
    const Timing t = Time(reps, [&] { RunSweep(spec, bars, &result, &ce, &error); });
    Row("1,000 symbols x 2,500 bars, " + std::to_string(threads) + (threads > 1 ? " threads" : " thread"), t,
        "one backtest per symbol");
  }
}

// Walk-forward per bar against a tick of the same formula at the last bar.
void WalkForward(const char* name, const char* formula, int32_t n, int reps) {
  BarSet bars = RandomWalk(n, 23);
  Options options = Costs();
  options.walkForward = true;
  Backtester tester;
  abacor_host::CompileError ce;
  std::string error;
  tester.Prepare(formula, {}, options, &ce, &error);
  abacor_host::FormulaRunner& runner = tester.Runner();
  Signals walked;
  SignalOutputs outputs;
  FindSignalOutputs(runner, options, &outputs, &error);
  const Timing walk = Time(reps, [&] { WalkForwardSignals(&runner, &bars.Provider(), outputs, &walked); });
  runner.Calculate(&bars.Provider(), 0, n - 1);
  bool whole = false;
  runner.Parser()->GetRecalcAll(&whole);
  IIndexCalculator* calc = runner.Calculator();
  const int ticks = whole ? 20 : 2000;
  const Timing tick = Time(reps, [&] {
    for (int i = 0; i < ticks; ++i)
      (whole ? calc->Calculate(0, n - 1, true) : calc->Calculate(n - 1, n - 1, true)) && calc->PublishResults();
  });
  char note[160];
  std::snprintf(note, sizeof note, "per bar %s; a tick at bar %d: %s", Seconds(walk.cpu / n).c_str(), n,
                Seconds(tick.cpu / ticks).c_str());
  Row(std::string("walk-forward, ") + name + ", " + std::to_string(n) + " bars", walk, note);
}

}  // namespace

// abacor_backtest_timer [REPS] [golden|grid|market|walk]: every part, or one.
int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string only = argc > 2 ? argv[2] : "";
  auto part = [&](const char* name) { return only.empty() || only == name; };
  std::printf("| backtest | CPU | wall | |\n| --- | --- | --- | --- |\n");
  if (part("golden")) GoldenCross(reps);
  if (only == "trade") TradeOnly(reps);
  if (part("grid")) Grid(reps);
  if (part("market")) Market(std::max(1, reps / 2));
  if (part("walk")) {
    WalkForward("golden cross", kGolden, 20000, reps);
    WalkForward("ZIG turns (whole recalculation)", kTurns, 3000, std::max(1, reps / 2));
  }
  return 0;
}
