/*
 * Checks the directory walk on real trees, for odd names, links and paths past PATH_MAX, and on an
 * in-memory tree that can be given faults, other devices and listings without types. Helpers turn
 * a finished walk into a list of strings, so most tests compare one ordered list. The in-memory
 * tree tracks its open handles, which shows a directory closed twice or left open. Tests of
 * shards, start positions and counting take a full walk of the same tree as their reference. The
 * last tests read lists of starting paths from files and tell a list that ended from one that
 * failed.
 */
#include "scan/walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/record.h"
#include "support/run_binary.h"

namespace zorvek::scan {
namespace {

using Type = NodeInfo::Type;

// An in-memory tree for the walk, with faults on single directories and a
// count of the directories open at once.
class FakeDirectories final : public Directories {
 public:
  // Parents own their children through pointers, so a Node stays where it is when a list of
  // children grows. The references add() returns and the pointers in handles_ depend on that.
  struct Node {
    Type type = Type::Directory;
    std::vector<std::pair<std::string, std::unique_ptr<Node>>> children;  // as listed
    std::string target;  // a link's target, from the root of the tree
    std::uint64_t device = 1;
    std::uint64_t inode = 0;
    int openError = 0;          // openAt fails with this errno
    int listError = 0;          // the listing fails midway with this errno
    bool typeUnlisted = false;  // the listing does not tell this node's type
  };

  // Makes the missing parents as directories and returns the node, new or existing. Adding an
  // existing path again keeps its children and inode but sets type and target anew, so a test can
  // put a fault on a directory after filling it.
  Node& add(const std::string& path, Type type, const std::string& target = {}) {
    Node* node = &root_;
    std::size_t from = 0;
    // `from` ends up one past the size after the last name. For "t/b" it goes 0, 2, 4, and 4 > 3
    // ends the loop.
    while (from <= path.size()) {
      std::size_t end = path.find('/', from);
      if (end == std::string::npos) end = path.size();
      const std::string name = path.substr(from, end - from);
      from = end + 1;
      Node* child = find(*node, name);
      if (child == nullptr) {
        auto made = std::make_unique<Node>();
        made->inode = ++inodes_;
        // A new node takes its parent's device at this moment; changing the parent's device later
        // does not reach children that exist already.
        made->device = node->device;
        child = made.get();
        node->children.emplace_back(name, std::move(made));
      }
      node = child;
    }
    node->type = type;
    node->target = target;
    return *node;
  }

  // Links are followed to the end here. Like the other overrides, it returns 0 or an errno value
  // and leaves errno alone.
  int stat(const std::string& path, NodeInfo& info) override {
    Node* node = nullptr;
    if (const int e = resolve(path, true, node, 0); e != 0) return e;
    info = infoOf(*node);
    return 0;
  }

  // Without `follow` a link is described as the link itself, so the caller can tell it from its
  // target.
  int statAt(int dir, const std::string& name, bool follow, NodeInfo& info) override {
    Node* node = nullptr;
    if (const int e = childOf(dir, name, follow, node); e != 0) return e;
    info = infoOf(*node);
    return 0;
  }

  int open(const std::string& path, int& dir, NodeInfo& info) override {
    Node* node = nullptr;
    if (const int e = resolve(path, true, node, 0); e != 0) return e;
    return opened(*node, dir, info);
  }

  int openAt(int parent, const std::string& name, bool follow, int& dir, NodeInfo& info) override {
    Node* node = nullptr;
    if (const int e = childOf(parent, name, follow, node); e != 0) return e;
    // childOf has already replaced a link by its target when following, so a link that is still
    // here was met with `follow` off.
    if (node->type == Type::Link) return ELOOP;  // O_NOFOLLOW
    return opened(*node, dir, info);
  }

  int list(int dir, DirectoryListing& listing) override {
    // at() throws for a handle that was closed or never given out, so listing a directory after
    // closing it fails the test.
    const Node& node = *handles_.at(dir);
    // Counted so that a test can show that a resumed walk leaves directories unlisted.
    ++listings_;
    listing.clear();
    for (const auto& [name, child] : node.children) {
      // Names are added in the order they were created, unsorted. Type::Unknown stands in where
      // typeUnlisted is set, as some real file systems do not tell the type, and the walk has to
      // find it out another way.
      EXPECT_TRUE(
          listing.add(name, child->typeUnlisted ? Type::Unknown : child->type, child->inode));
    }
    // A listing that fails, fails after the names it read.
    if (node.listError != 0) listing.clear();
    return node.listError;
  }

  // erase gives the number of entries it removed, so a second close of the same handle gives 0 and
  // fails.
  void close(int dir) override { EXPECT_EQ(handles_.erase(dir), 1u) << "closed twice: " << dir; }

  std::size_t mostOpen() const { return mostOpen_; }
  std::size_t openNow() const { return handles_.size(); }
  int listings() const { return listings_; }

 private:
  static Node* find(Node& node, const std::string& name) {
    for (auto& [childName, child] : node.children)
      if (childName == name) return child.get();
    return nullptr;
  }

  static NodeInfo infoOf(const Node& node) { return {node.type, node.device, node.inode}; }

  // Looks a path up from the root, name by name. A link in the middle is always followed, a link
  // at the end only with followLast, and targets are read from the root of the tree rather than
  // from the link's directory.
  int resolve(const std::string& path, bool followLast, Node*& out, int hops) {
    // Links that lead to each other would recurse without end; the ninth nested hop gives ELOOP
    // instead.
    if (hops > 8) return ELOOP;
    Node* node = &root_;
    std::size_t from = 0;
    while (from < path.size()) {
      std::size_t end = path.find('/', from);
      if (end == std::string::npos) end = path.size();
      const std::string name = path.substr(from, end - from);
      from = end + 1;
      // Skips the empty names of a doubled, leading or trailing slash, so "t//a" and "t/a/" both
      // find "t/a".
      if (name.empty()) continue;
      if (node->type != Type::Directory) return ENOTDIR;
      node = find(*node, name);
      if (node == nullptr) return ENOENT;
      if (node->type == Type::Link && (followLast || from < path.size()))
        if (const int e = resolve(node->target, true, node, hops + 1); e != 0) return e;
    }
    out = node;
    return 0;
  }

  int childOf(int dir, const std::string& name, bool follow, Node*& out) {
    Node* node = find(*handles_.at(dir), name);
    if (node == nullptr) return ENOENT;
    // Hops start at 1 because the link that was just met is already one.
    if (node->type == Type::Link && follow) return resolve(node->target, true, out, 1);
    out = node;
    return 0;
  }

  // The type is checked before the planted fault, so a node that is no directory gives ENOTDIR
  // even if openError is set.
  int opened(Node& node, int& dir, NodeInfo& info) {
    if (node.type != Type::Directory) return ENOTDIR;
    if (node.openError != 0) return node.openError;
    // Handle numbers are not used again, so a stale handle cannot reach a directory opened later.
    dir = nextHandle_++;
    handles_[dir] = &node;
    // The peak is taken after the new handle is stored, so it includes this one.
    mostOpen_ = std::max(mostOpen_, handles_.size());
    info = infoOf(node);
    return 0;
  }

  Node root_;
  std::uint64_t inodes_ = 1;
  std::map<int, Node*> handles_;
  int nextHandle_ = 3;
  std::size_t mostOpen_ = 0;
  int listings_ = 0;
};

// Every item of a walk, as "path" for a file and "path: error" (with a "!"
// for a missing starting path) for an error item; paths below `strip` are
// shortened to what follows it.
std::vector<std::string> items(Walk& walk, const std::string& strip = {}) {
  std::vector<std::string> out;
  WalkItem item;
  while (walk.next(item)) {
    std::string path = item.path;
    // The prefix is cut before the error text is added, so expected values need no temporary
    // directory name.
    if (!strip.empty() && path.starts_with(strip)) path = path.substr(strip.size());
    if (item.kind == WalkItem::Kind::Error) path += (item.missing ? ": ! " : ": ") + item.error;
    out.push_back(path + (item.arg == 0 ? "" : " @" + std::to_string(item.arg)));
  }
  return out;
}

// Runs a whole walk over the in-memory tree.
std::vector<std::string> walkFake(FakeDirectories& fake, std::vector<std::string> paths,
                                  WalkOptions options = {}) {
  auto arguments = argumentsFromList(std::move(paths));
  Walk walk(*arguments, std::move(options), fake);
  auto result = items(walk);
  // The walk object still exists here, so it must have closed its directories on reaching the end
  // and not merely when it is destroyed.
  EXPECT_EQ(fake.openNow(), 0u) << "directories left open";
  return result;
}

// The same over the real file system, which the walk uses when it is given no Directories.
std::vector<std::string> walkDisk(std::vector<std::string> paths, WalkOptions options,
                                  const std::string& strip) {
  auto arguments = argumentsFromList(std::move(paths));
  Walk walk(*arguments, std::move(options));
  return items(walk, strip);
}

using Items = std::vector<std::string>;

// A real tree with every kind of name and node the walk must get right.
class WalkOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() + "/root";
    // The names hold an escape sequence, a newline, a tab and bytes that are not UTF-8, and
    // "dir-x.txt" stands next to "dir" to test their order.
    for (const char* name : {"\x1b[31mred", "#hash", "-dash", "a b", "new\nline", "tab\there",
                             "\xff\xfe", "dir-x.txt", "dir/inner.txt", "dir/sub/deep.txt"})
      dir_.write(std::string("root/") + name, "x");
    dir_.write("outside/o.txt", "x");
    ASSERT_EQ(::mkdir((root_ + "/empty").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((root_ + "/fifo").c_str(), 0644), 0);
    // The targets are relative to root. "loop" leads back to root itself, "link-out" leaves it,
    // and "dangling" has no target at all.
    for (const auto& [name, target] : std::map<std::string, std::string>{{"link-dir", "dir"},
                                                                         {"link-file", "a b"},
                                                                         {"link-out", "../outside"},
                                                                         {"loop", "."},
                                                                         {"dangling", "nowhere"}})
      ASSERT_EQ(::symlink(target.c_str(), (root_ + "/" + name).c_str()), 0);
  }

  testing::TempDir dir_;
  std::string root_;
};

TEST_F(WalkOnDisk, YieldsRegularFilesInByteOrderWithoutFollowingLinks) {
  // "dir" and all below it come before "dir-x.txt", because names are compared one directory at a
  // time; as whole paths '-' (0x2D) would sort before '/' (0x2F). The links, the FIFO and the
  // empty directory give neither a file nor an error.
  EXPECT_EQ(walkDisk({root_}, {}, root_),
            (Items{"/\x1b[31mred", "/#hash", "/-dash", "/a b", "/dir/inner.txt",
                   "/dir/sub/deep.txt", "/dir-x.txt", "/new\nline", "/tab\there", "/\xff\xfe"}));
}

TEST(WalkAhead, ListingDirectoriesAheadYieldsTheSameItems) {
  testing::TempDir dir;
  // Wide directories (their listings are made ahead), small ones among
  // them (listed by the walk), nesting, and excluded names.
  for (int d = 0; d < 40; ++d) {
    const std::string sub = "t/d" + std::to_string(d % 7) + "/s" + std::to_string(d);
    // Every fifth directory gets 3 files and the others 90, which makes the small and wide ones
    // alternate within the same parents.
    for (int f = 0; f < (d % 5 == 0 ? 3 : 90); ++f) dir.write(sub + "/f" + std::to_string(f), "x");
    dir.write(sub + "/skip/f", "x");
  }
  WalkOptions plain;
  // "f1?" takes exactly one more character: it drops f10 to f19, ten names, and keeps f1.
  plain.excludes = {"skip", "f1?"};
  // One file of each wide directory to skip (by the inode its listing gives).
  for (int d = 0; d < 40; ++d) {
    if (d % 5 == 0) continue;
    struct stat status {};
    const std::string file = "/t/d" + std::to_string(d % 7) + "/s" + std::to_string(d) + "/f42";
    ASSERT_EQ(::stat((dir.path() + file).c_str(), &status), 0);
    plain.skipFiles.push_back({static_cast<std::uint64_t>(status.st_dev), status.st_ino});
  }
  WalkOptions ahead = plain;
  ahead.listAhead = 3;
  const Items once = walkDisk({dir.path() + "/t"}, plain, dir.path());
  // The 8 small directories keep all 3 files. The 32 wide ones lose ten to "f1?" and one to
  // skipFiles, 90 - 11 = 79. Together that is 24 + 2528 = 2552 items.
  ASSERT_EQ(once.size(), 8U * 3 + 32U * 79);
  // Repeated because the moment at which a listing made ahead is ready may vary, and none of that
  // may show in the items.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(walkDisk({dir.path() + "/t"}, ahead, dir.path()), once);
  }
}

// Names that agree up to, or end at, 8, 12 (the end of the walk's sort
// key) and 16 bytes, and bytes above 0x7F (which sort after ASCII), listed
// in several orders.
TEST(WalkOrder, NamesSortInByteOrderAcrossKeyBoundaries) {
  // For example, "abcdefghijklm" and "abcdefghijkl\x01" have the same first 12 bytes, so a
  // comparison that stopped at the key would leave them in the order they were listed.
  const std::vector<std::string> names{"a",
                                       "ab",
                                       "abcdefg",
                                       "abcdefgh",
                                       "abcdefgh\x01",
                                       "abcdefgh\xff",
                                       "abcdefghi",
                                       "abcdefghijk",
                                       "abcdefghijk\x01",
                                       "abcdefghijk\xff",
                                       "abcdefghijkl",
                                       "abcdefghijkl\x01",
                                       "abcdefghijkl\xff",
                                       "abcdefghijklm",
                                       "abcdefghijkm",
                                       "abcdefghijklmno",
                                       "abcdefghijklmnop",
                                       "abcdefghijklmnop\x01",
                                       "abcdefghijklmnopa",
                                       "abcdefghijklmnopq",
                                       "abcdefghijklmnopqrstuvwxyz-2",
                                       "abcdefghijklmnopqrstuvwxyz-10",
                                       "abcdefghijklmnoq",
                                       "abcdefghijklmnop\xff",
                                       "a\x80",
                                       "\xff",
                                       "\x7f",
                                       "B",
                                       "item-0001.lha",
                                       "item-0001.lha.tmp",
                                       "item-0000000000000002.lha",
                                       "item-0000000000000001.lha"};
  Items expected;
  for (const std::string& name : names) expected.push_back("t/" + name);
  // std::string compares its bytes as unsigned, so this is byte order. Whole paths may be compared
  // here because all files lie in one directory.
  std::sort(expected.begin(), expected.end());
  for (const bool reversed : {false, true}) {
    FakeDirectories fake;
    std::vector<std::string> listed = names;
    if (reversed) std::reverse(listed.begin(), listed.end());
    for (const std::string& name : listed) fake.add("t/" + name, Type::Regular);
    EXPECT_EQ(walkFake(fake, {"t"}), expected) << (reversed ? "listed reversed" : "listed");
  }
}

// Directories are entered once, but files are not matched up: "/link-file" is yielded although its
// target "/a b" is too. Files found through a link keep the link's name in their path, and the
// dangling link gives no error item.
TEST_F(WalkOnDisk, FollowsEveryLinkAndWalksEachDirectoryOnce) {
  WalkOptions options;
  options.follow = true;
  // link-dir and loop lead to directories already walked; dangling leads nowhere.
  EXPECT_EQ(walkDisk({root_}, options, root_),
            (Items{"/\x1b[31mred", "/#hash", "/-dash", "/a b", "/dir/inner.txt",
                   "/dir/sub/deep.txt", "/dir-x.txt", "/link-file", "/link-out/o.txt", "/new\nline",
                   "/tab\there", "/\xff\xfe"}));
}

TEST_F(WalkOnDisk, StartingPathsAreFollowedAndPrintedAsGiven) {
  const std::string r = root_;
  // The index after '@' is the place in this list. A slash at the end is not doubled
  // ("/dir/inner.txt"), while one doubled inside stays ("/dir//sub"). Without `follow`, dir is
  // walked again under index 4 although link-dir led to it before.
  EXPECT_EQ(walkDisk({r + "/link-dir", r + "/link-file", r + "/missing", r + "/fifo", r + "/dir/",
                      r + "/dir//sub", r + "/dangling"},
                     {}, r),
            (Items{"/link-dir/inner.txt", "/link-dir/sub/deep.txt", "/link-file @1",
                   "/missing: ! stat: No such file or directory @2",
                   // A FIFO named as a PATH is answered, as zorvek answers it.
                   "/fifo: ! not a regular file @3", "/dir/inner.txt @4", "/dir/sub/deep.txt @4",
                   "/dir//sub/deep.txt @5", "/dangling: ! stat: No such file or directory @6"}));
}

// The scan's own output in the tree it walks is never examined.
TEST_F(WalkOnDisk, TheFilesToSkipAreNotYielded) {
  struct stat status {};
  ASSERT_EQ(::stat((root_ + "/dir/inner.txt").c_str(), &status), 0);
  WalkOptions options;
  // The file is known by device and inode, so it is left out whatever path leads to it.
  options.skipFiles.push_back({static_cast<std::uint64_t>(status.st_dev), status.st_ino});
  // The file is also named as a starting path of its own. It is skipped there too, and without an
  // error item.
  EXPECT_EQ(walkDisk({root_ + "/dir", root_ + "/dir/inner.txt"}, options, root_),
            (Items{"/dir/sub/deep.txt"}));
}

TEST_F(WalkOnDisk, RelativeStartingPathGivesRelativePaths) {
  // A relative path stays relative: join the walk's paths to nothing else.
  auto arguments = argumentsFromList({"."});
  // The working directory belongs to the whole process, so other tests would see the change. It is
  // restored before the comparison.
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(root_ + "/dir");
  Walk walk(*arguments, {});
  // The items must be collected here, while "." still means root/dir.
  const Items got = items(walk);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(got, (Items{"./inner.txt", "./sub/deep.txt"}));
}

// Removes a tree too deep for path names, by descriptors.
void removeDeep(int parent, const std::string& name, int levels) {
  if (levels > 0) {
    // Each step opens one name relative to its parent, because the full path would be longer than
    // the system accepts. One descriptor for each level stays open until the recursion comes back.
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // What lies below goes first, since a directory must be empty to be removed. bottom.txt exists
    // in the deepest level alone; elsewhere its unlink fails and changes nothing.
    if (levels > 1) removeDeep(fd, name, levels - 1);
    ::unlinkat(fd, "bottom.txt", 0);
    ::close(fd);
  }
  ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

TEST(WalkDeep, PathsLongerThanPathMaxAreWalked) {
  testing::TempDir dir;
  // Thirty names of 200 bytes and their slashes make 6030 bytes, more than Linux's PATH_MAX of
  // 4096.
  const std::string name(200, 'd');
  constexpr int kLevels = 30;
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // `fd` moves down and is closed at each level, so this second descriptor is what still leads to
  // the top when the tree is removed.
  const int top = ::dup(fd);
  for (int level = 0; level < kLevels; ++level) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  const int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(fd);

  std::string expected = dir.path();
  for (int level = 0; level < kLevels; ++level) expected += "/" + name;
  expected += "/bottom.txt";
  // Makes sure that the path really is past the limit; otherwise the walk could pass by using
  // whole paths.
  ASSERT_GT(expected.size(), static_cast<std::size_t>(PATH_MAX));
  EXPECT_EQ(walkDisk({dir.path()}, {}, {}), Items{expected});

  // The tree is taken down by hand, starting from the descriptor kept above.
  removeDeep(top, name, kLevels);
  ::close(top);
}

TEST(WalkFaults, UnreadableDirectoriesAreErrorItemsAndTheWalkGoesOn) {
  FakeDirectories fake;
  fake.add("t/b/x", Type::Regular);
  fake.add("t/a/x", Type::Regular);
  // The fault sits on the directory, so its place in the order is taken by one error item.
  fake.add("t/a/closed", Type::Directory).openError = EACCES;
  fake.add("t/a/torn/y", Type::Regular);
  // "torn" already has the child "y". It is not among the expected items: a listing that fails
  // gives its error and no files.
  fake.add("t/a/torn", Type::Directory).listError = EIO;
  fake.add("t/c", Type::Regular);
  // Neither the file "d" nor the directory "e" has its type in the listing. One must still be
  // yielded and the other entered.
  fake.add("t/d", Type::Regular).typeUnlisted = true;
  fake.add("t/e", Type::Directory).typeUnlisted = true;
  fake.add("t/e/z", Type::Regular);
  // A node that is neither file, directory nor link is passed over without an error when it is met
  // inside a tree.
  fake.add("t/p", Type::Other);
  fake.add("s", Type::Directory).listError = EIO;
  // Error items stand where the directory would have been walked: closed, torn, then the file x.
  // The starting path "s" fails in the same way and carries index 1.
  EXPECT_EQ(
      walkFake(fake, {"t", "s"}),
      (Items{"t/a/closed: opendir: Permission denied", "t/a/torn: readdir: Input/output error",
             "t/a/x", "t/b/x", "t/c", "t/d", "t/e/z", "s: readdir: Input/output error @1"}));
}

TEST(WalkFaults, DeepTreesKeepFewDirectoriesOpenAndOpenThemAgain) {
  FakeDirectories fake;
  // Each level holds its subdirectory "a" and, after it, a file "z": the walk
  // comes back to every level after its descriptor was given up.
  std::string path = "t";
  Items expected;
  for (int level = 0; level < 60; ++level) {
    fake.add(path + "/z", Type::Regular);
    // Put in front, because "a" sorts before "z": the deepest file comes out first and "t/z" last.
    expected.insert(expected.begin(), path + "/z");
    path += "/a";
  }
  fake.add(path, Type::Directory);
  EXPECT_EQ(walkFake(fake, {"t"}), expected);
  // The nesting is 61 directories deep, and the bound is on the peak during the walk, not on what
  // is open at its end.
  EXPECT_LE(fake.mostOpen(), kWalkOpenDirectories + 2);
}

TEST(WalkFaults, DirectoryReplacedWhileInsideItIsAnErrorItem) {
  FakeDirectories fake;
  // Each level: the subdirectory "a", then "b" (a directory, needing its
  // parent's descriptor when the walk comes back), then "z".
  std::string path = "t";
  for (int level = 0; level < 40; ++level) {
    fake.add(path + "/b/f", Type::Regular);
    fake.add(path + "/z", Type::Regular);
    path += "/a";
  }
  auto arguments = argumentsFromList({"t"});
  Walk walk(*arguments, {}, fake);
  WalkItem item;
  ASSERT_TRUE(walk.next(item));
  // `path` has one "/a" more than was added, so cutting two characters gives the deepest
  // directory. Its "b/f" comes first because it has no "a" to enter.
  ASSERT_EQ(item.path, path.substr(0, path.size() - 2) + "/b/f");
  // Level 5 gets another identity: the walk finds out when it comes back there.
  fake.add("t/a/a/a/a/a", Type::Directory).inode = 9999;
  std::vector<std::string> paths{item.path};
  Items rest;
  while (walk.next(item)) {
    paths.push_back(item.path);
    rest.push_back(item.path + (item.kind == WalkItem::Kind::Error ? " " + item.error : ""));
  }
  EXPECT_EQ(fake.openNow(), 0u);
  // The items are checked with the walk's own order, error items included, as byte order over
  // whole paths would be another one.
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
    return walkOrderLess(std::string_view(a), std::string_view(b));
  }));
  const auto has = [&](const std::string& line) {
    return std::find(rest.begin(), rest.end(), line) != rest.end();
  };
  // "b" in the changed directory cannot be opened, since that needs the parent's descriptor and
  // the parent is no longer the same. Its file "z" is still yielded from the listing made earlier,
  // and the levels above go on as usual.
  EXPECT_TRUE(has("t/a/a/a/a/a/b opendir: No such file or directory"));
  EXPECT_TRUE(has("t/a/a/a/a/b/f"));
  EXPECT_TRUE(has("t/a/a/a/a/a/z"));
  EXPECT_EQ(rest.back(), "t/z");
}

TEST(WalkChoosing, ExcludesMatchNamesAndNeverStartingPaths) {
  FakeDirectories fake;
  for (const char* file : {"t/keep.arj", "t/skip.tmp", "t/.hidden.tmp", "t/cache/in.arj",
                           "t/sub/cache", "t/sub/x.tmp/in.arj", "t/sub/y.arj"})
    fake.add(file, Type::Regular);
  WalkOptions options;
  // "cache" drops a directory and, in t/sub, a file of that name; "*.tmp" also matches a name with
  // a leading dot and a directory. "t" would leave nothing if it were applied to the starting
  // path.
  options.excludes = {"*.tmp", "cache", "t"};
  // t/skip.tmp is missing from the items of "t" and comes back with index 1, where it was named
  // itself.
  EXPECT_EQ(walkFake(fake, {"t", "t/skip.tmp"}, options),
            (Items{"t/keep.arj", "t/sub/y.arj", "t/skip.tmp @1"}));
}

TEST(WalkChoosing, OneFileSystemDoesNotEnterOtherDevices) {
  FakeDirectories fake;
  fake.add("t/a/x", Type::Regular);
  // The device changes at "mnt", as it does at a mount point.
  fake.add("t/mnt", Type::Directory).device = 2;
  fake.add("t/mnt/y", Type::Regular).device = 2;
  fake.add("t/z", Type::Regular);
  WalkOptions options;
  // Other devices are entered unless oneFileSystem is set.
  EXPECT_EQ(walkFake(fake, {"t"}, options), (Items{"t/a/x", "t/mnt/y", "t/z"}));
  options.oneFileSystem = true;
  EXPECT_EQ(walkFake(fake, {"t"}, options), (Items{"t/a/x", "t/z"}));
  // The starting path's own device counts, wherever it is mounted.
  EXPECT_EQ(walkFake(fake, {"t/mnt"}, options), (Items{"t/mnt/y"}));
}

// A tree of a few hundred files and an error item, for shards and resuming.
void addWideTree(FakeDirectories& fake) {
  // "d1", "d1-x" and "d10" are neighbours whose order depends on comparing names and not paths,
  // which the start positions below make use of.
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < 12; ++j)
      fake.add("t/d" + std::to_string(i) + "/f" + std::to_string(j), Type::Regular);
    fake.add("t/d" + std::to_string(i) + "-x/g", Type::Regular);
  }
  fake.add("t/d5/broken", Type::Directory).openError = EACCES;
  // A second tree, so that positions can lie in a later starting path.
  fake.add("u/last", Type::Regular);
}

TEST(WalkChoosing, ShardsPartitionTheItems) {
  FakeDirectories fake;
  addWideTree(fake);
  const Items all = walkFake(fake, {"t", "u"});
  // Twelve groups of 12 files and one "g" make 156; the error item of "broken" and "u/last" make
  // 158.
  ASSERT_EQ(all.size(), 12u * 13u + 2u);
  // A multiset, because an item yielded by two shards would vanish in a set.
  std::multiset<std::string> together;
  for (std::uint32_t index = 1; index <= 3; ++index) {
    WalkOptions options;
    // Shards count from 1, so the three are 1/3, 2/3 and 3/3.
    options.shard = {index, 3};
    const Items part = walkFake(fake, {"t", "u"}, options);
    EXPECT_FALSE(part.empty());
    // Each shard keeps walk order.
    EXPECT_TRUE(std::is_sorted(part.begin(), part.end(), [&](const auto& a, const auto& b) {
      // The order is taken from the place in the full walk, since the item strings themselves are
      // not in byte order.
      return std::find(all.begin(), all.end(), a) < std::find(all.begin(), all.end(), b);
    }));
    together.insert(part.begin(), part.end());
  }
  EXPECT_EQ(together, std::multiset<std::string>(all.begin(), all.end()));
}

TEST(WalkChoosing, StartAtSkipsWhatCameBefore) {
  FakeDirectories fake;
  addWideTree(fake);
  const Items all = walkFake(fake, {"t", "u"});
  // Read right after the first walk of this tree, so it is the number of listings that one full
  // walk makes.
  const int fullListings = fake.listings();
  const auto from = [&](const std::string& item) {
    return Items(std::find(all.begin(), all.end(), item), all.end());
  };
  const auto resumed = [&](std::uint32_t arg, const std::string& path) {
    WalkOptions options;
    // A position is the index of a starting path and a path below it.
    options.startAt = WalkOptions::Position{arg, path};
    return walkFake(fake, {"t", "u"}, options);
  };
  // Every item as the position: the walk yields it and all after it.
  std::vector<WalkItem> positions;
  {
    auto arguments = argumentsFromList({"t", "u"});
    Walk walk(*arguments, {}, fake);
    // The items are kept as they are, because the strings of items() carry error texts and indexes
    // that are no part of a path.
    for (WalkItem item; walk.next(item);) positions.push_back(item);
  }
  for (std::size_t at = 0; at < positions.size(); ++at)
    EXPECT_EQ(resumed(positions[at].arg, positions[at].path), Items(all.begin() + at, all.end()))
        << positions[at].path;
  // Positions no longer in the tree, and positions of whole arguments.
  EXPECT_EQ(resumed(0, "t/d9/gone"), from("t/d9-x/g"));
  // The index still says the first tree, but "u/last" sorts after all of "t", so nothing of it is
  // left and the second tree starts.
  EXPECT_EQ(resumed(0, "u/last"), from("u/last @1"));
  EXPECT_EQ(resumed(1, "u"), from("u/last @1"));
  // There is no third starting path, so a position there leaves nothing.
  EXPECT_EQ(resumed(2, "v"), Items{});
  // Directories wholly before the position are not even listed.
  const int before = fake.listings();
  EXPECT_EQ(resumed(0, "t/d9/f3"), from("t/d9/f3"));
  // d9 is near the end, as "d10" and "d11" sort before "d2". Few directories are left to list from
  // there, and half of a full walk leaves ample room.
  EXPECT_LT(fake.listings() - before, fullListings / 2);
}

TEST(WalkChoosing, StartAtWithFollowWalksEverythingBeforeToo) {
  // With -L which arrival at a directory counts first depends on what came
  // before it, so a resumed walk skips the same directories as a whole one.
  FakeDirectories fake;
  fake.add("t/a/shared/x", Type::Regular);
  fake.add("t/b/again", Type::Link, "t/a/shared");
  fake.add("t/b/y", Type::Regular);
  WalkOptions options;
  options.follow = true;
  // "again" leads to the directory already walked as t/a/shared, so it adds nothing.
  EXPECT_EQ(walkFake(fake, {"t"}, options), (Items{"t/a/shared/x", "t/b/y"}));
  // If "t/a" were passed over unseen, "again" would be the first arrival at the shared directory
  // and "t/b/again/x" would appear, which the whole walk does not yield.
  options.startAt = WalkOptions::Position{0, "t/b"};
  EXPECT_EQ(walkFake(fake, {"t"}, options), (Items{"t/b/y"}));
}

// A count ahead of a scan counts the files of each directory as it lists
// it, without holding them: the walk's items, whatever chooses them.
TEST(WalkCount, CountingOnlyGivesTheNumberOfItemsOfTheWalk) {
  FakeDirectories fake;
  addWideTree(fake);
  // The nodes added here are ones a listing alone cannot settle: types that are not told, a
  // listing that fails, links, and a FIFO.
  fake.add("t/d3/unlisted", Type::Regular).typeUnlisted = true;
  fake.add("t/d4", Type::Directory).typeUnlisted = true;
  fake.add("t/d6/torn", Type::Directory).listError = EIO;
  fake.add("t/d6/torn/lost", Type::Regular);
  fake.add("t/d8/fifo", Type::Other);
  fake.add("t/d8/to-d1", Type::Link, "t/d1");
  fake.add("t/d8/to-f0", Type::Link, "t/d0/f0");
  // The file exists already; add() returns it and the test takes its inode.
  const std::uint64_t skippedInode = fake.add("t/d2/f5", Type::Regular).inode;
  // The third path is a file named directly and the last does not exist, so both give items that
  // belong to no directory's listing.
  const std::vector<std::string> paths{"t", "u", "t/d9/f1", "gone"};
  // The first case keeps its empty name and default options: the plain walk.
  std::vector<std::pair<std::string, WalkOptions>> cases(7);
  cases[1] = {"excludes", {}};
  cases[1].second.excludes = {"f1*", "d3"};
  cases[2] = {"shard", {}};
  cases[2].second.shard = {2, 3};
  cases[3] = {"resumed", {}};
  cases[3].second.startAt = WalkOptions::Position{0, "t/d7/f3"};
  cases[4] = {"follow", {}};
  cases[4].second.follow = true;
  cases[5] = {"skipped", {}};
  // Nodes have device 1 unless a test changes it, so this pair names t/d2/f5.
  cases[5].second.skipFiles = {{1, skippedInode}};
  cases[6] = {"resumed, sharded, follow", {}};
  cases[6].second.startAt = WalkOptions::Position{0, "t/d10"};
  cases[6].second.shard = {1, 2};
  cases[6].second.follow = true;
  for (auto& [name, options] : cases) {
    // The reference is an ordinary walk with the same options, taken before countOnly is set.
    const std::size_t items = walkFake(fake, paths, options).size();
    options.countOnly = true;
    auto arguments = argumentsFromList(paths);
    Walk walk(*arguments, options, fake);
    std::uint64_t yielded = 0;
    // A counting walk still yields some items, so the total is the items it yields and those
    // counted aside, read once the walk has ended.
    for (WalkItem item; walk.next(item);) ++yielded;
    EXPECT_EQ(fake.openNow(), 0U);
    EXPECT_EQ(yielded + walk.countedAside(), items) << name;
    // Without this a walk that ignored countOnly and yielded everything would pass too.
    EXPECT_GT(walk.countedAside(), yielded) << name << ": files held, not counted aside";
  }
}

TEST(WalkArguments, ListsOfPathsAreReadInPieces) {
  testing::TempDir dir;
  const Items lines{"a b", "-dash", "#x", "tab\tin", "last"};
  std::string many;
  // Parentheses make 30000 entries of "f"; braces could be read as a list of values. These take
  // 60000 bytes with their newlines, so the long entry after them starts before byte 65536 and
  // ends beyond it.
  Items manyAndLong(30000, "f");
  for (int i = 0; i < 30000; ++i) many += "f\n";
  manyAndLong.push_back(std::string(10000, 'p'));
  manyAndLong.push_back("q");
  struct Case {
    std::string content;
    bool null;
    Items expected;
  };
  // Empty entries are dropped, and the last one needs no separator after it. In the null-separated
  // case newlines belong to the name, and the length 12 is given because the literal would
  // otherwise end at its first zero byte.
  for (const Case& c :
       std::vector<Case>{{"a b\n-dash\n\n#x\ntab\tin\nlast", false, lines},
                         {"a b\n-dash\n#x\ntab\tin\nlast\n", false, lines},
                         {std::string("new\nline\0\0x\0", 12), true, Items{"new\nline", "x"}},
                         // A long entry across the 64 KiB pieces read.
                         {many + std::string(10000, 'p') + "\nq", false, manyAndLong},
                         {"", false, Items{}}}) {
    const std::string file = dir.write("list", c.content);
    std::string error;
    auto arguments = argumentsFromFile(file, c.null, error);
    ASSERT_NE(arguments, nullptr) << error;
    Items got;
    std::string path;
    while (arguments->next(path)) got.push_back(path);
    EXPECT_EQ(got, c.expected);
    // next() gives false at the end and on a failure alike, so failed() has to be asked to tell
    // them apart.
    EXPECT_FALSE(arguments->failed());
  }
}

// An entry longer than any path (a list of another kind, /dev/zero) ends
// the list as a failure instead of growing without end.
TEST(WalkArguments, AnEntryLongerThanAnyPathFailsTheList) {
  testing::TempDir dir;
  const std::string file = dir.write("list", "a\n" + std::string(70000, 'z') + "\nb\n");
  std::string error;
  auto arguments = argumentsFromFile(file, false, error);
  ASSERT_NE(arguments, nullptr) << error;
  std::string path;
  ASSERT_TRUE(arguments->next(path));
  EXPECT_EQ(path, "a");
  // The long entry is not cut short and handed out, and "b" behind it is not reached.
  EXPECT_FALSE(arguments->next(path));
  EXPECT_TRUE(arguments->failed());
  EXPECT_NE(arguments->error().find("longer than"), std::string::npos) << arguments->error();
}

TEST(WalkArguments, UnreadableListsFail) {
  testing::TempDir dir;
  std::string error;
  // A file that cannot be opened gives no list at all, and the reason comes back through `error`.
  EXPECT_EQ(argumentsFromFile(dir.path() + "/none", false, error), nullptr);
  EXPECT_EQ(error, "open: No such file or directory");
  // A directory opens but cannot be read: the walk ends and says so.
  auto arguments = argumentsFromFile(dir.path(), false, error);
  ASSERT_NE(arguments, nullptr);
  Walk walk(*arguments, {});
  WalkItem item;
  // No item is yielded for the failure, so this looks like an empty list until argumentsFailed()
  // is asked.
  EXPECT_FALSE(walk.next(item));
  EXPECT_TRUE(walk.argumentsFailed());
  EXPECT_EQ(arguments->error(), "read: Is a directory");
}

}  // namespace
}  // namespace zorvek::scan
