/*
 * Parses the arguments, opens each input, settles where the output goes and then hands the streams
 * to mergeShards, which writes through a DescriptorBuffer. The order matters: nothing is created
 * for OUT until every input has opened and none of them has turned out to be OUT. With -o the
 * bytes go to a ReplacedFile, and only commit() puts them under the name. Each failure writes one
 * message to standard error and returns 2.
 */
#include "tools/merge_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "io/error_text.h"
#include "io/files.h"
#include "scan/merge.h"
#include "tools/replaced_file.h"

namespace zorvek::tools {
namespace {

using scan::MergeInput;
using scan::mergeShards;

// An output stream over a descriptor, with its own buffer, that reports
// failed writes as a failed stream.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) {
    // The whole array is the put area, so bytes gather up to 65536 before overflow() is called.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

 protected:
  // Called when the put area is full: empties it first, so the sputc() below finds room and does
  // not come back here. An eof argument asks for the flush alone, and not_eof() turns it into a
  // value that does not read as failure.
  int_type overflow(int_type c) override {
    if (!flushBuffer()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  // The -1 is what makes a flush() of the stream set its badbit.
  int sync() override { return flushBuffer() ? 0 : -1; }

 private:
  bool flushBuffer() {
    const std::string_view data(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    if (io::writeAll(fd_, data).error != 0) return false;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
  }

  int fd_;
  std::array<char, 1 << 16> buffer_{};
};

}  // namespace

int mergeCommand(int argc, char** argv) {
  CLI::App app{
      "Merges the jsonl outputs of the shards of one command line (zorvek-scan --shard "
      "I/N ...) into the output of the unsharded run.",
      "zorvek-scan merge"};
  std::vector<std::string> files;
  std::string output;
  app.add_option("FILE", files, "a shard's jsonl output")->required();
  app.add_option("-o,--output", output, "write to OUT instead of standard output")
      ->option_text("OUT");
  bool partial = false;
  app.add_flag("--partial", partial,
               "merge the shards given even when some of the run's shards are missing");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help arrives as an exception too, with exit code 0; app.exit() prints it.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::cerr << "zorvek-scan merge: " << e.what() << "\nRun with --help for more information.\n";
    return 2;
  }

  std::vector<std::unique_ptr<std::ifstream>> streams;
  std::vector<MergeInput> inputs;
  for (const std::string& file : files) {
    auto stream = std::make_unique<std::ifstream>(file, std::ios::binary);
    if (!*stream) {
      std::cerr << "zorvek-scan merge: " << file << ": " << io::errorText(errno) << '\n';
      return 2;
    }
    // The input holds a bare pointer; `streams` owns the object. The unique_ptr keeps its address
    // the same while the vector grows, and `streams` must live until mergeShards returns.
    inputs.push_back({file, stream.get()});
    streams.push_back(std::move(stream));
  }

  int fd = STDOUT_FILENO;
  // Declared outside the branch so that the descriptor stays open through the merge; on an early
  // return its destructor removes the temporary file.
  ReplacedFile file;
  if (!output.empty()) {
    // OUT is replaced only when the merge succeeds: it must not be one of the inputs.
    struct stat target {};
    // Compared by device and inode, so another spelling, a symbolic link or a hard link to an
    // input is caught as well. If OUT does not exist, there is nothing to compare.
    if (::stat(output.c_str(), &target) == 0) {
      for (const std::string& input : files) {
        struct stat status {};
        if (::stat(input.c_str(), &status) == 0 && status.st_dev == target.st_dev &&
            status.st_ino == target.st_ino) {
          std::cerr << "zorvek-scan merge: " << output << " is also an input\n";
          return 2;
        }
      }
    }
    std::string why;
    if (!file.open(output, why)) {
      std::cerr << "zorvek-scan merge: " << why << '\n';
      return 2;
    }
    fd = file.fd();
  }
  DescriptorBuffer buffer(fd);
  std::ostream out(&buffer);
  std::string error;
  bool merged = mergeShards(inputs, partial, out, error);
  // A failed merge leaves OUT as it was; only the temporary file goes.
  if (merged && !output.empty()) merged = file.commit(error);
  if (!merged) {
    std::cerr << "zorvek-scan merge: " << error << '\n';
    return 2;
  }
  return 0;
}

}  // namespace zorvek::tools
