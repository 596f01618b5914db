#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zorvek::verify {

/// Bytes built field by field, little-endian, for the formats that no
/// Debian archiver writes (ZOO, HA).
struct Bytes {
  std::vector<std::uint8_t> data;

  Bytes& u8(std::uint32_t v) {
    data.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Bytes& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
  Bytes& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
  Bytes& text(std::string_view s) {
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    data.resize(data.size() + n);
    return *this;
  }
  /// Pads with zeros to `size` bytes.
  Bytes& to(std::size_t size) {
    data.resize(size);
    return *this;
  }
  std::size_t size() const { return data.size(); }
  void put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
};

/// A ZOO archive as the DOS archiver lays it out: the archive header, then
/// for each member its directory entry and its data, then the entry that
/// ends the chain (next = 0).
inline Bytes zooArchive(std::size_t members, std::size_t payload) {
  constexpr std::uint32_t kTag = 0xFDC4A7DC;
  constexpr std::size_t kStart = 42;
  constexpr std::size_t kEntry = 56;
  Bytes b;
  b.text("ZOO 2.10 Archive.\x1A")
      .to(20)
      .u32(kTag)
      .u32(kStart)
      .u32(0u - static_cast<std::uint32_t>(kStart))
      .u8(2)
      .u8(0);
  b.to(kStart);
  for (std::size_t i = 0; i < members; ++i) {
    const std::size_t here = b.size();
    const std::size_t data = here + kEntry;
    b.u32(kTag).u8(2).u8(0).u32(static_cast<std::uint32_t>(data + payload));
    b.u32(static_cast<std::uint32_t>(data)).u16(0).u16(0).u16(0).u32(payload).u32(payload);
    b.u8(2).u8(1).u8(0).u8(0).u32(0).u16(0).text("FILE").u8('0' + i % 10).text(".TXT");
    b.to(here + kEntry).zeros(payload);
  }
  // The entry that ends the chain: its fixed part, next = 0.
  b.u32(kTag).u8(0).u8(0).u32(0).to(b.size() + 51 - 10);
  return b;
}

/// An HA archive: "HA", the member count, and each member's header
/// (version 2, stored), path, name, machine bytes, and data.
inline Bytes haArchive(std::size_t members, std::size_t payload) {
  Bytes b;
  b.text("HA").u16(static_cast<std::uint32_t>(members));
  for (std::size_t i = 0; i < members; ++i) {
    b.u8(0x20).u32(payload).u32(payload).u32(0).u32(0);
    b.text("DOCS").u8(0).text("NOTE").u8('0' + i % 10).u8(0).u8(1).u8(0x20).zeros(payload);
  }
  return b;
}

}  // namespace zorvek::verify
