/*
 * Runs a formula's backtest for every combination of parameter values on every instrument, spread
 * over worker threads. ParseParamAxis turns one name=value or name=start:stop:step text into an
 * axis. RunSweep checks the grid size, prepares one Backtester to report compile errors and unused
 * parameters, builds the grid, then gives each worker its own prepared Backtester and hands out
 * (point, instrument) tasks through ParallelFor. Each task writes only its own SweepCell,
 * optionally with in-sample and out-of-sample statistics beside the whole run. Summarise reduces
 * chosen cells to a mean and median per statistic.
 */
#include "sweep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace abacor_backtest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps empty pieces: "a::b" gives a, an empty piece, and b; an empty text gives one empty piece,
// which then fails to parse as a number.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Values are stored as float, so a parsed number must fit one; NaN fails the comparison.
bool Fits(double v) { return std::fabs(v) <= std::numeric_limits<float>::max(); }

// The split point: bars [0, at) are in-sample.
int32_t SplitAt(int32_t count, double split) { return static_cast<int32_t>(std::floor(count * split)); }

// Axes of one value were set when the tester was prepared, so only varying axes are set per cell.
// Signals are computed once over all bars, and the split runs evaluate slices of the same signals.
// Example: 1,000 bars with split 0.7 puts bars 0 to 699 in-sample and 700 to 999 out-of-sample; 3
// bars with split 0.5 give at = 1 and an error, though whole is already filled.
void RunCell(Backtester& tester, const SweepSpec& spec, const SweepPoint& point, BarSet& bars, SweepCell* cell) {
  std::string error;
  if (!bars.Problem().empty()) {
    cell->error = bars.Problem();
    return;
  }
  for (size_t a = 0; a < spec.axes.size(); ++a) {
    if (spec.axes[a].values.size() > 1 && !tester.SetParam(spec.axes[a].name, point.values[a], &error)) {
      cell->error = error;
      return;
    }
  }
  SignalSet set;
  if (!tester.Signals(bars, &set, &error)) {
    cell->error = error;
    return;
  }
  const int32_t n = bars.Count();
  cell->whole = Evaluate(bars, set.signals, spec.options, 0, n - 1).stats;
  if (spec.split <= 0) return;
  const int32_t at = SplitAt(n, spec.split);
  if (at < 2 || n - at < 2) {
    cell->error = bars.Name() + ": " + std::to_string(n) + " bars are too few to split";
    return;
  }
  cell->inSample = Evaluate(bars, set.signals, spec.options, 0, at - 1).stats;
  cell->outSample = Evaluate(bars, set.signals, spec.options, at, n - 1).stats;
}

// Every combination of the axes' values, the last axis varying fastest.
std::vector<SweepPoint> Grid(const std::vector<ParamAxis>& axes, size_t instruments) {
  size_t total = 1;
  for (const auto& a : axes) total *= a.values.size();
  std::vector<SweepPoint> points(total);
  // Each index is read as a mixed-radix number, last axis lowest: with two axes of 12 values,
  // point 13 takes value 1 of each axis. No axes give one point with no values.
  for (size_t i = 0; i < total; ++i) {
    size_t rest = i;
    points[i].values.resize(axes.size());
    for (size_t a = axes.size(); a-- > 0;) {
      points[i].values[a] = axes[a].values[rest % axes[a].values.size()];
      rest /= axes[a].values.size();
    }
    points[i].cells.resize(instruments);
  }
  return points;
}

}  // namespace

bool ParseParamAxis(const std::string& text, ParamAxis* out, std::string* error) {
  const size_t eq = text.find('=');
  const std::vector<std::string> parts = Split(eq == std::string::npos ? "" : text.substr(eq + 1), ':');
  double v[3] = {0, 0, 1};
  // The name must be nonempty, and there must be one part or three.
  bool ok = eq != std::string::npos && eq > 0 && (parts.size() == 1 || parts.size() == 3);
  for (size_t i = 0; ok && i < parts.size(); ++i) ok = ParseNumber(parts[i], &v[i]) && Fits(v[i]);
  if (!ok) {
    *error = "--param takes name=number or name=start:stop:step, not \"" + text + "\"";
    return false;
  }
  out->name = text.substr(0, eq);
  out->values.clear();
  if (parts.size() == 1) {
    out->values.push_back(static_cast<float>(v[0]));
    return true;
  }
  const double steps = (v[1] - v[0]) / v[2];
  // steps counts whole steps from start to stop and must stay under kMaxGridPoints; a zero,
  // negative or NaN step is refused.
  if (!(v[2] > 0) || v[1] < v[0] || !(steps < static_cast<double>(kMaxGridPoints))) {
    *error = "--param " + text + ": the step must be positive, the stop at least the start, and at most " +
             std::to_string(kMaxGridPoints) + " values";
    return false;
  }
  // The stop is included when a step lands on it (within rounding).
  const size_t count = static_cast<size_t>(std::floor(steps + 1e-9)) + 1;
  // Each value is start + i * step rather than a running sum, so rounding does not build up:
  // 5:60:5 gives 12 values, 5 to 60, and 0:1:0.3 gives 0, 0.3, 0.6 and 0.9.
  for (size_t i = 0; i < count; ++i) out->values.push_back(static_cast<float>(v[0] + static_cast<double>(i) * v[2]));
  return true;
}

void ParallelFor(size_t count, int32_t threads, const std::function<void(int32_t, size_t)>& work) {
  std::atomic<size_t> next{0};
  auto worker = [&](int32_t id) {
    // The atomic counter hands out each index exactly once; a worker stops at the first index past
    // count.
    for (size_t i = next++; i < count; i = next++) work(id, i);
  };
  // Never more threads than indexes. The calling thread runs as worker 0 and the rest get ids 1 to
  // n - 1, so per-worker state indexed by id is touched by one thread only.
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max(threads, 1)), std::max<size_t>(count, 1));
  std::vector<std::thread> pool;
  for (size_t t = 1; t < n; ++t) pool.emplace_back(worker, static_cast<int32_t>(t));
  worker(0);
  for (auto& t : pool) t.join();
}

bool RunSweep(const SweepSpec& spec, std::vector<BarSet>& instruments, SweepResult* out,
              abacor_host::CompileError* compileError, std::string* error) {
  size_t total = 1;
  for (const auto& a : spec.axes) {
    // Checking the product before multiplying keeps total within kMaxGridPoints; an empty axis
    // also stops here.
    if (a.values.empty() || total * a.values.size() > kMaxGridPoints) {
      *error = "the grid has more than " + std::to_string(kMaxGridPoints) + " points";
      return false;
    }
    total *= a.values.size();
  }
  Params params;
  // Each axis's first value prepares the formula; varying axes are overwritten per cell.
  for (const auto& a : spec.axes) params.emplace_back(a.name, a.values.front());
  Backtester first;
  // This tester reports compile and setup errors and checks that each varying parameter is used;
  // it runs no cells.
  if (!first.Prepare(spec.formula, params, spec.options, compileError, error)) return false;
  for (const auto& a : spec.axes) {
    if (a.values.size() > 1 && !first.ParamUsed(a.name)) {
      *error = "--param " + a.name + ": no output of the formula uses this parameter";
      return false;
    }
  }
  out->lookAhead = first.LookAhead();
  out->walkForward = first.WalksForward();
  out->points = Grid(spec.axes, instruments.size());
  const size_t tasks = out->points.size() * instruments.size();
  const int32_t threads = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(std::max(spec.threads, 1)), tasks));
  // One compiled formula per worker: a calculator serves one run at a time.
  std::vector<std::unique_ptr<Backtester>> testers(static_cast<size_t>(threads));
  for (auto& t : testers) {
    t = std::make_unique<Backtester>();
    abacor_host::CompileError ignored;
    std::string unused;
    // The outcome of these Prepare calls is discarded; `first` was already prepared from the same
    // inputs.
    t->Prepare(spec.formula, params, spec.options, &ignored, &unused);
  }
  ParallelFor(tasks, threads, [&](int32_t worker, size_t task) {
    // Task t is point t / instruments and instrument t % instruments; each task writes a distinct
    // cell, so the cells need no locking.
    SweepPoint& point = out->points[task / instruments.size()];
    const size_t k = task % instruments.size();
    RunCell(*testers[static_cast<size_t>(worker)], spec, point, instruments[k], &point.cells[k]);
  });
  return true;
}

Summary Summarise(const std::vector<const Statistics*>& cells) {
  Summary s;
  s.mean.fill(kNaN);
  s.median.fill(kNaN);
  // count is every cell passed in, even one whose values are all NaN.
  s.count = static_cast<int32_t>(cells.size());
  std::vector<double> values;
  for (int32_t k = 0; k < kStatCount; ++k) {
    // Date statistics are bar indexes, so their mean and median stay NaN.
    if (SpecOf(static_cast<Stat>(k)).kind == StatKind::kDate) continue;
    values.clear();
    for (const Statistics* c : cells)
      if (!std::isnan((*c)[k])) values.push_back((*c)[k]);
    if (values.empty()) continue;
    double sum = 0;
    for (double v : values) sum += v;
    s.mean[k] = sum / static_cast<double>(values.size());
    std::sort(values.begin(), values.end());
    const size_t m = values.size() / 2;
    // An even count averages the middle two: {1, 3, 4, 10} gives 3.5.
    s.median[k] = values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
  }
  return s;
}

}  // namespace abacor_backtest
