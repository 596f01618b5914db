/*
 * Pulls the sort fields out of one jsonl line with a forward pass over its top-level fields,
 * without building a Record. Fields with other names, or with a value of the wrong type, are
 * passed over, and the required ones are checked after the loop. A parser kept per thread serves
 * successive calls.
 */
#include "records/order_key.h"

#include <simdjson.h>

#include <optional>

#include "records/encoding.h"

namespace zorvek::scan {
namespace {

// One parser a thread: it keeps its buffers from line to line.
simdjson::ondemand::parser& parser() {
  thread_local simdjson::ondemand::parser one;
  return one;
}

}  // namespace

bool parseOrderKey(std::string_view line, OrderKey& key, std::string& error) {
  key = OrderKey{};
  // simdjson reads a little past the end of its input, so the line is copied into a buffer with
  // padding. The copy must outlive the document, which reads from it lazily.
  const simdjson::padded_string padded(line);
  simdjson::ondemand::document document;
  simdjson::ondemand::object object;
  if (parser().iterate(padded).get(document) != simdjson::SUCCESS ||
      document.get_object().get(object) != simdjson::SUCCESS) {
    error = "not a JSON object";
    return false;
  }
  std::optional<std::string> path;
  std::optional<std::string> base64;
  bool status = false;
  bool arg = false;
  for (auto field : object) {
    std::string_view name;
    if (field.error() != simdjson::SUCCESS ||
        field.unescaped_key().get(name) != simdjson::SUCCESS) {
      error = "not a JSON object";
      return false;
    }
    auto value = field.value();
    std::string_view text;
    std::uint64_t number = 0;
    if (name == "path" && value.get_string().get(text) == simdjson::SUCCESS) {
      // Copied, because the view points into the parser's buffer.
      path = std::string(text);
    } else if (name == "path_base64" && value.get_string().get(text) == simdjson::SUCCESS) {
      base64 = std::string(text);
    } else if (name == "status" && value.get_string().get(text) == simdjson::SUCCESS) {
      status = true;
    } else if (name == "arg" && value.get_uint64().get(number) == simdjson::SUCCESS &&
               number <= UINT32_MAX) {
      key.arg = static_cast<std::uint32_t>(number);
      arg = true;
    } else if (name == "depth" && value.get_uint64().get(number) == simdjson::SUCCESS &&
               number <= UINT32_MAX) {
      key.depth = static_cast<unsigned>(number);
    }
  }
  // The base64 form replaces the plain path, whose invalid bytes were written as U+FFFD. If it
  // does not decode, path becomes empty and the line is refused.
  if (base64) path = decodeBase64(*base64);
  if (!path || !status || !arg) {
    error = "a record needs path, status and arg";
    return false;
  }
  key.path = std::move(*path);
  return true;
}

}  // namespace zorvek::scan
