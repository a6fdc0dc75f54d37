#pragma once
// Bars handed over from Python: the package shapes a DataFrame into plain
// float64 and int64 arrays; these helpers turn them into the engine's view of
// one instrument, keeping the arrays alive while the view points into them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

#include "column_provider.h"
#include "compiled_formula.h"

namespace abacor_py {

namespace py = pybind11;

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;
using StampArray = py::array_t<int64_t, py::array::c_style | py::array::forcecast>;

struct HeldBars {
  std::vector<DoubleArray> arrays;
  StampArray stamps;
  BarColumns columns;
};

// ((open, high, low, close, volume, amount: each an array or None), stamps or
// None, local, count): the columns in kColumnFields' order, `count` bars each.
HeldBars TakeBars(const py::handle& bars);

// A new C-ordered float64 matrix.
py::array_t<double> NewMatrix(size_t rows, size_t cols);

// None, or (kind, row) as BarProblem has them.
py::object ProblemTuple(const BarProblem& problem);

}  // namespace abacor_py
