/*
 * Turns a prize into one line of five fields separated by colons, and back. Both directions must
 * keep the same field order; toText writes without checks, while fromText refuses whatever breaks
 * a prize's rules.
 */
#include "data/mini_game_prize.h"

#include <charconv>
#include <vector>

namespace ks {

std::string MiniGamePrize::toText() const {
    return std::to_string(static_cast<int>(type)) + ":" + std::to_string(amount) + ":" +
           (guaranteedCar ? "1" : "0") + ":" + std::to_string(tireIndex) + ":" + carModel;
}

std::optional<MiniGamePrize> MiniGamePrize::fromText(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Cuts at the first four colons only: "0:50:0:-1:" gives "0", "50", "0", "-1" and an empty car
    // model, which is the rest of the text.
    for (int i = 0; i < 4; ++i) {
        size_t colon = text.find(':', start);
        if (colon == std::string::npos) return std::nullopt;
        parts.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    parts.push_back(text.substr(start));
    auto number = [](const std::string& s, int& out) {
        // from_chars stops at the first character that does not fit, so the end is compared too:
        // "12x" is refused, as is a number too large for int.
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc() && end == s.data() + s.size() && !s.empty();
    };
    int type = 0, guaranteed = 0;
    MiniGamePrize prize;
    if (!number(parts[0], type) || !number(parts[1], prize.amount) || !number(parts[2], guaranteed) ||
        !number(parts[3], prize.tireIndex))
        return std::nullopt;
    if (type < 0 || type > static_cast<int>(MiniGamePieceType::TIRE) || guaranteed < 0 || guaranteed > 1)
        return std::nullopt;
    prize.type = static_cast<MiniGamePieceType>(type);
    prize.guaranteedCar = guaranteed == 1;
    prize.carModel = parts[4];
    if (prize.amount < 1) return std::nullopt;
    bool needsCar = prize.type == MiniGamePieceType::CAR || prize.type == MiniGamePieceType::TIRE;
    if (needsCar && prize.carModel.empty()) return std::nullopt;
    if (prize.type == MiniGamePieceType::TIRE && prize.tireIndex < 0) return std::nullopt;
    return prize;
}

}  // namespace ks
