#pragma once
// A backtest of one signal formula: compiled once, then run over the bars of
// any instrument. A formula that looks at later bars is run walk-forward,
// each bar's signal as it stood when that bar was the newest, and its
// hindsight result is kept beside.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "csv_provider.h"
#include "formula_runner.h"
#include "options.h"
#include "signals.h"
#include "simulator.h"
#include "statistics.h"

namespace abacor_backtest {

using Params = std::vector<std::pair<std::string, float>>;

// One instrument's bars, for the formula (a provider) and for the simulation
// (price columns).
class BarSet {
 public:
  // Reads a CSV file as `abacor run` does; the name is the file's stem.
  bool Load(const std::string& path, std::string* error);
  // Takes bars read elsewhere; false with a message for prices a backtest cannot trade.
  bool Set(const std::string& name, std::vector<abacor_host::Bar> bars, std::string* error);

  const std::string& Name() const { return name_; }
  // Why the last Load or Set failed; empty when the bars are usable.
  const std::string& Problem() const { return problem_; }
  int32_t Count() const { return static_cast<int32_t>(time_.size()); }
  abacor_host::CsvBarProvider& Provider() { return provider_; }
  const abacor_host::CsvBarProvider& Provider() const { return provider_; }
  PriceColumns Prices() const;
  int64_t Time(int32_t bar) const { return time_[static_cast<size_t>(bar)]; }

 private:
  bool Adopt(std::string* error);

  std::string name_;
  std::string problem_;
  abacor_host::CsvBarProvider provider_;
  std::vector<int64_t> time_;
};

// What a run gives: the trades and equity, and their statistics.
struct Outcome {
  SimulatedRun run;
  Statistics stats{};
};

// The signals of one instrument: walk-forward ones, and the hindsight ones
// beside them, when the formula is walked forward.
struct SignalSet {
  Signals signals;
  bool hasHindsight = false;
  Signals hindsight;
};

struct Report {
  std::vector<std::string> lookAhead;  // functions of the formula that look at later bars
  bool walkForward = false;            // `result` was walked forward
  Outcome result;
  bool hasHindsight = false;
  Outcome hindsight;  // the whole history at once, as a chart in hindsight shows it
};

// A simulation and its statistics over bars [first, last].
Outcome Evaluate(const BarSet& bars, const Signals& signals, const Options& options, int32_t first, int32_t last);

class Backtester {
 public:
  // Compiles the formula and finds its signal outputs. A compile error fills
  // compileError (code nonzero); other failures fill error.
  bool Prepare(const std::string& formula, const Params& params, const Options& options,
               abacor_host::CompileError* compileError, std::string* error);
  // Changes a parameter the formula was compiled with; false with a message
  // when the formula has no such parameter.
  bool SetParam(const std::string& name, float value, std::string* error);
  // Whether a parameter feeds any output.
  bool ParamUsed(const std::string& name) const;

  bool Signals(BarSet& bars, SignalSet* out, std::string* error);
  bool Run(BarSet& bars, int32_t first, int32_t last, Report* out, std::string* error);
  // Trades the signals of the formula as calculated and published over the
  // whole of `bars`, reading them a block at a time just before they trade.
  bool TradeCalculated(const BarSet& bars, int32_t first, int32_t last, Outcome* out);

  const std::vector<std::string>& LookAhead() const { return lookAhead_; }
  bool WalksForward() const { return walkForward_; }
  const Options& Settings() const { return options_; }
  abacor_host::FormulaRunner& Runner() { return *runner_; }

 private:
  int32_t ParamIndex(const std::string& name) const;

  std::unique_ptr<abacor_host::FormulaRunner> runner_;
  Options options_;
  SignalOutputs outputs_;
  std::vector<std::string> lookAhead_;
  bool walkForward_ = false;
};

}  // namespace abacor_backtest
