// Compiled and Stream: a formula's runs over whole columns, over many
// instruments on a thread pool and as a live stream.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bars_arg.h"
#include "bindings.h"
#include "compiled_formula.h"

namespace abacor_py {
namespace {

// Returns None when the formula compiled, else the tuple (code, line, column, position, message,
// description). Both texts are decoded with "replace", so invalid UTF-8 turns into replacement
// characters instead of raising in Python.
py::object CompileError(const CompiledFormula& f) {
  if (f.Ok()) return py::none();
  const auto& e = f.Error();
  auto text = [](const std::string& utf8) { return py::bytes(utf8).attr("decode")("utf-8", "replace"); };
  return py::make_tuple(e.code, e.line, e.column, e.position, text(e.message),
                        text(abacor_host::DescribeCompileError(f.Text(), e)));
}

// Turns each column index the formula names into its field name from kColumnFields, keeping the
// formula's order.
std::vector<std::string> NamedColumns(const CompiledFormula& f) {
  std::vector<std::string> names;
  for (const int32_t c : f.NamedColumns()) names.push_back(kColumnFields[c].name);
  return names;
}

// Converts every item while the GIL is still held, since TakeBars receives Python objects; the
// callers then keep the result in scope for the whole run.
std::vector<HeldBars> TakeAll(const py::list& instruments) {
  std::vector<HeldBars> held;
  held.reserve(instruments.size());
  for (const auto& item : instruments) held.push_back(TakeBars(item));
  return held;
}

// One ProblemTuple per instrument, in the order the instruments were given.
py::list Problems(const std::vector<BarProblem>& problems) {
  py::list found;
  for (const auto& p : problems) found.append(ProblemTuple(p));
  return found;
}

// Every output over every bar of each instrument, the instruments one after
// the other: (values: outputs x all bars, problems).
py::tuple RunMany(CompiledFormula& f, const py::list& instruments, int workers) {
  const std::vector<HeldBars> held = TakeAll(instruments);
  std::vector<BarColumns> columns;
  std::vector<size_t> offsets;
  // Offsets are running sums of the bar counts. For instruments of 3, 5 and 2 bars the offsets are
  // 0, 3 and 8, and total is 10, so each output row holds every instrument's bars side by side.
  size_t total = 0;
  for (const auto& h : held) {
    columns.push_back(h.columns);
    offsets.push_back(total);
    total += static_cast<size_t>(h.columns.count);
  }
  // The matrix has outputs rows by total columns. Total is also passed as the stride, so output o
  // of instrument i at bar k lands at o*total + offsets[i] + k.
  py::array_t<double> out = NewMatrix(f.OutputNames().size(), total);
  double* data = out.mutable_data();
  std::vector<BarProblem> problems;
  {
    // The pool runs without the GIL; data points into out, which stays referenced by this frame
    // until the tuple is returned.
    py::gil_scoped_release release;
    f.RunMany(columns, offsets, total, workers, data, &problems);
  }
  return py::make_tuple(out, Problems(problems));
}

// One instrument on this thread: (values: outputs x bars, problem).
py::tuple RunOne(CompiledFormula& f, const py::handle& bars) {
  py::list one;
  one.append(bars);
  // Reuses RunMany with a one-item list and one worker. Its problems list therefore has exactly
  // one entry, which is unwrapped here.
  const py::tuple result = RunMany(f, one, 1);
  return py::make_tuple(result[0], result[1].cast<py::list>()[0]);
}

// Every output at the last bar of each instrument: (values: instruments x outputs, problems).
py::tuple Screen(CompiledFormula& f, const py::list& instruments, int workers) {
  const std::vector<HeldBars> held = TakeAll(instruments);
  std::vector<BarColumns> columns;
  for (const auto& h : held) columns.push_back(h.columns);
  // One row per instrument and one column per output: the transpose of RunMany's layout.
  py::array_t<double> out = NewMatrix(columns.size(), f.OutputNames().size());
  double* data = out.mutable_data();
  std::vector<BarProblem> problems;
  {
    py::gil_scoped_release release;
    f.ScreenLast(columns, workers, data, &problems);
  }
  return py::make_tuple(out, Problems(problems));
}

// A live stream with its own lock: one change at a time.
class PyStream {
 public:
  PyStream(const CompiledFormula& f, const py::handle& bars) : outputs_(f.OutputNames().size()) {
    HeldBars held = TakeBars(bars);
    py::gil_scoped_release release;
    // The stream keeps its own copy of the columns, so held may go away when the constructor
    // returns. The stream is built without the GIL.
    stream_ = std::make_unique<BarStream>(f, held.columns);
  }
  py::object Problem() const { return ProblemTuple(stream_->Problem()); }
  py::tuple Append(const py::handle& bars) { return Change(bars, true); }
  py::tuple Update(const py::handle& bars) { return Change(bars, false); }
  int32_t Count() const {
    std::lock_guard<std::mutex> lock(lock_);
    return stream_->Count();
  }
  std::vector<bool> Columns() const {
    std::vector<bool> has;
    for (int32_t c = 0; c < kColumnCount; ++c) has.push_back(stream_->Has(c));
    return has;
  }
  bool HasDates() const { return stream_->HasDates(); }
  bool Local() const { return stream_->Local(); }
  // The stamp of one bar (negative: from the newest back).
  int64_t Stamp(int32_t bar) const {
    std::lock_guard<std::mutex> lock(lock_);
    // Negative indices count back from the newest bar. With 10 bars, -1 becomes 9, while -11
    // becomes -1 and is refused below.
    if (bar < 0) bar += stream_->Count();
    if (!stream_->HasDates() || bar < 0 || bar >= stream_->Count()) throw py::index_error("no such bar");
    return stream_->Stamps()[bar];
  }
  py::object Stamps() const {
    std::lock_guard<std::mutex> lock(lock_);
    if (!stream_->HasDates()) return py::none();
    // This pybind11 constructor is given no base object, so it copies Count() stamps. The copy
    // happens under the lock, so no append can change them mid-copy.
    return py::array_t<int64_t>(stream_->Count(), stream_->Stamps());
  }
  py::array_t<double> ReadAll() {
    // The count and the values under one lock: no change comes between.
    std::lock_guard<std::mutex> lock(lock_);
    // Sized by the count read under this same lock, which is exactly what ReadAll fills (outputs x
    // count).
    py::array_t<double> out = NewMatrix(outputs_, static_cast<size_t>(stream_->Count()));
    double* data = out.mutable_data();
    {
      py::gil_scoped_release release;
      stream_->ReadAll(data);
    }
    return out;
  }

 private:
  // (values: outputs x the bars given, problem)
  py::tuple Change(const py::handle& bars, bool append) {
    // Converting the bars and allocating the result both need Python, so they happen before the
    // GIL is released.
    HeldBars held = TakeBars(bars);
    py::array_t<double> out = NewMatrix(outputs_, static_cast<size_t>(held.columns.count));
    double* data = out.mutable_data();
    BarProblem problem;
    {
      // The GIL is released before lock_ is taken. A call waiting here for another change
      // therefore does not block other Python threads.
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(lock_);
      // Append writes outputs for every bar given; Update replaces the newest bar with the single
      // bar given.
      problem = append ? stream_->Append(held.columns, data) : stream_->Update(held.columns, data);
    }
    return py::make_tuple(out, ProblemTuple(problem));
  }

  size_t outputs_;
  std::unique_ptr<BarStream> stream_;
  // Mutable so that the const readers Count, Stamp and Stamps can lock it.
  mutable std::mutex lock_;
};

}  // namespace

void BindFormula(py::module_& m) {
  py::class_<CompiledFormula>(m, "Compiled")
      .def(py::init<std::string, Params>(), py::arg("text"), py::arg("params"))
      .def_property_readonly("error", &CompileError)
      .def_property_readonly("outputs", &CompiledFormula::OutputNames)
      .def_property_readonly("named_columns", &NamedColumns)
      .def("run", &RunOne, py::arg("bars"))
      .def("run_many", &RunMany, py::arg("instruments"), py::arg("workers"))
      .def("screen", &Screen, py::arg("instruments"), py::arg("workers"));
  // keep_alive<1, 2> keeps the Compiled argument alive for as long as the Stream object exists.
  py::class_<PyStream>(m, "Stream")
      .def(py::init<const CompiledFormula&, const py::handle&>(), py::keep_alive<1, 2>())
      .def_property_readonly("problem", &PyStream::Problem)
      .def("append", &PyStream::Append, py::arg("bars"))
      .def("update", &PyStream::Update, py::arg("bars"))
      .def_property_readonly("count", &PyStream::Count)
      .def_property_readonly("columns", &PyStream::Columns)
      .def_property_readonly("has_dates", &PyStream::HasDates)
      .def_property_readonly("local", &PyStream::Local)
      .def("stamps", &PyStream::Stamps)
      .def("stamp", &PyStream::Stamp, py::arg("bar"))
      .def("read_all", &PyStream::ReadAll);
}

}  // namespace abacor_py
