/*
 * Converts a colour tint to and from JSON, refusing a channel that is not a whole number from 0 to
 * 255.
 */
#include "services/multi_player_game_type.h"

#include <stdexcept>

namespace ks {

void to_json(Json& j, const Color32& c) { j = Json{{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}}; }

void from_json(const Json& j, Color32& c) {
    json_detail::requireObject(j, "Color");
    auto channel = [&j](const char* name, uint8_t& out) {
        auto it = j.find(name);
        // A missing or null channel keeps the value c already holds: {"r":10} read into a default
        // colour gives 10, 255, 255, 255.
        if (it == j.end() || it->is_null()) return;
        if (!it->is_number_integer())
            throw std::invalid_argument(std::string("Color.") + name + " must be a whole number");
        const int64_t v = it->get<int64_t>();
        if (v < 0 || v > 255) throw std::invalid_argument(std::string("Color.") + name + " must be 0..255");
        out = static_cast<uint8_t>(v);
    };
    channel("r", c.r);
    channel("g", c.g);
    channel("b", c.b);
    channel("a", c.a);
}

}  // namespace ks
