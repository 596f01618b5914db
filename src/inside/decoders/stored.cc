/*
 * Copies the packed bytes to the output unchanged, window by window, until the size is reached or
 * the input ends; a window is skipped only after the Sink took its bytes.
 */
#include "inside/decoders/arc_decoders.h"
#include "inside/decoders/decode_stream.h"

namespace zorvek::inside {

DecodeResult decodeStored(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  decoders::ByteSource source(in);
  decoders::Sink sink(out, size);
  while (!sink.full()) {
    const std::span<const std::uint8_t> window = source.window();
    if (window.empty()) break;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(window.size(), sink.left()));
    if (!sink.put(window.data(), n)) return sink.stop();
    source.skip(n);
  }
  return sink.finish();
}

}  // namespace zorvek::inside
