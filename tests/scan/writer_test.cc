/*
 * Checks the text, CSV, DROID and JSON Lines writers by building records in memory and comparing
 * what comes out with literal expectations. The helpers form a chain: one builds a record, one
 * turns it into a single row, one drops the row end, and a small parser splits the rest back into
 * values. Expectations on raw rows pin the quoting, while those on parsed fields pin the values
 * and depend on the column order that the header test fixes. Many cases use names with control
 * characters, formula signs or invalid UTF-8.
 */
#include "records/writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zorvek::scan {
namespace {

// Basis, size and time are the same whatever format is asked for, so an expected row can spell
// them out; the ARJ record below carries this basis too.
Record recognizedAs(const char* shortName, std::string path) {
  Record record;
  record.path = std::move(path);
  record.status = Status::Recognized;
  record.format = findFormat(shortName);
  record.basis = "header: 50 4B 03 04 at offset 0";
  record.size = 1234;
  record.mtime = 981173106;  // 2001-02-03T04:05:06Z
  return record;
}

// Each call starts from an empty string, so the result is just what this one write adds. Since
// begin is not called, it holds no header.
std::string written(RecordWriter& writer, const Record& record) {
  std::string out;
  writer.write(record, out);
  return out;
}

// Splits one CSV row (after RFC 4180, without its CRLF) into its fields.
std::vector<std::string> csvFields(const std::string& row) {
  // Starting with one field makes an empty row count as one empty field, and a comma at the end
  // leaves an empty last one: a,, gives three fields.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (quoted) {
      // The doubled quote must be tested before the closing one. In "say ""hi""" each inner pair
      // adds one quote and is skipped whole; the last quote has no partner and ends the field.
      if (c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::string withoutCrlf(std::string row) {
  // The fatal ASSERT_ forms need a function that returns void, so a wrong row end is only recorded
  // here and the last two characters are cut all the same.
  EXPECT_GE(row.size(), 2U);
  EXPECT_EQ(row.substr(row.size() - 2), "\r\n");
  row.resize(row.size() - 2);
  return row;
}

TEST(TextWriter, WritesZorveksLineAfterThePathAsReached) {
  const auto writer = makeTextWriter();
  Record missing;
  missing.path = "gone.zip";
  missing.status = Status::Error;
  missing.missing = true;
  // Both records have the status Error; the missing flag alone decides between code 253 and code
  // 252.
  Record unreadable = missing;
  unreadable.path = "dir/locked";
  unreadable.missing = false;
  Record plain;
  plain.path = "mirror/readme.txt";
  const std::vector<std::pair<Record, std::string>> cases{
      {recognizedAs("ZIP", "mirror/pub/a.zip"),
       "mirror/pub/a.zip - Recognized as ZIP archive (2).\n"},
      {plain, "mirror/readme.txt - Not recognized.\n"},
      {unreadable, "dir/locked - error: File read error (252)\n"},
      {missing, "gone.zip - error: File not found (253)\n"},
  };
  // One writer serves all four records, so anything it carried over from one line to the next
  // would show up here.
  for (const auto& [record, line] : cases) EXPECT_EQ(written(*writer, record), line);
}

// A name must not retitle or clear the terminal that shows it.
TEST(TextWriter, ControlCharactersOfNamesAreEscaped) {
  const auto writer = makeTextWriter();
  const std::vector<std::pair<std::string, std::string>> cases{
      {"esc\x1b]0;PWNED\x07\x1b[2J", "esc\\x1b]0;PWNED\\x07\\x1b[2J"},
      {"two\nlines\r\t\x7f", "two\\x0alines\\x0d\\x09\\x7f"},
      {"c1 \xc2\x9b"
       "2J and \x9b"
       "2J",
       "c1 \\u009b2J and \\x9b2J"},
      {"caf\xc3\xa9 \xff back\\slash", "caf\xc3\xa9 \xff back\\slash"},
  };
  for (const auto& [name, shown] : cases) {
    Record plain;
    plain.path = name;
    EXPECT_EQ(written(*writer, plain), shown + " - Not recognized.\n") << shown;
  }
}

TEST(CsvWriter, HeaderNamesEveryColumnAndTheDigestOnlyWhenAsked) {
  std::string plain;
  makeCsvWriter("")->begin(plain);
  EXPECT_EQ(plain,
            "path,path_base64,size,mtime,status,format,code,description,kind,basis,puid,mime,"
            "extension_mismatch,error,warning,container,member,member_base64,depth,evidence,"
            "evidence_detail,structure_format,integrity,integrity_detail,magic_mime,magic,arg\r\n");
  std::string hashed;
  makeCsvWriter("sha256")->begin(hashed);
  // The digest goes between magic and arg, so positions 0 to 25 hold with or without it and only
  // arg moves, from 26 to 27.
  EXPECT_NE(hashed.find(",magic_mime,magic,sha256,arg\r\n"), std::string::npos);

  // Every row has as many fields as the header.
  const auto writer = makeCsvWriter("sha256");
  // The comma in the path would make an extra field if it were not quoted, so the count also
  // depends on the quoting.
  Record record = recognizedAs("ARJ", "a,b.arj");
  record.digestName = "sha256";
  record.digest = "ab12";
  EXPECT_EQ(csvFields(withoutCrlf(written(*writer, record))).size(),
            csvFields(withoutCrlf(hashed)).size());
}

TEST(CsvWriter, QuotesEveryFieldThatNeedsItAndNoOther) {
  const auto writer = makeCsvWriter("");
  // Each expected start includes the comma that ends the field. That proves where the field stops
  // and that the plain name gets no quotes.
  const std::vector<std::pair<std::string, std::string>> paths{
      {"plain/name.zip", "plain/name.zip,"},
      {"a,b.zip", "\"a,b.zip\","},
      {"say \"hi\".zip", "\"say \"\"hi\"\".zip\","},
      {"two\nlines.zip", "\"two\nlines.zip\","},
      {"carriage\rreturn.zip", "\"carriage\rreturn.zip\","},
  };
  for (const auto& [path, start] : paths) {
    const std::string row = written(*writer, recognizedAs("ZIP", path));
    EXPECT_EQ(row.substr(0, start.size()), start) << path;
    EXPECT_EQ(csvFields(withoutCrlf(row))[0], path);
  }
  Record failed;
  failed.path = "x";
  failed.status = Status::Error;
  failed.error = "open: Permission denied, it said";
  // Position 13 is the error column. The comma in the message must not split it.
  EXPECT_EQ(csvFields(withoutCrlf(written(*writer, failed)))[13], failed.error);
}

// What a spreadsheet would run as a formula is quoted with a leading '.
TEST(CsvWriter, CellsThatLookLikeFormulasAreDefused) {
  const auto writer = makeCsvWriter("");
  for (const std::string path : {"=1+2", "+cmd", "-x.zip", "@SUM(A1)", "\tx"}) {
    const std::string row = written(*writer, recognizedAs("ZIP", path));
    // The 4 counts the opening quote, the apostrophe, the closing quote and the comma: =1+2 has 4
    // characters and its field takes 8.
    EXPECT_EQ(row.substr(0, path.size() + 4), "\"'" + path + "\",") << path;
  }
  // Only the first character matters; an equals sign further on leaves the cell unquoted.
  EXPECT_EQ(written(*writer, recognizedAs("ZIP", "a=b.zip")).substr(0, 8), "a=b.zip,");
}

TEST(DroidWriter, FieldsThatLookLikeFormulasAreDefused) {
  const auto writer = makeDroidWriter("", {"."});
  // The whole path starts with a dot, and only the bare file name starts with the equals sign. The
  // commas in the search below make sure a complete field matches.
  const std::string row = written(*writer, recognizedAs("ZIP", "./=HYPERLINK(x).zip"));
  EXPECT_NE(row.find(",\"'=HYPERLINK(x).zip\","), std::string::npos) << row;
}

TEST(CsvWriter, FieldsStandWhereTheHeaderSaysAndNullsAreEmpty) {
  const auto writer = makeCsvWriter("md5");
  Record record = recognizedAs("ZIP", "x.zip");
  record.digestName = "md5";
  record.digest = "0123";
  record.evidence = Evidence::Structure;
  record.evidenceDetail = "3 members";
  record.integrity = Integrity::Damaged;
  record.integrityDetail = "A.TXT: CRC-32 0x00000001, stored 0x00000002";
  record.arg = 2;
  // With md5 there are 28 fields: the digest stands at 26 and arg at 27. The comma inside the
  // integrity detail has to survive the round trip.
  const auto fields = csvFields(withoutCrlf(written(*writer, record)));
  // error, warning, container, member, member_base64 and depth are empty.
  const std::vector<std::string> expected{"x.zip",      "",
                                          "1234",       "2001-02-03T04:05:06Z",
                                          "recognized", "ZIP",
                                          "2",          "ZIP archive",
                                          "archive",    "header: 50 4B 03 04 at offset 0",
                                          "",           "application/zip",
                                          "false",      "",
                                          "",           "",
                                          "",           "",
                                          "",           "structure",
                                          "3 members",  "",
                                          "damaged",    record.integrityDetail,
                                          "",           "",
                                          "0123",       "2"};
  EXPECT_EQ(fields, expected);

  Record member;
  member.path = "x.zip#IN/\xff.ARJ";
  member.container = "x.zip";
  member.member = "IN/\xff.ARJ";
  member.depth = 1;
  member.status = Status::NotRecognized;
  const auto memberFields = csvFields(withoutCrlf(written(*makeCsvWriter(""), member)));
  // Fatal, because the lines below index the vector without a bounds check. Without a digest the
  // row has 27 fields.
  ASSERT_EQ(memberFields.size(), 27U);
  EXPECT_EQ(memberFields[2], "");   // no size
  EXPECT_EQ(memberFields[5], "");   // no format
  EXPECT_EQ(memberFields[6], "");   // no code
  EXPECT_EQ(memberFields[12], "");  // no extension check unless recognized
  EXPECT_EQ(memberFields[15], "x.zip");
  EXPECT_EQ(memberFields[16], "IN/\xEF\xBF\xBD.ARJ");
  EXPECT_EQ(memberFields[17], "SU4v/y5BUko=");  // base64 of the raw bytes
  EXPECT_EQ(memberFields[18], "1");
}

TEST(CsvWriter, InvalidUtf8BecomesReplacementCharactersWithTheRawBytesInBase64) {
  const auto writer = makeCsvWriter("");
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"caf\xe9.zip", "caf\xEF\xBF\xBD.zip", "Y2Fm6S56aXA="},
      {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD", "wK8="},                  // an overlong '/'
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "7aCA"},  // a surrogate
      {"na\xc3\xafve", "na\xc3\xafve", ""},                              // valid UTF-8 stays
  };
  // Each rejected byte gets its own replacement character, so C0 AF gives two and ED A0 80 three.
  // This loses the original bytes, which is why the base64 column is filled for such names and
  // stays empty for valid ones.
  for (const auto& [path, shown, raw] : cases) {
    const auto fields = csvFields(withoutCrlf(written(*writer, recognizedAs("ZIP", path))));
    EXPECT_EQ(fields[0], shown);
    EXPECT_EQ(fields[1], raw);
  }
}

TEST(JsonlWriter, NamesCannotForgeARecord) {
  const auto writer = makeJsonlWriter();
  const std::string path = "a\"b\\c\nd\te\x1b[31m\x01\x7f.zip";
  const std::string line = written(*writer, recognizedAs("ZIP", path));
  ASSERT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);  // one line, whatever the name holds
  // The final newline is left out because it is below 0x20 itself. The cast keeps bytes from 0x80
  // up from turning negative where char is signed.
  for (const char c : line.substr(0, line.size() - 1)) {
    EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a raw control character";
  }
  const auto json = nlohmann::json::parse(line);
  EXPECT_EQ(json["path"], path);
  // The path is valid UTF-8, so the key is absent altogether, whereas a CSV row keeps an empty
  // column.
  EXPECT_FALSE(json.contains("path_base64"));
  EXPECT_EQ(json["format"], "ZIP");
}

TEST(Writers, MakeWriterPicksTheFormat) {
  // Each comparison uses two new writers and the same record, so a difference can only come from
  // which writer was picked.
  const Record record = recognizedAs("ZIP", "a.zip");
  EXPECT_EQ(written(*makeWriter(OutputFormat::Text, ""), record),
            written(*makeTextWriter(), record));
  EXPECT_EQ(written(*makeWriter(OutputFormat::Csv, ""), record),
            written(*makeCsvWriter(""), record));
  EXPECT_EQ(written(*makeWriter(OutputFormat::Jsonl, ""), record),
            written(*makeJsonlWriter(), record));
}

}  // namespace
}  // namespace zorvek::scan
