/*
 * Runs the backtest of one compiled formula over one instrument's bars. BarSet loads or takes bars
 * into a CsvBarProvider, refuses any bar with untradable prices and caches the bar times that
 * PriceColumns points into. Backtester::Prepare compiles the formula, finds its signal outputs,
 * collects look-ahead functions and decides whether to walk forward. Signals, Run and
 * TradeCalculated use the runner Prepare creates, so Prepare must come first. Run then either
 * evaluates walk-forward and hindsight signal sets separately or calculates the formula once and
 * trades it through Stream, which advances the Simulator one block at a time and feeds the equity
 * into an EquityWalk for the statistics.
 */
#include "backtester.h"

#include <algorithm>
#include <cmath>

#include <abacor/abacor.h>

#include "look_ahead.h"
#include "text_encoding.h"

namespace abacor_backtest {
namespace {

// Splits on '/' only, e.g. "data/abc.csv" gives "abc" and "a.b.csv" gives "a.b"; a leading dot, as
// in ".csv", is kept as the name.
std::string StemOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Prices a trade can happen at: positive, with the open and close within the low and the high.
bool Tradable(const abacor_host::Bar& b) {
  const double v[] = {b.open, b.high, b.low, b.close};
  for (double x : v)
    if (!std::isfinite(x) || !(x > 0)) return false;
  // Open and close must lie in [low, high], which also makes low <= high.
  return b.low <= b.open && b.low <= b.close && b.open <= b.high && b.close <= b.high;
}

std::string Lower(std::string s) {
  // ASCII letters only; bytes of multi-byte text are left as they are.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

bool BarSet::Load(const std::string& path, std::string* error) {
  // The name comes from the path even when loading fails, so the failure message names the file.
  name_ = StemOf(path);
  problem_.clear();
  // Adopt runs only when the provider loaded; either failure leaves its reason in problem_ for
  // Problem().
  if (provider_.Load(path, &problem_) && Adopt(&problem_)) return true;
  *error = problem_;
  return false;
}

bool BarSet::Set(const std::string& name, std::vector<abacor_host::Bar> bars, std::string* error) {
  name_ = name;
  problem_.clear();
  // An empty list is refused before the provider is touched, so the provider and the times keep
  // the previous bars.
  if (bars.empty()) problem_ = name + ": no bars";
  if (problem_.empty()) provider_.SetBars(std::move(bars));
  if (problem_.empty() && Adopt(&problem_)) return true;
  *error = problem_;
  return false;
}

// Copies every bar's time into time_; the first untradable bar stops the walk, clears time_ so
// Count() reports 0, and names that bar's index and time in the error.
bool BarSet::Adopt(std::string* error) {
  const auto& bars = provider_.Bars();
  const size_t n = bars.size();
  // Sized first so each time can be written in place as its bar passes the check.
  time_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const abacor_host::Bar& b = bars[i];
    if (!Tradable(b)) {
      time_.clear();
      *error = name_ + ": bar " + std::to_string(i) + " (" + abacor_host::FormatDateTime(b.time, false) +
               ") has prices no trade can happen at: they must be positive, with the open and the close " +
               "between the low and the high";
      return false;
    }
    time_[i] = b.time;
  }
  return true;
}

// The prices are the provider's own columns of the fields open (2), high (1), low (3) and close (4).
PriceColumns BarSet::Prices() const {
  // The time pointer is time_'s storage, so the columns are only valid until the next Load or Set
  // changes it.
  return PriceColumns{provider_.FieldColumn(2),
                      provider_.FieldColumn(1),
                      provider_.FieldColumn(3),
                      provider_.FieldColumn(4),
                      time_.data(),
                      Count()};
}

namespace {

// Bars are simulated, and their statistics taken, a block at a time while they are in cache.
constexpr int32_t kBlock = 8192;

// ready(from, to) puts the signals of bars [from, to] in place just before they are simulated.
template <class Ready>
bool Stream(const BarSet& bars, const Signals& signals, const Options& options, int32_t first, int32_t last,
            const Ready& ready, Outcome* out) {
  const PriceColumns prices = bars.Prices();
  Simulator simulator(prices, signals, options, first, last);
  const SimulatedRun& run = simulator.Run();
  EquityWalk walk;
  // Blocks start at run.first, e.g. run.first 0 and run.last 20000 give [0, 8191], [8192, 16383]
  // and [16384, 20000].
  for (int32_t from = run.first; from <= run.last; from += kBlock) {
    const int32_t to = std::min(from + kBlock - 1, run.last);
    // A failed ready stops the stream before that block is traded and leaves *out untouched.
    if (!ready(from, to)) return false;
    simulator.RunTo(to);
    // Equity is stored from run.first onward, so the block starts at from - run.first; RunTo has
    // just produced it.
    walk.Add(run.equity.data() + (from - run.first), to - from + 1);
  }
  // Finish is called once all blocks have been traded, and the statistics are taken from the
  // finished run.
  out->run = simulator.Finish();
  out->stats = StatisticsOf(out->run, prices, walk);
  return true;
}

}  // namespace

Outcome Evaluate(const BarSet& bars, const Signals& signals, const Options& options, int32_t first, int32_t last) {
  Outcome out;
  // The signals are already complete, so the callback always agrees and Stream cannot fail here.
  Stream(
      bars, signals, options, first, last, [](int32_t, int32_t) { return true; }, &out);
  return out;
}

bool Backtester::Prepare(const std::string& formula, const Params& params, const Options& options,
                         abacor_host::CompileError* compileError, std::string* error) {
  // Each Prepare makes a new runner, dropping any earlier compile and every value SetParam set on
  // it.
  runner_ = std::make_unique<abacor_host::FormulaRunner>();
  options_ = options;
  if (!runner_->Compile(formula, params, compileError)) {
    // A failed compile with code 0 carries no message, so one is written to error; callers choose
    // between the two by the code.
    if (compileError->code == 0) *error = "the formula cannot be compiled";
    return false;
  }
  if (!FindSignalOutputs(*runner_, options_, &outputs_, error)) return false;
  lookAhead_ = LookAheadFunctions(formula);
  bool forward = false, whole = false;
  runner_->Parser()->GetExtendForward(&forward);
  runner_->Parser()->GetRecalcAll(&whole);
  // The formula is walked forward when asked, when the parser reports extending forward or
  // recalculating whole, or when any look-ahead function was found in its text.
  walkForward_ = options_.walkForward || forward || whole || !lookAhead_.empty();
  return true;
}

// Matches name case-insensitively against the parser's parameter names, converted from GBK to
// UTF-8; -1 when there is no runner, the count cannot be read, or no name matches.
int32_t Backtester::ParamIndex(const std::string& name) const {
  int32_t count = 0;
  if (!runner_ || !runner_->Parser()->GetParamCount(&count)) return -1;
  const std::string wanted = Lower(name);
  for (int32_t i = 0; i < count; ++i) {
    char buf[64] = {};
    runner_->Parser()->GetParamName(i, buf, sizeof buf);
    if (Lower(abacor_host::GbkToUtf8(buf)) == wanted) return i;
  }
  return -1;
}

bool Backtester::ParamUsed(const std::string& name) const {
  const int32_t i = ParamIndex(name);
  // A parameter counts as used when the parser lists at least one output for it.
  return i >= 0 && !runner_->Parser()->GetParamOutputs(i).empty();
}

bool Backtester::SetParam(const std::string& name, float value, std::string* error) {
  const int32_t i = ParamIndex(name);
  // An unknown name and a value the parser refuses get the same message.
  if (i < 0 || !runner_->Parser()->SetParamValue(i, value)) {
    *error = "the formula has no parameter " + name;
    return false;
  }
  return true;
}

bool Backtester::Signals(BarSet& bars, SignalSet* out, std::string* error) {
  abacor_host::FormulaRunner* runner = runner_.get();
  IIndexDataProvider* provider = &bars.Provider();
  out->hasHindsight = walkForward_;
  // && short-circuits, so hindsight is not calculated when the walk-forward signals fail. Without
  // walking forward, the whole-history signals are the result itself and hindsight stays empty.
  const bool ok = walkForward_ ? WalkForwardSignals(runner, provider, outputs_, &out->signals) &&
                                     HindsightSignals(runner, provider, outputs_, &out->hindsight)
                               : HindsightSignals(runner, provider, outputs_, &out->signals);
  if (!ok) *error = bars.Name() + ": the calculation failed";
  return ok;
}

bool Backtester::Run(BarSet& bars, int32_t first, int32_t last, Report* out, std::string* error) {
  out->lookAhead = lookAhead_;
  out->walkForward = walkForward_;
  out->hasHindsight = walkForward_;
  // Walk forward: both signal sets are made first, then each is evaluated over the same range with
  // the same options.
  if (walkForward_) {
    SignalSet set;
    if (!Signals(bars, &set, error)) return false;
    out->result = Evaluate(bars, set.signals, options_, first, last);
    out->hindsight = Evaluate(bars, set.hindsight, options_, first, last);
    return true;
  }
  const int32_t n = bars.Count();
  // The formula is calculated over every bar regardless of first and last; only the trading is
  // confined to [first, last]. Without bars the run fails.
  if (n > 0 && runner_->Calculate(&bars.Provider(), 0, n - 1) && TradeCalculated(bars, first, last, &out->result))
    return true;
  *error = bars.Name() + ": the calculation failed";
  return false;
}

// Expects the runner's calculator to hold a finished calculation over bars; Run does this just
// before.
bool Backtester::TradeCalculated(const BarSet& bars, int32_t first, int32_t last, Outcome* out) {
  IIndexCalculator* calc = runner_->Calculator();
  abacor_backtest::Signals signals;
  // Signal storage is sized for every bar, while the reading callback fills it one block at a time
  // as Stream asks for [from, to]; a failed read ends the run with false.
  PrepareSignals(bars.Count(), outputs_, &signals);
  const auto read = [&](int32_t from, int32_t to) { return ReadSignals(calc, from, to, outputs_, &signals); };
  return Stream(bars, signals, options_, first, last, read, out);
}

}  // namespace abacor_backtest
