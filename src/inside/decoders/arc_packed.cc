/*
 * Expands run-length packed data by feeding each input window through Rle90 into the sink.
 */
#include "inside/decoders/arc_decoders.h"
#include "inside/decoders/decode_stream.h"

namespace zorvek::inside {

DecodeResult decodeArcPacked(PackedInput& in, DecodedOutput& out, std::uint64_t size) {
  decoders::ByteSource source(in);
  decoders::Sink sink(out, size);
  decoders::Rle90 rle(sink);
  auto step = decoders::Rle90::Step::More;
  while (step == decoders::Rle90::Step::More && !sink.full()) {
    const std::span<const std::uint8_t> window = source.window();
    if (window.empty()) break;
    step = rle.feed(window);
    // Skipping the whole window is right even if feed() stopped inside it: nothing reads the
    // source after that.
    source.skip(window.size());
  }
  return decoders::endOf(step, rle, sink);
}

}  // namespace zorvek::inside
