#pragma once
// Issues the random pass that proves a player owns a user id, and checks it. A pass carries 256 random
// bits, so a fast keyed hash is enough to make a stolen database useless for signing in (there is no
// human password to guess); only that hash is stored, and checks compare in constant time.

#include <array>
#include <string>
#include <string_view>

#include "server/storage/storage.h"

namespace kestrune::server {

using ServerKey = std::array<unsigned char, 32>;

class PassKeeper {
  public:
    /// Length of an issued pass: 32 random bytes as lower-case hex.
    static constexpr std::size_t kPassLength = 64;

    explicit PassKeeper(const ServerKey& key);

    std::string issue() const;
    PassHash hash(std::string_view pass) const;
    bool matches(std::string_view pass, const PassHash& stored) const;
    /// A keyed hash of a fixed text: stored with the players, it tells whether a key is theirs without
    /// revealing the key.
    PassHash keyCheck() const;
    bool sameKeyCheck(const PassHash& a, const PassHash& b) const;

  private:
    ServerKey key_;
};

/// The pass-hash key: serverKey (hex), else serverKeyFile, else defaultFile, which is created with 0600
/// permissions on first start — only when mayCreate, i.e. no player exists yet whose hash a new key would
/// orphan. Throws std::runtime_error with the reason.
ServerKey loadServerKey(const std::string& serverKeyHex, const std::string& serverKeyFile,
                        const std::string& defaultFile, bool mayCreate);

}  // namespace kestrune::server
