// abacor._abacor: the engine's bindings. The Python package checks and shapes
// the user's data; this module only sees plain float64 and int64 arrays.
#include "bindings.h"

PYBIND11_MODULE(_abacor, m) {
  m.doc() = "Bindings of the Abacor formula engine (use the abacor package).";
  abacor_py::BindFormula(m);
  abacor_py::BindLibrary(m);
  abacor_py::BindBacktest(m);
}
