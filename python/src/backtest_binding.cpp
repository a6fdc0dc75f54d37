// abacor._abacor's backtest functions: the backtester of `abacor backtest`
// over bars handed over from Python, so both give the same numbers.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "backtester.h"
#include "bars_arg.h"
#include "bindings.h"
#include "column_provider.h"
#include "local_time.h"
#include "sweep.h"

namespace py = pybind11;

namespace abacor_py {
namespace {

using namespace abacor_backtest;

// Bars as the package hands them over (see bars_arg.h), checked, copied into
// the reference host's bars.
struct PyBars {
  // One element per input row, in input order.
  std::vector<abacor_host::Bar> bars;
  BarProblem problem;  // of the dates
  // Empty when the bars can be used.
  std::string error;   // what else makes the bars unusable
};

// Checks run in order and each stops the work. Date problems come first and are returned without
// an error string. Then a missing date column is checked, then the open, high, low and close
// columns. Volume and amount are optional.
PyBars Convert(const py::handle& view) {
  const HeldBars held = TakeBars(view);
  const BarColumns& c = held.columns;
  PyBars out;
  out.problem = CheckDates(c);
  if (out.problem.kind != BarProblem::kNone) return out;
  if (!c.stamps) {
    out.error = "a backtest needs the bars' dates";
    return out;
  }
  for (int32_t k : {kOpen, kHigh, kLow, kClose})
    if (!c.cells[k]) out.error = std::string("a backtest needs the column ") + kColumnFields[k].name;
  if (!out.error.empty()) return out;
  const size_t n = static_cast<size_t>(c.count);
  out.bars.resize(n);
  abacor_host::LocalClock clock;
  for (size_t i = 0; i < n; ++i) {
    abacor_host::Bar& b = out.bars[i];
    b.open = c.cells[kOpen][i];
    b.high = c.cells[kHigh][i];
    b.low = c.cells[kLow][i];
    b.close = c.cells[kClose][i];
    // A missing volume column gives 0 for every bar. A missing amount column is recorded through
    // hasAmount, with amount set to 0.
    b.volume = c.cells[kVolume] ? c.cells[kVolume][i] : 0.0;
    b.hasAmount = c.cells[kAmount] != nullptr;
    b.amount = b.hasAmount ? c.cells[kAmount][i] : 0.0;
    if (!StampToEpoch(c.stamps[i], c.local, &clock, &b.time)) {
      // The row is 0-based. The bars filled so far stay in the result, but the caller stops on the
      // error.
      out.error = "row " + std::to_string(i) + " has a date outside the years 1900 to 9999";
      return out;
    }
  }
  return out;
}

// Options are applied in the order given. An unknown name raises TypeError, and a bad value raises
// ValueError carrying SetOption's message.
Options TakeOptions(const std::vector<std::pair<std::string, std::string>>& given) {
  Options options;
  for (const auto& kv : given) {
    const OptionSpec* spec = FindOption(kv.first);
    std::string error;
    if (!spec) throw py::type_error("backtest has no option " + kv.first);
    // The name passed to SetOption for messages uses the Python spelling, with dashes turned into
    // underscores; for example "a-b" becomes "a_b".
    std::string shown = spec->name;
    for (char& c : shown)
      if (c == '-') c = '_';
    if (!SetOption(&options, *spec, kv.second, shown, &error)) throw py::value_error(error);
  }
  return options;
}

// Copies v into a new 1-D float64 array of the same length.
template <class Vector>
py::array_t<double> Doubles(const Vector& v) {
  py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), out.mutable_data());
  return out;
}

py::array_t<double> StatArray(const Statistics& s) { return Doubles(std::vector<double>(s.begin(), s.end())); }

// One run: its statistics, its trades and its equity, as arrays.
py::dict RunDict(const Outcome& o, const BarSet& bars) {
  const SimulatedRun& run = o.run;
  const size_t n = run.trades.size();
  std::vector<double> num[8];
  py::list reasons;
  for (auto& v : num) v.reserve(n);
  for (const Trade& t : run.trades) {
    const double row[8] = {double(t.entryBar), t.entryPrice, double(t.exitBar), t.exitPrice,
                           t.shares,           t.costs,      t.profit,          t.ret};
    for (int c = 0; c < 8; ++c) num[c].push_back(row[c]);
    reasons.append(ExitReasonName(t.reason));
  }
  std::vector<double> held(n);
  for (size_t i = 0; i < n; ++i) held[i] = run.trades[i].barsHeld;
  const Holdings h = HoldingsOf(run, bars.Prices());
  py::dict d;
  d["first"] = run.first;
  d["last"] = run.last;
  d["stats"] = StatArray(o.stats);
  d["trades"] = py::dict(py::arg("entry_bar") = Doubles(num[0]), py::arg("entry_price") = Doubles(num[1]),
                         py::arg("exit_bar") = Doubles(num[2]), py::arg("exit_price") = Doubles(num[3]),
                         py::arg("shares") = Doubles(num[4]), py::arg("costs") = Doubles(num[5]),
                         py::arg("profit") = Doubles(num[6]), py::arg("return") = Doubles(num[7]),
                         py::arg("bars_held") = Doubles(held), py::arg("exit_reason") = reasons);
  // One array of rows equity, cash, shares, drawdown, for a DataFrame that reads it in place.
  const size_t count = run.equity.size();
  // A C-contiguous 4 by count array, so row r starts at r * count. With count 100, cash begins at
  // element 100 and drawdown at element 300.
  py::array_t<double> equity(std::vector<py::ssize_t>{4, static_cast<py::ssize_t>(count)});
  double* rows = equity.mutable_data();
  std::copy(run.equity.begin(), run.equity.end(), rows);
  std::copy(h.cash.begin(), h.cash.end(), rows + count);
  std::copy(h.shares.begin(), h.shares.end(), rows + 2 * count);
  std::copy(h.drawdown.begin(), h.drawdown.end(), rows + 3 * count);
  d["equity"] = equity;
  return d;
}

// The result, or {"problem": (kind, row)} for dates the package words itself.
py::dict Backtest(const std::string& text, const Params& params, const py::handle& view,
                  const std::vector<std::pair<std::string, std::string>>& given) {
  PyBars taken = Convert(view);
  py::dict d;
  if (taken.problem.kind != BarProblem::kNone) {
    d["problem"] = ProblemTuple(taken.problem);
    return d;
  }
  if (!taken.error.empty()) throw py::value_error(taken.error);
  const Options options = TakeOptions(given);
  BarSet bars;
  Backtester tester;
  Report report;
  std::string error;
  abacor_host::CompileError compileError;
  bool ok = false;
  {
    // The GIL is released for the C++ work. No Python objects are touched inside this block.
    py::gil_scoped_release release;
    // The && chain stops at the first failing step, so a failed Set skips Prepare and Run.
    ok = bars.Set("the bars", std::move(taken.bars), &error) &&
         tester.Prepare(text, params, options, &compileError, &error) &&
         tester.Run(bars, 0, bars.Count() - 1, &report, &error);
  }
  // A compile error, shown by a nonzero code, takes precedence over the plain error text.
  if (!ok) throw py::value_error(compileError.code != 0 ? compileError.message : error);
  d["problem"] = py::none();
  d["look_ahead"] = report.lookAhead;
  d["walk_forward"] = report.walkForward;
  d["result"] = RunDict(report.result, bars);
  // None when the report has no hindsight run.
  d["hindsight"] = report.hasHindsight ? py::object(RunDict(report.hindsight, bars)) : py::object(py::none());
  return d;
}

// Many instruments on a pool of threads: a row of statistics per instrument
// (NaN for one that failed), the failures' messages (None for success) and the
// problems of their dates (None, or (kind, row): "dates" in the messages).
py::tuple Screen(const std::string& text, const Params& params, const py::list& views,
                 const std::vector<std::string>& names, const std::vector<std::pair<std::string, std::string>>& given,
                 int workers) {
  // A mismatch is rejected before any bars are converted.
  if (names.size() != views.size()) throw py::value_error("one name per instrument");
  const Options options = TakeOptions(given);
  std::vector<BarSet> instruments(views.size());
  std::vector<std::string> problems(views.size());
  py::list dates;  // per instrument: None, or the (kind, row) of its dates' problem
  for (size_t i = 0; i < views.size(); ++i) {
    PyBars taken = Convert(views[i]);
    dates.append(ProblemTuple(taken.problem));
    // A date problem is reported only as "dates", with the detail left in the dates list. Other
    // conversion errors are prefixed with the instrument's name.
    problems[i] = taken.problem.kind != BarProblem::kNone ? "dates" : taken.error;
    if (!problems[i].empty() && taken.problem.kind == BarProblem::kNone) problems[i] = names[i] + ": " + problems[i];
    std::string error;
    // Set runs only for instruments that are still clean. Its error is stored as Set returned it.
    if (problems[i].empty() && !instruments[i].Set(names[i], std::move(taken.bars), &error)) problems[i] = error;
  }
  SweepSpec spec;
  spec.formula = text;
  // Each parameter becomes an axis with a single value, so the sweep has exactly one point. Its
  // cells are indexed by instrument.
  for (const auto& p : params) spec.axes.push_back(ParamAxis{p.first, {p.second}});
  spec.options = options;
  // Fewer than one worker is raised to one.
  spec.threads = std::max(workers, 1);
  SweepResult result;
  abacor_host::CompileError compileError;
  std::string error;
  bool ok = false;
  {
    py::gil_scoped_release release;
    // With no instruments the sweep is skipped, and result.points stays empty.
    ok = instruments.empty() || RunSweep(spec, instruments, &result, &compileError, &error);
  }
  if (!ok) throw py::value_error(compileError.code != 0 ? compileError.message : error);
  py::array_t<double> table(std::vector<py::ssize_t>{static_cast<py::ssize_t>(views.size()), kStatCount});
  double* data = table.mutable_data();
  py::list errors;
  for (size_t i = 0; i < views.size(); ++i) {
    // The cell is null when the sweep produced no points.
    const SweepCell* cell = result.points.empty() ? nullptr : &result.points.front().cells[i];
    // The instrument's own problem comes first, then the cell's error. An empty string means
    // success.
    std::string why = !problems[i].empty() ? problems[i] : cell ? cell->error : "";
    for (int32_t k = 0; k < kStatCount; ++k)
      data[i * kStatCount + k] = why.empty() ? cell->whole[static_cast<size_t>(k)] : std::nan("");
    errors.append(why.empty() ? py::object(py::none()) : py::object(py::str(why)));
  }
  return py::make_tuple(table, errors, dates);
}

// (key, label, kind) of every statistic, in the order of the arrays.
py::list StatSpecs() {
  // Indexed by the numeric value of StatSpec's kind, so the order of this table must follow that
  // enum.
  static const char* const kKinds[] = {"date", "count", "money", "fraction", "ratio", "days"};
  py::list out;
  for (int32_t k = 0; k < kStatCount; ++k) {
    const StatSpec& s = SpecOf(static_cast<Stat>(k));
    out.append(py::make_tuple(s.key, s.label, kKinds[static_cast<int32_t>(s.kind)]));
  }
  return out;
}

// (python name, kind, help) of every option.
py::list OptionList() {
  // Indexed by OptionSpec's kind in the same way as in StatSpecs.
  static const char* const kKinds[] = {"name", "number", "whole", "choice", "flag"};
  py::list out;
  for (int32_t i = 0; i < OptionSpecCount(); ++i) {
    const OptionSpec& s = OptionSpecs()[i];
    std::string name = s.name;
    // The same dash-to-underscore rewrite as TakeOptions, so the names listed here are the ones
    // backtest accepts.
    for (char& c : name)
      if (c == '-') c = '_';
    out.append(py::make_tuple(name, kKinds[static_cast<int32_t>(s.kind)], s.help));
  }
  return out;
}

}  // namespace

// Registers the four functions on the module. The py::arg names are the keyword names callers use
// from Python.
void BindBacktest(py::module_& m) {
  m.def("backtest", &Backtest, py::arg("text"), py::arg("params"), py::arg("bars"), py::arg("options"));
  m.def("backtest_screen", &Screen, py::arg("text"), py::arg("params"), py::arg("instruments"), py::arg("names"),
        py::arg("options"), py::arg("workers"));
  m.def("backtest_stats", &StatSpecs);
  m.def("backtest_options", &OptionList);
}

}  // namespace abacor_py
