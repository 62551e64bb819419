#pragma once
// The settings record every sync reply carries: rooms, offers and tuning, authored by the operator in a
// JSON file and checked field by field at start-up, so a typo stops the server with the file and field
// named instead of reaching every player's game.

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>

namespace kestrune::server {

class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SettingsRecord {
  public:
    /// Reads the operator's file and fills in the country. Throws SettingsError naming file and field.
    static SettingsRecord load(const std::string& path, const std::string& countryCode);
    /// Same checks on JSON already in memory; `origin` names it in errors.
    static SettingsRecord fromJson(const std::string& text, const std::string& countryCode,
                                   const std::string& origin);

    /// The record as the game reads it, fields in the game's order.
    const nlohmann::ordered_json& record() const { return record_; }
    /// The record serialised once; every sync reply embeds this text.
    const std::string& text() const { return text_; }
    int versionCode() const { return versionCode_; }
    bool hasRoom(long long roomId) const { return roomIds_.count(roomId) > 0; }

  private:
    nlohmann::ordered_json record_;
    std::string text_;
    int versionCode_ = 0;
    std::set<long long> roomIds_;
};

}  // namespace kestrune::server
