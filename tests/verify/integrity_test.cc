/*
 * Feeds an IntegrityTally short sequences of member results and listing events, then compares the
 * verdict and the detail text it arrives at. One loop runs a table of such sequences, and a second
 * test turns integrity values into names and back.
 */
#include <gtest/gtest.h>

#include <functional>

#include "verify/integrity_tally.h"

namespace zorvek::verify {
namespace {

using inside::MemberCheck;

MemberCheck check(MemberCheck::Result result, std::string detail = {}) {
  MemberCheck c;
  c.result = result;
  c.detail = std::move(detail);
  return c;
}

TEST(IntegrityTally, DamageOutranksWhatIsUncheckedWhichOutranksIntact) {
  struct Case {
    const char* name;
    std::function<void(IntegrityTally&)> feed;
    Integrity integrity;
    std::string detail;
  };
  // Declared before the table because lambdas in it capture this by reference and run only in the
  // loop further down.
  const MemberCheck ok = check(MemberCheck::Result::Matched);
  const std::vector<Case> cases{
      {"all match", [&](IntegrityTally& t) { t.checked("A", ok), t.checked("B", ok); },
       Integrity::Intact, "2 members, every checksum matches"},
      {"nothing", [](IntegrityTally&) {}, Integrity::Unchecked, "no member data to check"},
      {"first damage named",
       [&](IntegrityTally& t) {
         t.checked("A", ok);
         t.unchecked("B", "method 1 not decoded");
         // C is the first mismatch, so its text becomes the detail; neither the earlier unchecked
         // B nor the later mismatch D displaces it.
         t.checked("C", check(MemberCheck::Result::Mismatch, "CRC-16 0x0001, stored 0x0002"));
         t.checked("D", check(MemberCheck::Result::Mismatch, "data ends early"));
       },
       Integrity::Damaged, "C: CRC-16 0x0001, stored 0x0002"},
      {"not decoded",
       [&](IntegrityTally& t) {
         t.checked("A", ok);
         t.unchecked("B", "method 1 not decoded");
         // A NotChecked result counts like a call to unchecked(): B and C make two, so the detail
         // gives B's reason and "1 member more".
         t.checked("C", check(MemberCheck::Result::NotChecked));
       },
       Integrity::Unchecked, "B: method 1 not decoded (and 1 member more unchecked)"},
      {"limit",
       [&](IntegrityTally& t) {
         t.checked("A", ok);
         t.stopped("member limit (1) reached");
       },
       Integrity::Unchecked, "member limit (1) reached after 1 member"},
      {"broken before any member",
       [](IntegrityTally& t) { t.listingFailed("no ARC member header in the executable"); },
       Integrity::Unchecked, "no member could be listed: no ARC member header in the executable"},
      {"listing broken",
       [&](IntegrityTally& t) {
         t.checked("A", ok);
         // After a checked member a broken listing is damage; the same call with no member before
         // it, in the case above, gives Unchecked.
         t.listingFailed("member 2 header CRC mismatch");
       },
       Integrity::Damaged, "member 2 header CRC mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IntegrityTally tally;
    c.feed(tally);
    EXPECT_EQ(tally.integrity(), c.integrity);
    EXPECT_EQ(tally.detail(), c.detail);
  }
}

TEST(Integrity, NamesGoBothWays) {
  for (const Integrity i : {Integrity::Intact, Integrity::Damaged, Integrity::Unchecked}) {
    EXPECT_EQ(integrityNamed(integrityName(i)), i);
  }
  EXPECT_EQ(integrityName(Integrity::None), "");
  // A word outside the three names above yields None.
  EXPECT_EQ(integrityNamed("contradicted"), Integrity::None);
}

}  // namespace
}  // namespace zorvek::verify
