#pragma once
// Reading loosely shaped JSON (push payloads) into a key-value map.
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace ks {

class Extensions {
  public:
    /// The members of the JSON object `str`: numbers stay numbers and texts stay texts, so callers convert
    /// values themselves. Text that is not a JSON object gives an empty map (and a log line).
    static std::map<std::string, nlohmann::json> dictionaryFromJson(const std::string& str);
};

}  // namespace ks
