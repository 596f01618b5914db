#pragma once

// Reads every member of one of our own container readers, for the readers'
// tests: what it lists, what it decodes, and how each check came out.

#include <memory>
#include <string>
#include <vector>

#include "api/memory_reader.h"
#include "inside/container.h"
#include "support/run_binary.h"

namespace zorvek::inside::testing {

using Bytes = std::vector<std::uint8_t>;

struct ReadMember {
  MemberInfo info;
  MemberCheck check;
  Bytes data;  // empty when `info.unreadable`
};

struct ReadAll {
  std::vector<ReadMember> members;
  std::string fault;
};

inline Bytes fixtureBytes(const std::string& name) {
  const std::string text =
      zorvek::testing::readFile(zorvek::testing::fixturePath("inside-dos/" + name));
  return Bytes(text.begin(), text.end());
}

/// Lists and reads every member the reader that `open` makes over `bytes` gives.
template <typename Open>
ReadAll readAll(const Bytes& bytes, Open open) {
  MemoryReader file(bytes);
  const std::unique_ptr<ContainerReader> reader = open(file);
  ReadAll all;
  MemberInfo info;
  while (reader->next(info)) {
    ReadMember member{info, {}, {}};
    if (info.unreadable.empty()) {
      VectorOutput out;
      member.check = reader->read(out);
      member.data = out.bytes();
    }
    all.members.push_back(std::move(member));
  }
  all.fault = reader->fault();
  return all;
}

}  // namespace zorvek::inside::testing
