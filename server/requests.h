#pragma once
// The forms the game posts, read and checked. Each reader throws RequestError(400) at the first field
// that is missing, repeated, too long, of the wrong characters or out of range; nothing of a refused
// form is used.

#include <cstdint>
#include <optional>
#include <string>

#include "server/form_fields.h"
#include "server/storage/storage.h"

namespace kestrune::server {

class SettingsRecord;

constexpr std::int64_t kMaxId = 2147483647;  // the game keeps ids in 32-bit ints

/// "user_id" and "pass" as a form carries them; userId 0 asks for a new player (sync only).
struct Credentials {
    std::int64_t userId = 0;
    std::string pass;
};

struct SyncRequest {
    Credentials credentials;
    PlayerProfile profile;
};

struct FindGameRequest {
    Credentials credentials;
    std::int64_t roomId = 0;
    std::string carData;
    bool rematch = false;
    std::int64_t gameId = 0;      // rematch only
    std::int64_t opponentId = 0;  // rematch only
    std::string opponentCar;      // rematch only
};

struct SaveGameRequest {
    Credentials credentials;
    std::int64_t version = 0;
    std::int64_t gameId = 0;
    std::int64_t roomId = 0;
    std::int64_t seed = 0;
    bool isPlayer1 = false;
    bool didWin = false;
    bool didFinish = false;
    std::string carData;
    std::optional<std::string> carPositions;  // Base64, absent when the run recorded none
    std::optional<std::string> ingameData;    // Base64, absent when the run recorded none
};

struct CancelGameRequest {
    Credentials credentials;
    std::int64_t gameId = 0;
};

/// A player's credentials; allowNew lets "user_id" 0 (or no "user_id" and "pass" at all) through.
Credentials readCredentials(const FormFields& form, bool allowNew);
SyncRequest readSyncRequest(const FormFields& form);
FindGameRequest readFindGameRequest(const FormFields& form, const SettingsRecord& settings);
SaveGameRequest readSaveGameRequest(const FormFields& form, const SettingsRecord& settings,
                                    std::size_t maxBody);

CancelGameRequest readCancelGameRequest(const FormFields& form);
/// The players online per room: only the player's credentials.
Credentials readRoomsOnlineRequest(const FormFields& form);

/// Checks the JSON of a car as the game writes it (CarModel, ColorID, DecalID, TireID and the five stats).
void checkCarData(const std::string& field, const std::string& json);

}  // namespace kestrune::server
