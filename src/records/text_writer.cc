#include <string_view>

#include "records/writer.h"

namespace zorvek::scan {

namespace {

// Appends `text` with every control character a terminal would act on
// written as an escape: C0 and DEL as \xNN, C1 as \u0080 to \u009f when
// UTF-8 encodes it, or \xNN when it stands as a byte of its own (an 8-bit
// terminal takes 0x9B for CSI). Every other byte stays as it is.
void appendShown(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1Encoded = c == 0xC2 && i + 1 < text.size() &&
                           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1Encoded) {
      const auto code = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0xF];
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
}

// zorvek's own line after the path as reached: the text format is for
// people (scripts read jsonl or csv), so no name may drive their terminal.
class TextWriter final : public RecordWriter {
 public:
  void write(const Record& record, std::string& out) const override {
    appendShown(record.path, out);
    out += " - ";
    appendShown(resultText(record), out);
    out += '\n';
  }
};

}  // namespace

std::unique_ptr<RecordWriter> makeTextWriter() { return std::make_unique<TextWriter>(); }

}  // namespace zorvek::scan
