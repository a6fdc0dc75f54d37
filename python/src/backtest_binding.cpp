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
#include "column_provider.h"
#include "sweep.h"

namespace py = pybind11;

namespace abacor_py {
namespace {

using namespace abacor_backtest;
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;
using StampArray = py::array_t<int64_t, py::array::c_style | py::array::forcecast>;

// Bars as the package hands them over: (open, high, low, close, volume, amount
// or None, stamps, local), copied into the reference host's bars.
struct PyBars {
  std::vector<abacor_host::Bar> bars;
  std::string problem;  // a stamp no date converts from
};

PyBars TakeBars(const py::tuple& t) {
  if (t.size() != 8) throw py::value_error("bars are (open, high, low, close, volume, amount, stamps, local)");
  const StampArray stamps = t[6].cast<StampArray>();
  const py::ssize_t n = stamps.ndim() == 1 ? stamps.shape(0) : -1;
  if (n < 1 || n > std::numeric_limits<int32_t>::max() / 2) throw py::value_error("no bars, or too many");
  DoubleArray columns[6];
  for (int c = 0; c < 6; ++c) {
    if (t[c].is_none()) continue;
    columns[c] = t[c].cast<DoubleArray>();
    if (columns[c].ndim() != 1 || columns[c].shape(0) != n) throw py::value_error("a column has the wrong length");
  }
  for (int c = 0; c < 5; ++c)
    if (!columns[c]) throw py::value_error("a price or volume column is missing");
  const bool local = t[7].cast<bool>();
  PyBars out;
  out.bars.resize(static_cast<size_t>(n));
  const bool hasAmount = static_cast<bool>(columns[5]);
  const double* c[6] = {};
  for (int k = 0; k < 6; ++k) c[k] = columns[k] ? columns[k].data() : nullptr;
  const int64_t* stamp = stamps.data();
  // Instants need no calendar: the dates are in order (the package checks), so the ends bound them all.
  const bool instants = !local && StampToEpoch(stamp[0], false, &out.bars[0].time) &&
                        StampToEpoch(stamp[n - 1], false, &out.bars[static_cast<size_t>(n - 1)].time);
  for (py::ssize_t i = 0; i < n; ++i) {
    abacor_host::Bar& b = out.bars[static_cast<size_t>(i)];
    b.open = c[0][i];
    b.high = c[1][i];
    b.low = c[2][i];
    b.close = c[3][i];
    b.volume = c[4][i];
    b.amount = hasAmount ? c[5][i] : 0.0;
    b.hasAmount = hasAmount;
    if (instants) {
      b.time = stamp[i] / 1000000000 - (stamp[i] % 1000000000 < 0);  // seconds, rounded down
      continue;
    }
    if (!StampToEpoch(stamp[i], local, &b.time) && out.problem.empty())
      out.problem = "row " + std::to_string(i) + " has a date outside the years 1900 to 9999";
  }
  return out;
}

Options TakeOptions(const std::vector<std::pair<std::string, std::string>>& given) {
  Options options;
  for (const auto& kv : given) {
    const OptionSpec* spec = FindOption(kv.first);
    std::string error;
    if (!spec) throw py::type_error("backtest has no option " + kv.first);
    std::string shown = spec->name;
    for (char& c : shown)
      if (c == '-') c = '_';
    if (!SetOption(&options, *spec, kv.second, shown, &error)) throw py::value_error(error);
  }
  return options;
}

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
  py::array_t<double> equity(std::vector<py::ssize_t>{4, static_cast<py::ssize_t>(count)});
  double* rows = equity.mutable_data();
  std::copy(run.equity.begin(), run.equity.end(), rows);
  std::copy(h.cash.begin(), h.cash.end(), rows + count);
  std::copy(h.shares.begin(), h.shares.end(), rows + 2 * count);
  std::copy(h.drawdown.begin(), h.drawdown.end(), rows + 3 * count);
  d["equity"] = equity;
  return d;
}

py::dict Backtest(const std::string& text, const Params& params, const py::tuple& view,
                  const std::vector<std::pair<std::string, std::string>>& given) {
  PyBars taken = TakeBars(view);
  const Options options = TakeOptions(given);
  BarSet bars;
  Backtester tester;
  Report report;
  std::string error;
  abacor_host::CompileError compileError;
  bool ok = false;
  {
    py::gil_scoped_release release;
    ok = taken.problem.empty() && bars.Set("bars", std::move(taken.bars), &error) &&
         tester.Prepare(text, params, options, &compileError, &error) &&
         tester.Run(bars, 0, bars.Count() - 1, &report, &error);
  }
  if (!taken.problem.empty()) throw py::value_error(taken.problem);
  if (!ok && compileError.code != 0) throw py::value_error(compileError.message);
  if (!ok) throw py::value_error(error);
  py::dict d;
  d["look_ahead"] = report.lookAhead;
  d["walk_forward"] = report.walkForward;
  d["result"] = RunDict(report.result, bars);
  d["hindsight"] = report.hasHindsight ? py::object(RunDict(report.hindsight, bars)) : py::object(py::none());
  return d;
}

// Many instruments on a pool of threads: a row of statistics per instrument
// (NaN for one that failed) and the failures' messages (None for success).
py::tuple Screen(const std::string& text, const Params& params, const py::list& views,
                 const std::vector<std::string>& names, const std::vector<std::pair<std::string, std::string>>& given,
                 int workers) {
  if (names.size() != views.size()) throw py::value_error("one name per instrument");
  const Options options = TakeOptions(given);
  std::vector<BarSet> instruments(views.size());
  std::vector<std::string> problems(views.size());
  for (size_t i = 0; i < views.size(); ++i) {
    PyBars taken = TakeBars(views[i].cast<py::tuple>());
    problems[i] = taken.problem;
    std::string error;
    if (!problems[i].empty()) problems[i] = names[i] + ": " + problems[i];
    if (problems[i].empty() && !instruments[i].Set(names[i], std::move(taken.bars), &error)) problems[i] = error;
  }
  SweepSpec spec;
  spec.formula = text;
  for (const auto& p : params) spec.axes.push_back(ParamAxis{p.first, {p.second}});
  spec.options = options;
  spec.threads = std::max(workers, 1);
  SweepResult result;
  abacor_host::CompileError compileError;
  std::string error;
  bool ok = false;
  {
    py::gil_scoped_release release;
    ok = instruments.empty() || RunSweep(spec, instruments, &result, &compileError, &error);
  }
  if (!ok) throw py::value_error(compileError.code != 0 ? compileError.message : error);
  py::array_t<double> table(std::vector<py::ssize_t>{static_cast<py::ssize_t>(views.size()), kStatCount});
  double* data = table.mutable_data();
  py::list errors;
  for (size_t i = 0; i < views.size(); ++i) {
    const SweepCell* cell = result.points.empty() ? nullptr : &result.points.front().cells[i];
    std::string why = !problems[i].empty() ? problems[i] : cell ? cell->error : "";
    for (int32_t k = 0; k < kStatCount; ++k)
      data[i * kStatCount + k] = why.empty() ? cell->whole[static_cast<size_t>(k)] : std::nan("");
    errors.append(why.empty() ? py::object(py::none()) : py::object(py::str(why)));
  }
  return py::make_tuple(table, errors);
}

// (key, label, kind) of every statistic, in the order of the arrays.
py::list StatSpecs() {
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
  static const char* const kKinds[] = {"name", "number", "whole", "choice", "flag"};
  py::list out;
  for (int32_t i = 0; i < OptionSpecCount(); ++i) {
    const OptionSpec& s = OptionSpecs()[i];
    std::string name = s.name;
    for (char& c : name)
      if (c == '-') c = '_';
    out.append(py::make_tuple(name, kKinds[static_cast<int32_t>(s.kind)], s.help));
  }
  return out;
}

}  // namespace

void RegisterBacktest(py::module_& m) {
  m.def("backtest", &Backtest, py::arg("text"), py::arg("params"), py::arg("bars"), py::arg("options"));
  m.def("backtest_screen", &Screen, py::arg("text"), py::arg("params"), py::arg("instruments"), py::arg("names"),
        py::arg("options"), py::arg("workers"));
  m.def("backtest_stats", &StatSpecs);
  m.def("backtest_options", &OptionList);
}

}  // namespace abacor_py
