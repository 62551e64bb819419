#pragma once
// One multiplayer room as the game server describes it: which level, what the race is to (a distance in km,
// or a score when the distance is 0), the bet each player stakes and the tint of its label.
#include <cstdint>
#include <string>

#include "platform/json/json_record.h"

namespace ks {

/// 8 bits a channel, written as {"r":..,"g":..,"b":..,"a":..}.
struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    bool operator==(const Color32&) const = default;
};

// A channel outside 0..255 makes the whole record unreadable rather than wrapping to another colour.
void to_json(Json& j, const Color32& c);
void from_json(const Json& j, Color32& c);

struct MultiPlayerGameType {
    int RoomID = 0;
    std::string Name;
    std::string Level;       // "desert", "village", "city", "winter"
    int TargetPoint = 0;     // the target score, used when TargetDistance <= 0
    int TargetDistance = 0;  // km; above 0 makes the room a distance race
    int Bet = 0;             // coins each player stakes; the winner is paid twice the bet
    Color32 Color;
    int Online = 0;  // players online, shown
    bool operator==(const MultiPlayerGameType&) const = default;
};
KS_JSON_RECORD(MultiPlayerGameType, RoomID, Name, Level, TargetPoint, TargetDistance, Bet, Color, Online)

}  // namespace ks
