#include "records/writer.h"

namespace zorvek::scan {

namespace {

// The path's bytes as they are, like zorvek's own lines: the text format is
// for people; scripts read jsonl or csv.
class TextWriter final : public RecordWriter {
 public:
  void write(const Record& record, std::string& out) const override {
    out += record.path;
    out += " - ";
    out += resultText(record);
    out += '\n';
  }
};

}  // namespace

std::unique_ptr<RecordWriter> makeTextWriter() { return std::make_unique<TextWriter>(); }

}  // namespace zorvek::scan
