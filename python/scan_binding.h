#pragma once

#include <pybind11/pybind11.h>

namespace zorvek::python {

/// Adds `_Scan` to the module: one run of the scanner on a thread of its own,
/// whose records (each the jsonl line of zorvek-scan) are taken in batches.
void bindScan(pybind11::module_& module);

}  // namespace zorvek::python
