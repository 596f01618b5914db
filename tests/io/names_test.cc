#include "io/names.h"

#include <gtest/gtest.h>

namespace zorvek::io {
namespace {

enum class Colour { None, Red, Green };
constexpr NameTable<Colour, 3> kColours({"", "red", "green"});

TEST(IoNames, OneTableGivesNamesAndValues) {
  static_assert(kColours.name(Colour::Green) == "green");
  static_assert(kColours.named("red") == Colour::Red);
  EXPECT_EQ(kColours.name(Colour::None), "");
  EXPECT_EQ(kColours.name(static_cast<Colour>(7)), "");
  // The empty name of None is written as no field, so it names nothing.
  EXPECT_EQ(kColours.named(""), std::nullopt);
  EXPECT_EQ(kColours.named("Red"), std::nullopt);
}

}  // namespace
}  // namespace zorvek::io
