// The recognizer core on in-memory files: what one examination costs once
// the bytes are in memory, without the file system. Each case is one path
// through the stages.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "recognizer/identify.h"
#include "recognizer/sample.h"

namespace zorvek {
namespace {

using namespace std::string_view_literals;

// A file held in memory; every call succeeds.
class MemoryFile final : public ExaminedFile {
 public:
  explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  bool size(std::uint64_t& bytes) override {
    bytes = bytes_.size();
    return true;
  }
  bool position(std::uint64_t offset) override {
    at_ = std::min<std::uint64_t>(offset, bytes_.size());
    return true;
  }
  bool read(std::span<std::uint8_t> into, std::size_t& delivered) override {
    delivered = std::min<std::size_t>(into.size(), bytes_.size() - at_);
    std::memcpy(into.data(), bytes_.data() + at_, delivered);
    at_ += delivered;
    return true;
  }
  bool close() override { return true; }

  void rewind() { at_ = 0; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// `size` bytes of fixed pseudo-random filler with `mark` at `offset`.
std::vector<std::uint8_t> fileOf(std::size_t size, std::size_t offset, std::string_view mark) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 0x12345678;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  if (bytes[0] == 'M') bytes[0] = 'N';
  std::copy(mark.begin(), mark.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

void examine(benchmark::State& state, std::vector<std::uint8_t> bytes) {
  MemoryFile file(std::move(bytes));
  std::array<std::uint8_t, kSampleSize> buffer{};
  Sample sample(buffer);
  for (auto _ : state) {
    file.rewind();
    Verdict verdict = examineFile(file, sample);
    benchmark::DoNotOptimize(verdict);
  }
  state.SetItemsProcessed(state.iterations());
}

// A ZIP header: the second row of the header list holds.
void HeaderHit(benchmark::State& state) { examine(state, fileOf(20000, 0, "PK\x03\x04"sv)); }

// Nothing in the header: every header row fails, then the trailer is read.
void MissReachingTrailer(benchmark::State& state) { examine(state, fileOf(20000, 0, "\x01\x02"sv)); }

// An executable over 13,500 bytes that no first-sample test matches: every
// self-extractor row fails, then the second read and its searches.
void ExecutableSecondRead(benchmark::State& state) { examine(state, fileOf(40000, 0, "MZ"sv)); }

BENCHMARK(HeaderHit);
BENCHMARK(MissReachingTrailer);
BENCHMARK(ExecutableSecondRead);

}  // namespace
}  // namespace zorvek

BENCHMARK_MAIN();
