/*
 * Checks base64 both ways: encoding and decoding give the same bytes back, and text that is not in
 * the strict padded form yields no value.
 */
#include "records/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek::scan {
namespace {

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) {
    std::string text;
    appendBase64(bytes, text);
    // Each started group of three bytes takes four characters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
    EXPECT_EQ(text.size(), 4 * ((bytes.size() + 2) / 3));
    EXPECT_EQ(decodeBase64(text), bytes) << i;
    bytes += static_cast<char>(255 - i);
  }
  std::string text = "x";
  appendBase64(std::string_view("\xff\x00\x01", 3), text);  // after what is there
  EXPECT_EQ(text, "x/wAB");
}

TEST(Base64, RejectsAnythingButThePlainPaddedForm) {
  for (const std::string_view bad : {"QQ", "QQ=A", "Q===", "QU I", " QUI=", "QUJ\n", "QU*="}) {
    EXPECT_EQ(decodeBase64(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(decodeBase64("QQ=="), "A");
  EXPECT_EQ(decodeBase64("QUI="), "AB");
  EXPECT_EQ(decodeBase64(""), "");
}

}  // namespace
}  // namespace zorvek::scan
