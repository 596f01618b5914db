/*
 * Writes a run's settings as one compact JSON line and takes such lines apart, so that two outputs
 * can be compared by their headers. identityLine() builds the line; parseIdentityLine() removes
 * the shard, which leaves the same text for each shard of a run, and partialIdentity() puts a
 * shard text back in. This relies on nlohmann::json keeping object keys sorted, so that equal
 * values dump to equal bytes.
 */
#include "scan/run_identity.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "records/encoding.h"
#include "records/utf8.h"

namespace zorvek::scan {
namespace {

using nlohmann::json;

constexpr std::string_view kKey = "zorvek_scan";

// A name as it is when it is UTF-8; its bytes in base64 otherwise.
json nameValue(const std::string& name) {
  // dump() throws on a string that is not valid UTF-8, so such names must be encoded first.
  if (isValidUtf8(name)) return name;
  std::string encoded;
  appendBase64(name, encoded);
  return json{{"base64", encoded}};
}

std::string dump(const json& value) { return value.dump(); }

std::string shardText(const Shard& shard) {
  return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

// Accepts 2/4 as index 2 of 4, and refuses 0/4, 5/4 and 2/4x. On failure shard may already be
// partly written.
bool parseShardText(const std::string& text, Shard& shard) {
  const char* end = text.data() + text.size();
  auto [slash, e1] = std::from_chars(text.data(), end, shard.index);
  if (e1 != std::errc() || slash == end || *slash != '/') return false;
  auto [rest, e2] = std::from_chars(slash + 1, end, shard.count);
  return e2 == std::errc() && rest == end && shard.index >= 1 && shard.index <= shard.count;
}

}  // namespace

std::string identityLine(const ScanOptions& options, std::string_view version,
                         std::string_view listDigest, const std::vector<Status>& only) {
  const InsideOptions& limits = options.insideOptions;
  json exclude = json::array();
  for (const std::string& glob : options.walk.excludes) exclude.push_back(nameValue(glob));
  json run = {
      {"version", std::string(version)},
      {"options",
       {
           {"follow", options.walk.follow},
           {"exclude", exclude},
           {"one_file_system", options.walk.oneFileSystem},
           {"hash", options.hash},
           {"inside", options.inside},
           {"max_depth", limits.maxDepth},
           {"max_members", limits.maxMembers},
           {"max_records", limits.maxRecords},
           {"max_member_bytes", limits.maxMemberBytes},
           {"max_container_bytes", limits.maxContainerBytes},
           {"max_milliseconds", limits.maxTime.count()},
           {"verify", options.verify},
       }},
  };
  // Named only when given, so that the runs before it keep their identity.
  if (options.secondOpinion) run["options"]["second_opinion"] = true;
  if (!only.empty()) {
    // In one order whatever the command line's, each status once.
    json statuses = json::array();
    for (const Status status : {Status::Recognized, Status::NotRecognized, Status::Error}) {
      if (std::find(only.begin(), only.end(), status) != only.end()) {
        statuses.push_back(std::string(statusName(status)));
      }
    }
    run["options"]["only"] = statuses;
  }
  if (options.filesFrom) {
    json list = {{"name", nameValue(*options.filesFrom)}, {"null", options.nullSeparated}};
    if (!listDigest.empty()) list["sha256"] = std::string(listDigest);
    run["files_from"] = list;
  } else {
    json paths = json::array();
    for (const std::string& path : options.paths) paths.push_back(nameValue(path));
    run["paths"] = paths;
  }
  // A count of 1 leaves the key out, so the line equals the unsharded one.
  if (options.walk.shard.count > 1) run["shard"] = shardText(options.walk.shard);
  return dump(json{{std::string(kKey), run}});
}

// Compares text only, so the literal must match kKey and the spacing of dump().
bool isIdentityLine(std::string_view line) { return line.starts_with("{\"zorvek_scan\":"); }

bool parseIdentityLine(std::string_view line, ParsedIdentity& identity, std::string& error) {
  json header = json::parse(line, nullptr, /*allow_exceptions=*/false);
  // Malformed text parses to a discarded value, which the is_object() test turns away before
  // operator[] could throw on it.
  if (!isIdentityLine(line) || !header.is_object() || header.size() != 1 ||
      !header[std::string(kKey)].is_object()) {
    error = "its first line is not a run's identity ({\"zorvek_scan\":...})";
    return false;
  }
  json& run = header[std::string(kKey)];
  identity.shard = Shard{};
  if (run.contains("shard")) {
    if (!run["shard"].is_string() ||
        !parseShardText(run["shard"].get<std::string>(), identity.shard)) {
      error = "its identity has a shard that is not I/N";
      return false;
    }
    run.erase("shard");
  }
  identity.unsharded = dump(header);
  return true;
}

std::string identityDifference(std::string_view a, std::string_view b) {
  const json first = json::parse(a, nullptr, false);
  const json second = json::parse(b, nullptr, false);
  if (first == second) return "";
  if (!first.contains(kKey) || !second.contains(kKey)) return "the identity";
  const json& x = first[std::string(kKey)];
  const json& y = second[std::string(kKey)];
  for (const char* part : {"version", "paths", "files_from", "shard"}) {
    // A part missing on one side reads as null and so counts as different: with equal versions, a
    // run with paths against one with files_from gives "paths".
    if (x.value(part, json()) != y.value(part, json())) return part;
  }
  // Named, because xo and yo may refer to it until the function returns.
  const json none = json::object();
  const json& xo = x.contains("options") ? x["options"] : none;
  const json& yo = y.contains("options") ? y["options"] : none;
  for (const auto& [key, value] : xo.items()) {
    if (!yo.contains(key) || yo[key] != value) return "options." + key;
  }
  // The loop before covered shared keys and those only in the first; here a second_opinion given
  // only in the second run is found.
  for (const auto& [key, value] : yo.items()) {
    if (!xo.contains(key)) return "options." + key;
  }
  return "the identity";
}

std::string partialIdentity(std::string_view unsharded, std::string_view shards) {
  json header = json::parse(unsharded, nullptr, false);
  if (!header.contains(kKey)) return std::string(unsharded);
  // Replaces or adds the key with the text as given; parseIdentityLine() refuses a list such as
  // 1,3/4, since a comma and not a slash follows the 1.
  header[std::string(kKey)]["shard"] = std::string(shards);
  return dump(header);
}

}  // namespace zorvek::scan
