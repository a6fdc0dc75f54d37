#pragma once
// Many backtests at once: a grid of parameter values, over one instrument or
// many, on a pool of threads; optionally each split into an in-sample and an
// out-of-sample part, so that a grid point chosen for its past shows how it
// did on bars it was not chosen on.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backtester.h"

namespace abacor_backtest {

// A parameter and the values it takes.
struct ParamAxis {
  std::string name;
  std::vector<float> values;
};

// The most grid points one sweep runs.
constexpr size_t kMaxGridPoints = 100000;

// axis := name "=" number | name "=" start ":" stop ":" step  (start, start + step ... up to stop)
bool ParseParamAxis(const std::string& text, ParamAxis* out, std::string* error);

struct SweepSpec {
  std::string formula;
  std::vector<ParamAxis> axes;  // every parameter; an axis of one value is fixed
  Options options;
  double split = 0;  // in (0, 1): the fraction of each instrument's bars in-sample; 0: none
  int32_t threads = 1;
};

// One backtest of a grid point on one instrument.
struct SweepCell {
  std::string error;  // empty when it ran
  Statistics whole{};
  Statistics inSample{}, outSample{};  // with a split
};

struct SweepPoint {
  std::vector<float> values;     // one per axis
  std::vector<SweepCell> cells;  // one per instrument
};

struct SweepResult {
  std::vector<std::string> lookAhead;
  bool walkForward = false;
  std::vector<SweepPoint> points;  // the grid, the last axis varying fastest
};

// Runs every grid point on every instrument. A compile error fills
// compileError (code nonzero); a problem of the grid or the formula fills
// error; an instrument that fails fills only its cells' error.
bool RunSweep(const SweepSpec& spec, std::vector<BarSet>& instruments, SweepResult* out,
              abacor_host::CompileError* compileError, std::string* error);

// The mean and the median of a statistic over the cells that ran (NaN values left out).
struct Summary {
  Statistics mean{}, median{};
  int32_t count = 0;  // cells that ran
};
Summary Summarise(const std::vector<const Statistics*>& cells);

// Runs work(worker, i) for i in [0, count) on `threads` threads, each worker
// taking the next index as it finishes one.
void ParallelFor(size_t count, int32_t threads, const std::function<void(int32_t, size_t)>& work);

}  // namespace abacor_backtest
