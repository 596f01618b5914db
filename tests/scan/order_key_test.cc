#include "records/order_key.h"

#include <gtest/gtest.h>

#include <string>

#include "records/record.h"
#include "records/record_json.h"

namespace zorvek::scan {
namespace {

// The key read alone is the key of the whole record, whatever its other fields.
TEST(OrderKey, IsTheKeyOfTheRecordAsWritten) {
  Record member;
  member.path = std::string("a/b\xff.zip#X/Y", 13);  // not UTF-8: path_base64
  member.arg = 7;
  member.depth = 2;
  member.member = "X/Y";
  member.container = "a/b\xff.zip";
  member.status = Status::NotRecognized;
  member.warning = "a \"quoted\" {brace}";
  std::string line;
  appendJsonl(member, line);
  line.pop_back();  // the line end
  OrderKey key;
  std::string error;
  ASSERT_TRUE(parseOrderKey(line, key, error)) << error;
  EXPECT_EQ(key.path, member.path);
  EXPECT_EQ(key.arg, 7U);
  EXPECT_EQ(key.depth, 2U);
}

TEST(OrderKey, RefusesWhatIsNoRecord) {
  for (const std::string line :
       {"", "[1,2]", "{\"path\":\"a\",\"arg\":0}", "{\"path\":\"a\",",
        "{\"status\":\"error\",\"arg\":0}", "{\"path\":\"a\",\"status\":\"error\",\"arg\":-1}"}) {
    OrderKey key;
    std::string error;
    EXPECT_FALSE(parseOrderKey(line, key, error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}

}  // namespace
}  // namespace zorvek::scan
