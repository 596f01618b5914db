// Usage 2 (a file name and a list of short names) through the built binary,
// on an archive made by Debian's arj (tests/fixtures/cli/make_fixtures.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/sample_builder.h"

namespace zorvek::testing {
namespace {

// Runs the built binary with a file name followed by short format names and compares exit code and
// output. The format's position in that list, counted from 1, becomes both the exit code and the
// number in the printed line. A format outside the list gives 255, and a list that cannot be used
// gives 249 with just the error line.
const std::string kInvalid = "error: Invalid shortname (249)\n";

class Usage2 : public ::testing::Test {
 protected:
  // Resolved first, because the expected line holds the whole absolute path and a symbolic link in
  // it would break the comparison.
  Usage2() : fixtures(std::filesystem::canonical(fixturePath("cli")).string()) {}
  std::string arjLine(const std::string& level) const {
    return fixtures + "/test.arj - Recognized as ARJ archive (" + level + ").\n";
  }
  std::string fixtures;
};

TEST_F(Usage2, HelpExampleOnARealArjArchive) {
  const BinaryRun run = runZorvek({"test.arj", "zip", "rar", "lha", "arj"}, fixtures);
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.output, arjLine("4"));
  EXPECT_EQ(run.errors, "");
}

TEST_F(Usage2, FormatOutsideTheListIs255) {
  TempDir dir;
  dir.write("test.zoo", sampleOf(60).put(0, "ZOO 2.10 Archive.\x1A").put(20, "\xDC\xA7\xC4\xFD"));
  const std::string root = std::filesystem::canonical(dir.path()).string();
  const BinaryRun run = runZorvek({"test.zoo", "zip", "rar", "lha", "arj"}, root);
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.output, root + "/test.zoo - Recognized as ZOO archive (255).\n");
}

TEST_F(Usage2, UnknownNameEndsBeforeAnyFileEvenWithWildcards) {
  // A switch after the list has begun counts as an unknown name too, and ZIPX does not pass for
  // zip.
  for (const std::vector<std::string>& parameters :
       {std::vector<std::string>{"test.arj", "zip", "xyz"},
        {"*.arj", "xyz"},
        {"test.arj", "zip", "/p"},
        {"test.arj", "ZIPX"}}) {
    const BinaryRun run = runZorvek(parameters, fixtures);
    EXPECT_EQ(run.exitCode, 249) << parameters[1];
    EXPECT_EQ(run.output, kInvalid) << parameters[1];  // no path printed
  }
}

TEST_F(Usage2, SwitchAsSecondParameterIgnoresTheRest) {
  // Were zip read as a list here, ARJ would be outside it and the result 255.
  const BinaryRun run = runZorvek({"test.arj", "/p", "zip"}, fixtures);
  EXPECT_EQ(run.exitCode, 1);  // the default level of ARJ
  EXPECT_EQ(run.output, arjLine("1"));
}

TEST_F(Usage2, ListLongerThanExitCodesCanCarry) {
  std::vector<std::string> parameters{"test.arj"};
  parameters.insert(parameters.end(), 253, "zip");
  parameters.push_back("arj");
  EXPECT_EQ(runZorvek(parameters, fixtures).exitCode, 254);  // arj at position 254
  // Inserting before the last element keeps arj at the end, one position further on.
  parameters.insert(parameters.end() - 1, "zip");
  const BinaryRun run = runZorvek(parameters, fixtures);  // arj at position 255
  EXPECT_EQ(run.exitCode, 249);
  EXPECT_EQ(run.output, kInvalid);
  parameters.insert(parameters.end() - 1, "zip");
  EXPECT_EQ(runZorvek(parameters, fixtures).exitCode, 249);  // 256: no wrap to 0
}

}  // namespace
}  // namespace zorvek::testing
