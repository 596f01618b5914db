/*
 * Checks that a record written as one line of JSON keeps its field order, stays a single line
 * whatever its path holds, and can be read back. Records are built by hand, written by appendJsonl
 * and then either compared as text, parsed by an independent JSON library, or returned through
 * parseJsonl. Paths are raw bytes, so those that are not valid UTF-8 travel twice: once readable
 * and once exact.
 */
#include "records/record_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zorvek::scan {
namespace {

// The base record that other tests copy and alter. Its fields are all valid, so a failure points
// to the one field a test changed.
Record recognizedZip() {
  Record r;
  r.path = "mirror/pub/x.zip";
  r.size = 1234;
  r.mtime = 981173106;  // 2001-02-03T04:05:06Z
  r.status = Status::Recognized;
  r.format = findFormat("ZIP");
  r.basis = "header: 50 4B 03 04 at offset 0";
  r.puid = "x-fmt/263";
  r.arg = 2;
  return r;
}

// The result includes the newline that ends each record, which the tests below count on.
std::string line(const Record& r) {
  std::string out;
  appendJsonl(r, out);
  return out;
}

TEST(Jsonl, WritesTheFieldsInTheirOrder) {
  // The whole text is compared, since a JSON parser would not notice a changed order. The
  // description, kind and MIME type are not set on the record.
  EXPECT_EQ(line(recognizedZip()),
            R"({"path":"mirror/pub/x.zip","size":1234,"mtime":"2001-02-03T04:05:06Z",)"
            R"("status":"recognized","format":"ZIP","code":2,"description":"ZIP archive",)"
            R"j("kind":"archive","basis":"header: 50 4B 03 04 at offset 0","puid":"x-fmt/263",)j"
            R"("mime":"application/zip","extension_mismatch":false,"arg":2})"
            "\n");
  // Fields without a value are written as null and keep their place, while the error appears just
  // when there is one. The first record has no error field at all.
  Record missing;
  missing.path = "gone";
  missing.status = Status::Error;
  missing.error = "stat: No such file or directory";
  EXPECT_EQ(line(missing),
            R"({"path":"gone","size":null,"mtime":null,"status":"error","format":null,)"
            R"("code":null,"description":null,"kind":null,"basis":null,"puid":null,)"
            R"("mime":null,"extension_mismatch":null,)"
            R"("error":"stat: No such file or directory","arg":0})"
            "\n");
}

TEST(Jsonl, NoNameCanForgeARecord) {
  // Each name, written and parsed back by a real JSON parser, is one line
  // holding one object whose path is the name.
  const std::vector<std::string> names{"a\"b",
                                       "back\\slash",
                                       "new\nline",
                                       "tab\there",
                                       "esc\x1b[31mred",
                                       "nul\x01\x1f\x7f",
                                       "\"},{\"path\":\"forged",
                                       "caf\xc3\xa9",
                                       "\xe2\x80\xa8 separator"};
  for (const std::string& name : names) {
    Record r = recognizedZip();
    r.path = name;
    const std::string text = line(r);
    // The first newline found must be the last byte, so a raw newline inside the path would fail
    // here before any parsing.
    ASSERT_EQ(text.find('\n'), text.size() - 1) << name;
    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json["path"], name);
    EXPECT_FALSE(json.contains("path_base64")) << name;
  }
}

// In these cases each bad byte of an overlong, surrogate or out-of-range sequence gets its own
// U+FFFD: the three bytes ED A0 80 become three of them. The shown path therefore can't be turned
// back into the name.
TEST(Jsonl, InvalidUtf8GetsReplacementCharactersAndTheRawBytesInBase64) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"bad\xff.zip", "bad\xef\xbf\xbd.zip"},
      {"\xc3", "\xef\xbf\xbd"},                                  // a sequence cut short
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                  // an overlong '/'
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // > U+10FFFF
  };
  for (const auto& [raw, shown] : cases) {
    Record r = recognizedZip();
    r.path = raw;
    const auto json = nlohmann::json::parse(line(r));
    EXPECT_EQ(json["path"], shown);
    ASSERT_TRUE(json.contains("path_base64"));
    Record back;
    std::string error;
    // Reading back must prefer the base64 form, or the path would return with replacement
    // characters and name no file on disk.
    ASSERT_TRUE(parseJsonl(line(r), back, error)) << error;
    EXPECT_EQ(back.path, raw);
  }
}

TEST(Jsonl, ParsesBackWhatItWrote) {
  Record member = recognizedZip();
  member.path = "a\xff.zip#DIR/\xfe.ARJ";
  member.container = "a\xff.zip";
  member.member = "DIR/\xfe.ARJ";
  member.depth = 1;
  // A member without a time, so the optional value has to survive as absent and not come back as
  // zero.
  member.mtime.reset();
  member.warning = "trailer not read";
  member.evidence = Evidence::Contradicted;
  member.evidenceDetail = "member 1 name not terminated";
  member.structureFormat = "GZIP";
  member.magicMime = "application/x-object";
  member.magic = "ELF 64-bit LSB relocatable";
  member.integrity = Integrity::Unchecked;
  member.integrityDetail = "M1.TXT: method 1 not decoded";
  member.digestName = "sha256";
  member.digest = "00ff";
  Record error;
  error.path = "dir";
  error.status = Status::Error;
  error.error = "opendir: Permission denied";
  error.digestName = "md5";
  for (const Record& r : {recognizedZip(), member, error}) {
    Record back;
    std::string message;
    ASSERT_TRUE(parseJsonl(line(r), back, message)) << message;
    // Comparing the rewritten lines covers the fields that are written without naming them one by
    // one. The container is also compared directly, as its raw bytes include one that is not
    // UTF-8.
    EXPECT_EQ(line(back), line(r));
    EXPECT_EQ(back.container, r.container);
  }
}

// In order: nothing, an object cut short, an array, no status, an unknown format, an unknown
// status and a negative argument index. Each must also leave a message.
TEST(Jsonl, RejectsWhatIsNotARecord) {
  for (const std::string_view text :
       {"", "{\"path\":\"a\",\"status\":\"recognized\"", "[1,2]", "{\"path\":\"a\",\"arg\":0}",
        R"({"path":"a","status":"recognized","format":"NOPE","arg":0})",
        R"({"path":"a","status":"odd","arg":0})", R"({"path":"a","status":"error","arg":-1})"}) {
    Record r;
    std::string error;
    EXPECT_FALSE(parseJsonl(text, r, error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace zorvek::scan

namespace zorvek::scan {
namespace {

// The negative cases need division that rounds down: -1 is the last second of the day before the
// epoch, not second -1 of day 0. The two null cases lie one second outside the years 0000 to 9999.
TEST(Jsonl, MtimeIsRfc3339InUtcOrNullOutsideFourDigitYears) {
  const std::vector<std::pair<std::int64_t, const char*>> cases{
      {0, "\"1970-01-01T00:00:00Z\""},
      {-1, "\"1969-12-31T23:59:59Z\""},
      {981173106, "\"2001-02-03T04:05:06Z\""},
      {951868799, "\"2000-02-29T23:59:59Z\""},
      {-86401, "\"1969-12-30T23:59:59Z\""},
      {253402300799, "\"9999-12-31T23:59:59Z\""},
      {253402300800, "null"},
      {-62167219200, "\"0000-01-01T00:00:00Z\""},
      {-62167219201, "null"},
  };
  for (const auto& [seconds, shown] : cases) {
    Record r = recognizedZip();
    r.mtime = seconds;
    const std::string text = line(r);
    EXPECT_NE(text.find(std::string("\"mtime\":") + shown + ","), std::string::npos)
        << seconds << ": " << text;
    Record back;
    std::string error;
    ASSERT_TRUE(parseJsonl(text, back, error)) << error;
    // The view makes this compare characters; two plain pointers would compare addresses. A time
    // written as null is lost, so only the others are expected back.
    if (std::string_view(shown) != "null") {
      EXPECT_EQ(back.mtime, seconds);
    }
  }
}

}  // namespace
}  // namespace zorvek::scan
