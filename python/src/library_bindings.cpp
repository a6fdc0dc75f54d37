// What the package takes from the reference host: its CSV reader, the
// standard indicators, and the names of the columns of bars.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "bars_arg.h"
#include "bindings.h"
#include "csv_provider.h"
#include "indicators.h"

namespace abacor_py {
namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

// A CSV file as the command line reads it: (values: columns x bars, column
// names, wall-clock stamps in nanoseconds); ValueError names the file and line.
py::tuple ReadCsv(const std::string& path) {
  abacor_host::CsvBarProvider provider;
  std::string error;
  bool ok = false;
  {
    py::gil_scoped_release release;
    ok = provider.Load(path, &error);
  }
  if (!ok) throw py::value_error(error);
  const auto& bars = provider.Bars();
  const size_t n = bars.size();
  const bool hasAmount = !bars.empty() && bars[0].hasAmount;
  std::vector<std::string> names;
  for (int32_t c = 0; c < (hasAmount ? kColumnCount : kAmount); ++c) names.push_back(kColumnFields[c].name);
  py::array_t<double> values = NewMatrix(names.size(), n);
  py::array_t<int64_t> stamps(static_cast<py::ssize_t>(n));
  double* v = values.mutable_data();
  int64_t* st = stamps.mutable_data();
  {
    py::gil_scoped_release release;
    for (size_t i = 0; i < n; ++i) {
      const abacor_host::Bar& b = bars[i];
      const double row[kColumnCount] = {b.open, b.high, b.low, b.close, b.volume, b.amount};
      for (size_t c = 0; c < names.size(); ++c) v[c * n + i] = row[c];
      st[i] = b.wallClock * kNanosPerSecond;
    }
  }
  return py::make_tuple(values, names, stamps);
}

}  // namespace

void BindLibrary(py::module_& m) {
  m.def("read_csv", &ReadCsv, py::arg("path"));
  m.def("indicators_json", []() { return abacor_host::IndicatorsJson().dump(); });
  std::vector<std::string> columns;
  for (const ColumnField& c : kColumnFields) columns.push_back(c.name);
  m.attr("COLUMNS") = columns;
  py::dict problems;
  problems["out_of_order"] = static_cast<int32_t>(BarProblem::kOutOfOrder);
  problems["repeated"] = static_cast<int32_t>(BarProblem::kRepeated);
  problems["too_old"] = static_cast<int32_t>(BarProblem::kTooOld);
  problems["needs_dates"] = static_cast<int32_t>(BarProblem::kNeedsDates);
  problems["calculation_failed"] = static_cast<int32_t>(BarProblem::kCalculationFailed);
  m.attr("PROBLEMS") = problems;
  m.attr("__version__") = ABACOR_VERSION;
}

}  // namespace abacor_py
