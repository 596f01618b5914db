/*
 * Adapts appendJsonl to the RecordWriter interface and maps an output format to its writer.
 */
#include "records/record_json.h"
#include "records/writer.h"

namespace zorvek::scan {

namespace {

class JsonlWriter final : public RecordWriter {
 public:
  void write(const Record& record, std::string& out) const override { appendJsonl(record, out); }
};

}  // namespace

std::unique_ptr<RecordWriter> makeJsonlWriter() { return std::make_unique<JsonlWriter>(); }

std::unique_ptr<RecordWriter> makeWriter(OutputFormat format, std::string_view digestName,
                                         std::vector<std::string> roots) {
  // Without a default label, a compiler can warn about a format that has no case. A value that
  // matches none still gets the jsonl writer below.
  switch (format) {
    case OutputFormat::Droid:
      return makeDroidWriter(digestName, std::move(roots));
    case OutputFormat::Csv:
      return makeCsvWriter(digestName);
    case OutputFormat::Text:
      return makeTextWriter();
    case OutputFormat::Jsonl:
      break;
  }
  return makeJsonlWriter();
}

}  // namespace zorvek::scan
