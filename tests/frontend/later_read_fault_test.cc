// Failures of the reads after the first one (the second sample of an
// executable, the trailer), end to end on the double: each ends its file with
// one error line and no "Not recognized.", and a wildcard run goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/run.h"
#include "support/fake_platform.h"
#include "support/sample_builder.h"

namespace zorvek {
namespace {

using namespace std::string_view_literals;
using testing::FakePlatform;
using testing::sampleOf;

// An executable whose zip begins after 13,500: found only by the second read.
const std::string kLateZipExe = sampleOf(20000, '.').put(0, "MZ").put(14000, "PK\x03\x04"sv);
// Longer than the sample, so a size reported above the content leaves the
// first read whole and makes only the trailer read short.
const std::string kDwcTrailer = std::string(20000, '.') + "DWC";

struct LaterFault {
  const char* name;
  const std::string* content;
  void (*set)(testing::FileFaults&);
  const char* healthyResult;  // what the same file without the fault gives
};

class LaterReadFault : public ::testing::TestWithParam<LaterFault> {};

TEST_P(LaterReadFault, GivesOneErrorLineAndClosesTheFile) {
  const LaterFault& c = GetParam();
  FakePlatform fake;
  c.set(fake.addFile("/data/a.bin", *c.content));
  const std::vector<std::string_view> params{"a.bin"};
  EXPECT_EQ(runProgram(params, fake), 252);
  EXPECT_EQ(fake.output, "/data/a.bin - error: File read error (252)\n");
  EXPECT_EQ(fake.openFiles, 0);
  EXPECT_EQ(fake.logOf("close").size(), 1u);

  FakePlatform wild;
  c.set(wild.addFile("/data/a.bin", *c.content));
  wild.addFile("/data/b.bin", *c.content);
  const std::vector<std::string_view> wildParams{"*.bin"};
  EXPECT_EQ(runProgram(wildParams, wild), 248);
  EXPECT_EQ(wild.output, "/data/a.bin - error: File read error (252)\n/data/b.bin - " +
                             std::string(c.healthyResult) + "\n");
  EXPECT_EQ(wild.openFiles, 0);
}

constexpr const char* kZipSfx = "Recognized as ZIP SFX executable (102).";
constexpr const char* kDwc = "Recognized as DWC archive (33).";

INSTANTIATE_TEST_SUITE_P(
    RunProgram, LaterReadFault,
    ::testing::Values(
        LaterFault{"PositioningTo13500Fails", &kLateZipExe, [](auto& f) { f.failPosition = 1; },
                   kZipSfx},
        LaterFault{"SecondReadFails", &kLateZipExe, [](auto& f) { f.failRead = 2; }, kZipSfx},
        LaterFault{"SecondReadFailsAndCloseToo", &kLateZipExe,
                   [](auto& f) { f.failRead = 2, f.failClose = true; }, kZipSfx},
        LaterFault{"TrailerPositioningFails", &kDwcTrailer, [](auto& f) { f.failPosition = 1; },
                   kDwc},
        LaterFault{"TrailerReadFails", &kDwcTrailer, [](auto& f) { f.failRead = 2; }, kDwc},
        // The size says four bytes more than the file holds: the positioning
        // lands four bytes before the end and the read delivers only those.
        LaterFault{"TrailerReadIsShort", &kDwcTrailer, [](auto& f) { f.reportedSize = 20007; },
                   kDwc}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvek
