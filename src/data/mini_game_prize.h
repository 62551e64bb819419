#pragma once
// A prize of the prize game as the profile keeps it between the spin that drew it and its payment: the kind,
// the amount, and for a car or a rim the exact car and rim the spin chose, so the payment gives what the
// reveal shows, even when the game was closed in between.
#include <optional>
#include <string>

#include "data/enums.h"

namespace ks {

struct MiniGamePrize {
    MiniGamePieceType type = MiniGamePieceType::COIN;
    int amount = 0;              // coins or tickets; 1 for a car or a rim
    std::string carModel;        // CAR: the car won; TIRE: the car the rim is for
    int tireIndex = -1;          // TIRE: the rim's index in the car's list
    bool guaranteedCar = false;  // the car the second spin always wins

    bool operator==(const MiniGamePrize&) const = default;

    /// "type:amount:guaranteed:tireIndex:carModel", the stored form (car models hold no ':').
    std::string toText() const;
    /// nullopt for a text that is not a prize (damaged, or from a build that stored something else).
    static std::optional<MiniGamePrize> fromText(const std::string& text);
};

}  // namespace ks
