#include "recognizer/identify.h"

#include <algorithm>

#include "recognizer/archive_header.h"
#include "recognizer/self_extractor.h"
#include "recognizer/trailer.h"

namespace zorvek {

Verdict examineFile(ExaminedFile& file, Sample& sample) {
  std::uint64_t size = 0;
  sample.setBytesRead(0);
  if (!file.size(size)) return Verdict::readError();
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, kSampleSize));
  // A file that shrank since its size was taken delivers fewer bytes: that is
  // a failed read, not a shorter sample.
  if (count > 0 && !readExact(file, sample.buffer().first(count))) return Verdict::readError();
  sample.setBytesRead(static_cast<std::int32_t>(count));

  TextWindow header;
  header.fillFromSample(sample, 0, TextWindow::kCapacity);
  // "MZ" at position 1 is its first occurrence whatever follows: a compare
  // in place, no search.
  if (header.bytesAt(0, "MZ")) return recognizeSelfExtractor(file, sample);

  if (const Rule* rule = archiveHeaderRule(sample, header)) {
    return Verdict::recognized(rule->shortName,
                               basisOf("header", *rule, RuleInput{header, sample}, {}));
  }
  return recognizeTrailer(file, sample);
}

}  // namespace zorvek
