/*
 * Gathers facts about the machine into one cached DeviceFacts guarded by factsMutex. The first
 * deviceFacts() call probes the system while holding the lock, so concurrent first callers wait
 * for a single probe. The graphics and screen setters copy the current facts, change two fields
 * and store the whole struct back, which triggers the probe if nothing is cached yet. Calling
 * setDeviceFacts() before any read skips the probe, and with it the device_id file.
 */
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/device/device_probe.h"
#include "platform/engine/log.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"

namespace ks {
namespace fs = std::filesystem;

namespace {

std::mutex factsMutex;
std::optional<DeviceFacts> facts;

// A file that cannot be read gives an empty string, which validId() rejects and probeDeviceFacts()
// takes as a missing name.
std::string readFirstLine(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

bool validId(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id) {
        // isxdigit() also accepts A to F, so capitals need their own test.
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

}  // namespace

int parseMemTotalMB(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Searching backwards from position 0 can only match at the start of the line, which makes
        // this a prefix test; 9 below is the length of the prefix.
        if (line.rfind("MemTotal:", 0) != 0) continue;
        std::istringstream fields(line.substr(9));
        long long kb = 0;
        std::string unit;
        if (!(fields >> kb) || kb < 0) return 0;
        fields >> unit;
        // "MemTotal: 16384000 kB" gives 16000; a unit other than kB counts as unknown and gives 0.
        if (unit == "kB" || unit.empty()) return static_cast<int>(kb / 1024);
        return 0;
    }
    return 0;
}

std::string loadOrCreateDeviceId(const fs::path& folder) {
    fs::path path = folder / "device_id";
    std::string id = readFirstLine(path);
    if (validId(id)) return id;
    std::error_code ec;
    if (fs::exists(path, ec))
        Log::warning("device id in " + path.string() + " is malformed; making a new one");

    id = randomHexDigits(32);
    // A failed store is only logged: the new id is still returned and serves this run.
    if (std::string problem = writeFileAtomically(path, id + "\n"); !problem.empty())
        Log::error("cannot store the device id in " + path.string() + " (" + problem +
                   "); it changes next start");
    return id;
}

DeviceFacts probeDeviceFacts(const fs::path& dataFolder, const fs::path& meminfo) {
    DeviceFacts f;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    // hardware_concurrency() may return 0 when it cannot tell, so the fallback is raised to at
    // least 1.
    f.processorCount = online > 0 ? static_cast<int>(online)
                                  : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    std::ifstream in(meminfo);
    std::stringstream text;
    text << in.rdbuf();
    f.systemMemoryMB = parseMemTotalMB(text.str());
    utsname u{};
    if (uname(&u) == 0) f.operatingSystem = std::string(u.sysname) + " " + u.release;
    std::string vendor = readFirstLine("/sys/class/dmi/id/sys_vendor");
    std::string product = readFirstLine("/sys/class/dmi/id/product_name");
    f.deviceModel =
        vendor.empty() && product.empty() ? "PC" : (vendor + (vendor.empty() ? "" : " ") + product);
    f.keyboard = KeyboardType::Physical;
    f.advertisingId.clear();
    f.deviceUniqueId = loadOrCreateDeviceId(dataFolder);
    return f;
}

const DeviceFacts& deviceFacts() {
    std::lock_guard lock(factsMutex);
    if (!facts) facts = probeDeviceFacts(Folders::data());
    return *facts;
}

void setDeviceFacts(const DeviceFacts& f) {
    std::lock_guard lock(factsMutex);
    facts = f;
}

void setGraphicsFacts(int shaderLevel, int graphicsMemoryMB) {
    // No lock is held here, because both calls take factsMutex themselves and it is not recursive.
    DeviceFacts f = deviceFacts();
    f.shaderLevel = shaderLevel;
    f.graphicsMemoryMB = graphicsMemoryMB;
    setDeviceFacts(f);
}

void setScreenSize(int width, int height) {
    DeviceFacts f = deviceFacts();
    f.screenWidth = width;
    f.screenHeight = height;
    setDeviceFacts(f);
}

}  // namespace ks
