#pragma once

// Records for the report's tests, made the way the scan makes them.

#include <cstdint>
#include <string>
#include <string_view>

#include "records/record.h"
#include "zorvek/zorvek.h"

namespace zorvek::report::testing {

/// A file on disk, recognized as `format` (a short name), or not recognized
/// when `format` is empty.
inline scan::Record fileRecord(std::string path, std::string_view format, std::uint64_t size,
                               std::uint32_t arg = 0) {
  scan::Record record;
  record.path = std::move(path);
  record.arg = arg;
  record.size = size;
  record.format = format.empty() ? nullptr : findFormat(format);
  record.status = record.format != nullptr ? scan::Status::Recognized : scan::Status::NotRecognized;
  if (record.format != nullptr) record.basis = "header: test";
  return record;
}

/// A member `name` of the container `container` (whose path is what it was
/// reached as), one level below it.
inline scan::Record memberRecord(const scan::Record& container, std::string name,
                                 std::string_view format, std::uint64_t size) {
  scan::Record record = fileRecord(container.path + "#" + name, format, size, container.arg);
  record.depth = container.depth + 1;
  record.container = container.path;
  record.member = std::move(name);
  return record;
}

/// A file that could not be read.
inline scan::Record errorRecord(std::string path, std::string reason, std::uint32_t arg = 0) {
  scan::Record record;
  record.path = std::move(path);
  record.arg = arg;
  record.status = scan::Status::Error;
  record.error = std::move(reason);
  return record;
}

/// The record with evidence from --verify.
inline scan::Record withEvidence(scan::Record record, scan::Evidence evidence,
                                 std::string detail = {}) {
  record.evidence = evidence;
  record.evidenceDetail = std::move(detail);
  return record;
}

/// The record with a SHA-256 digest (`hex`, padded with zeros to 64 digits).
inline scan::Record withDigest(scan::Record record, std::string hex) {
  hex.resize(64, '0');
  record.digestName = "sha256";
  record.digest = std::move(hex);
  return record;
}

}  // namespace zorvek::report::testing
