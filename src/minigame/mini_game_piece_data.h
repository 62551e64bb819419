#pragma once
// One prize kind of the prize game: what it pays, how much it weighs in the draw, and how its reveal looks
// and sounds (a bigger win plays a bigger sound, rains coins or confetti and stays enlarged longer).
#include <string>

#include "data/enums.h"

namespace ks {

/// The particle effect a revealed piece switches on.
enum class PrizeEffect { NONE, COIN_RAIN_7S, COIN_RAIN_3S, CONFETTI_2S };

struct MiniGamePieceData {
    MiniGamePieceType type = MiniGamePieceType::COIN;
    int amount = 1;          // coins or tickets; 1 for a car and a rim
    float waitDuration = 4;  // seconds the revealed piece stays enlarged; set by prepare()
    AudioType audioType = AudioType::UI_SMALL_WIN;  // set by prepare()
    PrizeEffect particle = PrizeEffect::NONE;       // set by prepare()
    int count = 0;                                  // authored, not read by the game
    int realCount = 0;  // weight in the draw: how many times the prize enters the draw list

    /// Sets the reveal's sound, wait and effect from the kind and the amount.
    void prepare();
    /// The piece's label: the amount with thousands separators, or the free car and free rim terms
    /// translated.
    std::string label() const;
    bool samePrize(MiniGamePieceType t, int a) const { return type == t && amount == a; }
};

}  // namespace ks
