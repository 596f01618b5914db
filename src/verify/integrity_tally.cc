/*
 * Collects member checks, structural faults and limits as they are reported, then derives one
 * integrity and its detail on request. Each text keeps the first report of its kind, so the order
 * of calls decides which member is named. Nothing is ever cleared: one tally serves one container.
 */
#include "verify/integrity_tally.h"

#include "io/words.h"

namespace zorvek::verify {

namespace {

std::string members(std::uint64_t count) { return io::countOf(count, "member"); }

}  // namespace

void IntegrityTally::checked(std::string_view member, const inside::MemberCheck& check) {
  switch (check.result) {
    case inside::MemberCheck::Result::Matched:
      ++matched_;
      return;
    case inside::MemberCheck::Result::Mismatch:
      if (damage_.empty()) damage_ = std::string(member) + ": " + check.detail;
      return;
    case inside::MemberCheck::Result::NotChecked:
      unchecked(member, check.detail.empty() ? "not read to its end" : check.detail);
      return;
  }
}

void IntegrityTally::unchecked(std::string_view member, std::string_view why) {
  if (unchecked_++ == 0) firstUnchecked_ = std::string(member) + ": " + std::string(why);
}

void IntegrityTally::broken(std::string_view fault) {
  if (damage_.empty()) damage_ = std::string(fault);
}

void IntegrityTally::listingFailed(std::string_view fault) {
  // Once a member was seen or damage noted, a listing that breaks off is damage; before that it
  // only leaves the file unchecked.
  if (matched_ + unchecked_ > 0 || !damage_.empty()) {
    broken(fault);
    return;
  }
  if (stop_.empty()) stop_ = "no member could be listed: " + std::string(fault);
  missing_ = true;
}

void IntegrityTally::stopped(std::string_view limit) {
  if (stop_.empty()) stop_ = std::string(limit);
}

Integrity IntegrityTally::integrity() const {
  if (!damage_.empty()) return Integrity::Damaged;
  // A container without a single matched member is Unchecked, never Intact, even when nothing went
  // wrong.
  if (!stop_.empty() || unchecked_ > 0 || matched_ == 0) return Integrity::Unchecked;
  return Integrity::Intact;
}

std::string IntegrityTally::detail() const {
  switch (integrity()) {
    case Integrity::Damaged:
      return damage_;
    case Integrity::Intact:
      return members(matched_) + ", every checksum matches";
    case Integrity::Unchecked:
    case Integrity::None:
      break;
  }
  if (missing_) return stop_;
  // Mismatches need no place in this count, since one would already have made the result Damaged.
  if (!stop_.empty()) return stop_ + " after " + members(matched_ + unchecked_);
  if (unchecked_ == 0) return "no member data to check";
  std::string text = firstUnchecked_;
  if (unchecked_ > 1) text += " (and " + members(unchecked_ - 1) + " more unchecked)";
  return text;
}

}  // namespace zorvek::verify
