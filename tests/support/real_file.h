#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zorvek::testing {

/// A committed real file and what zorvek must say of it when run on it alone.
struct RealFile {
  const char* file;    // below tests/fixtures
  const char* result;  // the text after " - "
  int exitCode;
};

inline void PrintTo(const RealFile& f, std::ostream* os) { *os << f.file; }

/// A test name made from the file's path.
std::string realFileTestName(const ::testing::TestParamInfo<RealFile>& info);

/// Runs the binary on the file from its own directory and checks the whole
/// line (absolute path, " - ", result) and the exit code.
void expectRealFile(const RealFile& f);

}  // namespace zorvek::testing
