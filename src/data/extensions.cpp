/*
 * Copies the top-level members of a JSON object into a map sorted by key; nested values are kept
 * whole as JSON.
 */
#include "data/extensions.h"

#include "platform/engine/log.h"

namespace ks {

std::map<std::string, nlohmann::json> Extensions::dictionaryFromJson(const std::string& str) {
    std::map<std::string, nlohmann::json> out;
    // Malformed text gives a discarded value, which the object test below also turns away.
    nlohmann::json j = nlohmann::json::parse(str, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) {
        Log::warning("not a JSON object: " + str.substr(0, 200));
        return out;
    }
    for (auto it = j.begin(); it != j.end(); ++it) out.emplace(it.key(), it.value());
    return out;
}

}  // namespace ks
