/*
 * Checks the path helpers with literal inputs and exact results. expandPath joins a directory and
 * a path into one absolute path, matchesPattern tests a single name against a pattern, and the
 * split functions cut a path at its last slash. Letter case counts throughout.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvek {
namespace {

struct ExpandCase {
  const char* cwd;
  const char* path;
  const char* expanded;
};

TEST(ExpandPath, NormalisesLexically) {
  // In "sub/../../a.zip" the first ".." takes back "sub" and the second takes "me", which leaves
  // /home/a.zip.
  const ExpandCase cases[] = {
      {"/home/me", "a.zip", "/home/me/a.zip"},
      {"/home/me", "./a.zip", "/home/me/a.zip"},
      {"/home/me", "../you/a.zip", "/home/you/a.zip"},
      {"/home/me", "../../../../a.zip", "/a.zip"},  // never above the root
      {"/home/me", "/x//y///a.zip", "/x/y/a.zip"},
      {"/home/me", "/x/./y/../a.zip", "/x/a.zip"},
      {"/", "a.zip", "/a.zip"},
      {"/home/me", "sub/../../a.zip", "/home/a.zip"},
      {"/home/me", "A.ZIP", "/home/me/A.ZIP"},  // case kept
      {"/home/me", "..a/b.", "/home/me/..a/b."},  // only whole "." and ".." components
  };
  std::string out;
  for (const auto& c : cases) {
    expandPath(c.cwd, c.path, out);
    EXPECT_EQ(out, c.expanded) << c.cwd << " + " << c.path;
  }
}

TEST(ExpandPath, ReusesTheOutputStorage) {
  std::string out;
  out.reserve(64);
  // The pointer is taken after the reserve. The result has 14 characters and fits the 64 reserved,
  // so a changed pointer would mean that new storage was allocated.
  const auto* storage = out.data();
  expandPath("/home/me", "a.zip", out);
  EXPECT_EQ(out.data(), storage);
}

struct MatchCase {
  const char* name;
  const char* pattern;
  bool matches;
};

TEST(MatchesPattern, FollowsQuestionMarkAndStarOnly) {
  // The long row of "a" has no "c", so a matcher that retries every way of dividing the name among
  // the eleven stars would take very long to answer false.
  const MatchCase cases[] = {
      {"test.zip", "*.zip", true},
      {"test.zip", "*", true},
      {"test.zip", "*.ZIP", false},  // case-sensitive
      {"test.zip", "t??t.zip", true},
      {"test.zip", "t?t.zip", false},
      {"test.zip", "*t*t*.zip", true},
      {"", "*", true},
      {"abc", "a*c*", true},
      {"abc", "a*d", false},
      {"a[1].zip", "a[1].zip", true},  // "[" is an ordinary byte
      {"a1.zip", "a[1].zip", false},
      {"a\\b", "a\\b", true},
      {".hidden", "*", false},  // dot files need a dot pattern
      {".hidden", "?hidden", false},
      {".hidden", ".*", true},
      {"x.y", ".*", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*c", false},
      {"*p", "*", true},  // a "*" in the name is a byte like any other
      {"a*b", "a*", true},
      {"x*", "x*", true},
      {"?", "*", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

// The two parts joined give the path back, so a path ending in a slash has an empty name part.
TEST(PathSplit, DirectoryPartKeepsItsSlash) {
  EXPECT_EQ(directoryPart("a/b/c*.zip"), "a/b/");
  EXPECT_EQ(directoryPart("c*.zip"), "");
  EXPECT_EQ(directoryPart("/c"), "/");
  EXPECT_EQ(namePart("a/b/c*.zip"), "c*.zip");
  EXPECT_EQ(namePart("a/b/"), "");
  EXPECT_TRUE(hasWildcards("dir?/x"));
  EXPECT_TRUE(hasWildcards("*"));
  EXPECT_FALSE(hasWildcards("[x]"));
}

}  // namespace
}  // namespace zorvek
