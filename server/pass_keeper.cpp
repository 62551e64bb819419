/*
 * Settles on a server key, issues random passes and reduces them to keyed hashes. loadServerKey
 * finds or creates the key, a PassKeeper holds it, issue makes a pass, and matches hashes an
 * offered pass again to compare it with the stored hash. Hashes compare only under the same key,
 * so losing or replacing it makes every stored hash useless; keyCheck and the mayCreate flag exist
 * for that case.
 */
#include "server/pass_keeper.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kestrune::server {
namespace {

// sodium_init may be called again at no harm: it returns 1 when the library is already set up, and
// only a negative result is a failure.
void ensureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string toHex(const unsigned char* bytes, std::size_t size) {
    // The extra byte holds the terminating NUL that sodium_bin2hex writes: 32 bytes need 65
    // characters, and pop_back leaves 64.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

ServerKey keyFromHex(std::string text, const std::string& origin) {
    // createKeyFile ends the file with a newline, so trailing line ends and spaces have to go
    // before the length is checked.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    ServerKey key{};
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium_hex2bin stops at a character that is not hex without failing,
    // so the length and the end position must be checked too.
    if (text.size() != key.size() * 2 ||
        sodium_hex2bin(key.data(), key.size(), text.data(), text.size(), nullptr, &length, &end) != 0 ||
        length != key.size() || end != text.data() + text.size())
        throw std::runtime_error(origin + ": the server key must be " + std::to_string(key.size() * 2) +
                                 " hex digits");
    return key;
}

std::string readSmallFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(path + ": cannot read the server key: " + std::strerror(errno));
    struct stat st {};
    // The checks run on the open descriptor, not on the path, so the file checked is the file
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error(path + ": the server key must be a regular file");
    }
    // Anyone who can read the key can check stolen pass hashes against it.
    if ((st.st_mode & 077) != 0) {
        ::close(fd);
        throw std::runtime_error(path + ": the server key file is readable by other users; chmod 600 it");
    }
    // A key takes 64 digits, so 256 bytes leave ample room; keyFromHex judges whatever was read.
    std::string text(256, '\0');
    ssize_t n = ::read(fd, text.data(), text.size());
    ::close(fd);
    if (n < 0) throw std::runtime_error(path + ": cannot read the server key");
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// Creates the key file only if it does not exist yet, so two servers starting at once never end up with
// different keys for one database.
bool createKeyFile(const std::string& path, const ServerKey& key) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // An existing file is no failure: false tells the caller to read the key already there.
        if (errno == EEXIST) return false;
        throw std::runtime_error(path + ": cannot create the server key: " + std::strerror(errno));
    }
    std::string text = toHex(key.data(), key.size()) + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // A partly written file left behind would be taken for the key at the next start and refused.
    if (!ok) {
        ::unlink(path.c_str());
        throw std::runtime_error(path + ": cannot write the server key");
    }
    return true;
}

}  // namespace

PassKeeper::PassKeeper(const ServerKey& key) : key_(key) { ensureSodium(); }

std::string PassKeeper::issue() const {
    unsigned char bytes[kPassLength / 2];
    randombytes_buf(bytes, sizeof bytes);
    std::string pass = toHex(bytes, sizeof bytes);
    // Clears the raw bytes from the stack, leaving the hex string as the copy handed out.
    sodium_memzero(bytes, sizeof bytes);
    return pass;
}

PassHash PassKeeper::hash(std::string_view pass) const {
    PassHash out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(pass.data()),
                       pass.size(), key_.data(), key_.size());
    return out;
}

bool PassKeeper::matches(std::string_view pass, const PassHash& stored) const {
    PassHash candidate = hash(pass);
    return sodium_memcmp(candidate.data(), stored.data(), stored.size()) == 0;
}

// The text is part of what is stored: changing it would make the right key look like a wrong one.
PassHash PassKeeper::keyCheck() const { return hash("kestrune server key check"); }

bool PassKeeper::sameKeyCheck(const PassHash& a, const PassHash& b) const {
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

ServerKey loadServerKey(const std::string& serverKeyHex, const std::string& serverKeyFile,
                        const std::string& defaultFile, bool mayCreate) {
    // Needed here as well as in the constructor, because the key is drawn from libsodium's random
    // source before a PassKeeper can hold it.
    ensureSodium();
    if (!serverKeyHex.empty()) return keyFromHex(serverKeyHex, "server key setting");
    if (!serverKeyFile.empty()) return keyFromHex(readSmallFile(serverKeyFile), serverKeyFile);
    if (defaultFile.empty())
        throw std::runtime_error("no server key: give a key or a key file for this database");
    if (!mayCreate && ::access(defaultFile.c_str(), F_OK) != 0)
        throw std::runtime_error(
            defaultFile +
            ": the server key of this database is missing; restore it (a new key would lock "
            "every existing player out)");
    ServerKey fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    // The fresh key counts only if this call created the file. Otherwise it is dropped and the key
    // on disk is used.
    if (createKeyFile(defaultFile, fresh)) return fresh;
    return keyFromHex(readSmallFile(defaultFile), defaultFile);
}

}  // namespace kestrune::server
