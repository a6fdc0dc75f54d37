/*
 * Turns the tuple the Python package passes in into a HeldBars. It holds the numpy arrays, which
 * are cast to C-ordered float64 or int64 as needed, together with a BarColumns view whose pointers
 * lead into those arrays' buffers. The view is valid only while the HeldBars lives. NewMatrix and
 * ProblemTuple build the matrices and problem values that go back to Python.
 */
#include "bars_arg.h"

#include <limits>
#include <string>

namespace abacor_py {
namespace {

// The cap keeps `n` within int32, so the cast to count and readable below cannot overflow.
constexpr py::ssize_t kMostBars = std::numeric_limits<int32_t>::max() / 2;

}  // namespace

HeldBars TakeBars(const py::handle& bars) {
  const py::tuple t = py::reinterpret_borrow<py::object>(bars).cast<py::tuple>();
  if (t.size() != 4) throw py::value_error("bars are (columns, stamps, local, count)");
  const py::tuple cells = t[0].cast<py::tuple>();
  if (cells.size() != kColumnCount) throw py::value_error("bars have one entry per column");
  HeldBars held;
  const py::ssize_t n = t[3].cast<py::ssize_t>();
  if (n < 1) throw py::value_error("no bars");
  if (n > kMostBars) throw py::value_error("too many bars");
  // shape(0) is read only for 1-D arrays. Any other array passes size 0, which always fails
  // because n is at least 1.
  auto length = [n](py::ssize_t ndim, py::ssize_t size, const char* name) {
    if (ndim != 1 || size != n) throw py::value_error(std::string("column ") + name + " has the wrong length");
  };
  if (!t[1].is_none()) {
    held.stamps = t[1].cast<StampArray>();
    length(held.stamps.ndim(), held.stamps.ndim() == 1 ? held.stamps.shape(0) : 0, "date");
    held.columns.stamps = held.stamps.data();
  }
  // `arrays` holds only the columns that are not None, so its index is not the column index.
  // cells[c] stays null for a missing column.
  held.arrays.reserve(kColumnCount);
  for (int32_t c = 0; c < kColumnCount; ++c) {
    if (cells[c].is_none()) continue;
    held.arrays.push_back(cells[c].cast<DoubleArray>());
    const DoubleArray& a = held.arrays.back();
    length(a.ndim(), a.ndim() == 1 ? a.shape(0) : 0, kColumnFields[c].name);
    held.columns.cells[c] = a.data();
  }
  held.columns.local = t[2].cast<bool>();
  // Readable equals count: taken bars have no spare slots to append into.
  held.columns.count = held.columns.readable = static_cast<int32_t>(n);
  return held;
}

py::array_t<double> NewMatrix(size_t rows, size_t cols) {
  return py::array_t<double>(std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
}

py::object ProblemTuple(const BarProblem& problem) {
  if (problem.kind == BarProblem::kNone) return py::none();
  return py::make_tuple(problem.kind, problem.row);
}

}  // namespace abacor_py
