/*
 * Ties a run's JSON record to the output it was written with: the writer stores a hash of the
 * output text, and the reader hashes the output at hand and compares. Both go through Fingerprint,
 * so a change to the hash disowns records already on disk.
 */
#include "results/run_record.h"

#include <cstdint>
#include <cstdio>

namespace ancestral {

namespace {

// FNV-1a, 64 bits, as 16 hexadecimal digits: enough to tell two runs' "output" apart.
std::string Fingerprint(const std::string& text) {
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

}  // namespace

std::string RunRecordText(nlohmann::ordered_json record, const std::string& outputText) {
  record["output_fingerprint"] = Fingerprint(outputText);
  return record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool ReadRunRecord(const std::string& text, const std::string& outputText, nlohmann::json& record,
                   bool& belongs, std::string& error) {
  try {
    record = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    error = std::string("'run.json' is not JSON: ") + e.what();
    return false;
  }
  // The is_object test comes first because value() throws on other JSON. A record without the
  // field does not belong.
  belongs = record.is_object() && record.value("output_fingerprint", "") == Fingerprint(outputText);
  return true;
}

}  // namespace ancestral
