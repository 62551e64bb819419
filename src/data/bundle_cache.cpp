/*
 * Matches level bundles on disk against one shared manifest and hands the good ones to the level
 * library. A download goes from temporaryFile() through acceptDownload() into the cache folder,
 * and ensureLoaded() later checks it again, decodes it and registers the level. Both paths go
 * through check(), so they agree on what a good bundle is.
 */
#include "data/bundle_cache.h"

#include <fstream>
#include <sstream>

#include "data/level_library.h"
#include "platform/engine/log.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/sha256.h"

namespace ks {

namespace fs = std::filesystem;

namespace {
// Keeps an unfinished download from being taken for a cached bundle; removeLeftovers() searches
// for it.
constexpr const char* temporarySuffix = ".part";

bool& manifestRead() {
    static bool read = false;
    return read;
}

// The flag goes up before the file is read, so a manifest that fails to load is tried and logged
// once, not on every call.
LevelManifest& shared() {
    static LevelManifest m;
    bool& read = manifestRead();
    if (!read) {
        read = true;
        std::string error;
        m = LevelManifest::loadFile(LevelManifest::builtFile(), error);
        if (!error.empty()) Log::error("level manifest: " + error);
    }
    return m;
}

// Size first: a short or long file is refused without reading it through. The reason is a term for the
// player; the log keeps the figures.
std::string check(const LevelManifest::Entry& entry, const fs::path& file) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) return "bundleunreadable";
    const std::string figures =
        " (" + std::to_string(size) + " bytes, the manifest says " + std::to_string(entry.size) + ")";
    if (size != entry.size) {
        Log::warning("level bundle " + entry.bundle + " has the wrong size" + figures);
        // With 1000 bytes in the manifest, a file of 900 is "bundlecutshort" and one of 1100 is
        // "bundletoolarge".
        return size < entry.size ? "bundlecutshort" : "bundletoolarge";
    }
    std::optional<FileDigest> digest = sha256OfFile(file);
    if (!digest) return "bundleunreadable";
    // The size is compared again because the file could have changed between the size query and
    // the hashing.
    if (digest->size != entry.size || digest->sha256 != entry.sha256) {
        Log::warning("level bundle " + entry.bundle + " has SHA-256 " + digest->sha256 +
                     ", the manifest says " + entry.sha256);
        return "bundledamaged";
    }
    return {};
}

std::string load(const LevelManifest::Entry& entry, const fs::path& file) {
    if (std::string e = check(entry, file); !e.empty()) return e;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    LevelDescription::Result r = LevelBundle::decode(bytes.str(), entry.bundle);
    // A bundle can decode well and still hold another level, so its id must match the entry before
    // the level is registered.
    if (!r.ok() || r.level->id != entry.id) {
        Log::warning(r.ok() ? entry.bundle + " holds the level \"" + r.level->id + "\"" : r.error);
        return "bundleunreadable";
    }
    LevelLibrary::addLoaded(r.level);
    return {};
}
}  // namespace

const LevelManifest& BundleCache::manifest() { return shared(); }

void BundleCache::useManifest(LevelManifest m) {
    // Raising the flag first keeps shared() from reading the built manifest just to have it
    // overwritten.
    manifestRead() = true;
    shared() = std::move(m);
}

// Only lowers the flag: the old manifest stays in place until the next call of shared() reads the
// file again.
void BundleCache::reset() { manifestRead() = false; }

fs::path BundleCache::folder() { return Folders::data() / "bundles" / ("v" + std::to_string(version)); }

fs::path BundleCache::cachedFile(const std::string& id) { return folder() / (id + LevelBundle::extension); }

// The random digits give two downloads of the same level separate files. A failure to create the
// folder is not reported here.
fs::path BundleCache::temporaryFile(const std::string& id) {
    std::error_code ec;
    fs::create_directories(folder(), ec);
    return folder() / (id + LevelBundle::extension + "." + randomHexDigits(12) + temporarySuffix);
}

const LevelManifest::Entry* BundleCache::streamed(const std::string& id) {
    const LevelManifest::Entry* e = manifest().find(id);
    return e && e->tile.streamed ? e : nullptr;
}

bool BundleCache::isCached(const std::string& id) {
    // The id becomes part of a path, so its form is checked before the disk is touched.
    if (!LevelDescription::isLevelId(id)) return false;
    std::error_code ec;
    return fs::is_regular_file(cachedFile(id), ec);
}

std::string BundleCache::acceptDownload(const std::string& id, const fs::path& temporary) {
    std::error_code ec;
    const LevelManifest::Entry* entry = streamed(id);
    std::string error = entry ? check(*entry, temporary) : "bundleunknown";
    if (error.empty()) {
        fs::rename(temporary, cachedFile(id), ec);
        if (ec) {
            Log::warning("level bundle " + id + " cannot be kept: " + ec.message());
            error = "bundlenotsaved";
        }
    }
    // After a successful rename nothing is left under this name and the call does nothing; after a
    // refusal it deletes the rejected file.
    fs::remove(temporary, ec);
    if (!error.empty()) Log::warning("level bundle " + id + " refused: " + error);
    return error;
}

std::string BundleCache::ensureLoaded(const std::string& id) {
    const LevelManifest::Entry* entry = streamed(id);
    if (!entry || LevelLibrary::isLoaded(id)) return {};
    if (!isCached(id)) return "bundlenotdownloaded";
    std::string error = load(*entry, cachedFile(id));
    if (!error.empty()) {
        Log::warning("cached level bundle " + id + " deleted: " + error);
        std::error_code ec;
        fs::remove(cachedFile(id), ec);
    }
    return error;
}

std::string BundleCache::loadBundleFile(const std::string& id, const fs::path& file) {
    const LevelManifest::Entry* entry = streamed(id);
    if (!entry) return "bundleunknown";
    return load(*entry, file);
}

void BundleCache::removeLeftovers() {
    std::error_code ec;
    // With the error code, a folder that does not exist yet gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry& f : fs::directory_iterator(folder(), ec)) {
        const std::string name = f.path().filename().string();
        // Every matching file goes, including that of a running download, so call this before
        // downloads start.
        if (name.size() > 5 && name.ends_with(temporarySuffix)) fs::remove(f.path(), ec);
    }
}

}  // namespace ks
