/*
 * Checks the fault text nameFault gives for a list of member names, where an empty text means the
 * name is accepted.
 */
#include "inside/member_name.h"

#include <gtest/gtest.h>

namespace zorvek::inside {
namespace {

TEST(MemberName, SaysWhatMakesANameUnsafe) {
  // The explicit length 3 keeps the zero byte in the last name; without it the string would end
  // after "A".
  const std::vector<std::pair<std::string, std::string>> cases{
      {"GAMES/TETRIS.ARJ", ""},
      {"..hidden/a..b", ""},
      {"", "name is empty"},
      {"/etc/passwd", "name is absolute"},
      {"../../etc/passwd", "name holds a '..' part"},
      {"A/../B", "name holds a '..' part"},
      {"A/..", "name holds a '..' part"},
      {"A//B", "name holds an empty or '.' part"},
      {"./A", "name holds an empty or '.' part"},
      {std::string("A\nB", 3), "name holds control bytes"},
      {std::string("A\0B", 3), "name holds control bytes"},
  };
  for (const auto& [name, fault] : cases) EXPECT_EQ(nameFault(name), fault) << name;
}

}  // namespace
}  // namespace zorvek::inside
