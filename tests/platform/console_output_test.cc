#include "platform/console_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zorvek {
namespace {

// What has arrived at the read end so far, without waiting.
std::string arrived(int fd) {
  std::string text;
  char buf[4096];
  struct pollfd p {
    fd, POLLIN, 0
  };
  while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

// On a terminal each line arrives as it is written, so an interrupted run
// has shown every finished line; a pipe gets whole blocks.
TEST(ConsoleOutput, TerminalGetsEachLineAtOncePipeTheBlock) {
  std::vector<char> block(4096);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ConsoleOutput terminal(slave, block);
  terminal.write("/x/a.zip - ");
  EXPECT_EQ(arrived(master), "");  // an open line waits for its end
  terminal.writeLine("Recognized as ZIP archive (2).");
  EXPECT_EQ(arrived(master), "/x/a.zip - Recognized as ZIP archive (2).\r\n");
  ::close(slave);
  ::close(master);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ConsoleOutput piped(ends[1], block);
  piped.writeLine("one");
  piped.writeLine("two");
  EXPECT_EQ(arrived(ends[0]), "");
  piped.flush();
  EXPECT_EQ(arrived(ends[0]), "one\ntwo\n");
  // A full block is written without a flush.
  const std::string longLine(6000, 'x');
  piped.writeLine(longLine);
  EXPECT_EQ(arrived(ends[0]).size(), block.size());
  EXPECT_FALSE(piped.failed());
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(ConsoleOutput, UndeliveredOutputIsRemembered) {
  std::vector<char> block(64);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  ConsoleOutput out(full, block);
  out.writeLine("a line");
  EXPECT_FALSE(out.failed());  // still in the block
  out.flush();
  EXPECT_TRUE(out.failed());
  out.writeLine("later lines are dropped");
  out.flush();
  EXPECT_TRUE(out.failed());
  ::close(full);
}

// The text after the last line end that was delivered: the prompt that a
// key wait draws again after the process was stopped.
TEST(ConsoleOutput, OpenLineIsWhatFollowsTheLastDeliveredLineEnd) {
  std::vector<char> block(64);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  ConsoleOutput out(null, block);
  out.writeLine(std::string(100, 'x'));  // longer than the block
  out.write("Paused, Esc stops");
  out.flush();
  EXPECT_EQ(out.openLine(), "Paused, Esc stops");
  out.write(" - more");
  out.flush();
  EXPECT_EQ(out.openLine(), "Paused, Esc stops - more");
  out.writeLine("");
  out.flush();
  EXPECT_EQ(out.openLine(), "");
  ::close(null);
}

}  // namespace
}  // namespace zorvek
