/*
 * Turns fixture paths into test names, and compares the binary's whole output and exit code for
 * one fixture with the expected ones.
 */
#include "support/real_file.h"

#include <cctype>
#include <filesystem>

#include "support/run_binary.h"

namespace zorvek::testing {

std::string realFileTestName(const ::testing::TestParamInfo<RealFile>& info) {
  std::string name = info.param.file;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

void expectRealFile(const RealFile& f) {
  const std::filesystem::path path(fixturePath(f.file));
  // Canonical, because the expected line holds the absolute path with symbolic links resolved.
  const std::string dir = std::filesystem::canonical(path.parent_path()).string();
  const std::string name = path.filename().string();
  const BinaryRun run = runZorvek({name}, dir);
  EXPECT_EQ(run.output, dir + "/" + name + " - " + f.result + "\n");
  EXPECT_EQ(run.exitCode, f.exitCode);
}

}  // namespace zorvek::testing
