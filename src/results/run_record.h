// "run.json": the record of how a run made its "output" (version, command line, options, times,
// warnings, the sweep's settings, the ancestors' figures), written beside it and with it.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace ancestral {

// `record` as run.json holds it, with "output_fingerprint" added: a hash of `outputText`, by which
// a reader tells a record of this "output" from one an earlier run left (the program run without
// arguments writes no record).
std::string RunRecordText(nlohmann::ordered_json record, const std::string& outputText);

// Reads run.json. False with `error` when it is not JSON; otherwise `belongs` says whether it was
// written with `outputText`.
bool ReadRunRecord(const std::string& text, const std::string& outputText, nlohmann::json& record,
                   bool& belongs, std::string& error);

}  // namespace ancestral
