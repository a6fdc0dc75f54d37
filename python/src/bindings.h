#pragma once
// The parts of abacor._abacor, each defined in its own file; module.cpp calls
// them in turn.
#include <pybind11/pybind11.h>

namespace abacor_py {

// Compiled (a formula and its runs) and Stream.
void BindFormula(pybind11::module_& m);
// read_csv, the standard indicators, the version and the column names.
void BindLibrary(pybind11::module_& m);
// backtest and backtest_screen (backtest_binding.cpp).
void BindBacktest(pybind11::module_& m);

}  // namespace abacor_py
