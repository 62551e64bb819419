#include "data/utilities.h"

#include <cctype>
#include <ctime>
#include <limits>

#include "platform/engine/object.h"

namespace ks {

int64_t Utilities::currentUtcTimestamp() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t Utilities::currentTimestamp() {
    // The local wall-clock reading taken as if it were UTC: the seconds count runs ahead of (or behind) UTC
    // by the zone's offset, which is what every stored "last shown" time was written with.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<int64_t>(timegm(&local));
}

std::chrono::year_month_day Utilities::localToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

int Utilities::calculateDeviceQualityLevel() { return calculateDeviceQualityLevel(deviceFacts()); }

int Utilities::calculateDeviceQualityLevel(const DeviceFacts& facts) {
    int score = 0;
    if (facts.processorCount > 3) ++score;
    if (facts.shaderLevel >= 30) ++score;
    if (facts.graphicsMemoryMB >= 220) ++score;
    if (facts.screenWidth >= 1280) ++score;
    if (facts.screenWidth >= 1920) ++score;
    if (facts.systemMemoryMB > 512) ++score;
    if (facts.systemMemoryMB > 1024) ++score;
    if (score > 5) return 2;
    if (score >= 3) return 1;
    return 0;
}

ControlMode Utilities::defaultControlMode() { return defaultControlMode(deviceFacts()); }

ControlMode Utilities::defaultControlMode(const DeviceFacts& facts) {
    // Without hardware keys the player holds the device and steers by tilting it; with keys (every desktop)
    // the stick or the arrow keys steer.
    return facts.keyboard == KeyboardType::Physical ? ControlMode::JOYSTICK : ControlMode::GYRO;
}

std::string Utilities::getAdID() { return deviceFacts().advertisingId; }

std::string Utilities::ucFirst(const std::string& s) {
    if (s.empty()) return s;
    std::string out = s;
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

GameObject* Utilities::AddChild(GameObject* parent, const GameObject* templateObject) {
    if (!templateObject) return nullptr;
    GameObject& child = GameObject::instantiate(*templateObject);
    if (parent) {
        child.transform().setParent(&parent->transform(), false);
        child.transform().localScale = Vec3{1, 1, 1};
        child.transform().localPosition = Vec3{0, 0, 0};
        child.layer = parent->layer;
    }
    return &child;
}

int32_t Utilities::clampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace ks
