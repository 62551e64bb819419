#pragma once
// Small stateless helpers used across the game: the clocks in whole seconds, the device-dependent defaults of
// the graphics quality and the control mode, the advertising id, and a few conveniences.
#include <chrono>
#include <cstdint>
#include <string>

#include "data/enums.h"
#include "platform/device/device_facts.h"

namespace ks {

class GameObject;

class Utilities {
  public:
    /// Whole seconds from 1970-01-01 00:00 to the local date and time now, with no time-zone conversion
    /// (so it runs ahead of UTC by the zone's offset). Every "last shown" time and reminder interval uses it.
    static int64_t currentTimestamp();
    /// Whole seconds since 1970-01-01 00:00 UTC: the free-car periods and the install time count in these.
    static int64_t currentUtcTimestamp();
    /// The local calendar date today.
    static std::chrono::year_month_day localToday();

    /// 0, 1 or 2 from the machine's processors, graphics, memory and screen width.
    static int calculateDeviceQualityLevel();
    static int calculateDeviceQualityLevel(const DeviceFacts& facts);
    /// Tilt steering on machines without hardware keys, the on-screen joystick everywhere else.
    static ControlMode defaultControlMode();
    static ControlMode defaultControlMode(const DeviceFacts& facts);
    /// The platform's advertising id; empty when there is none (always on desktop).
    static std::string getAdID();
    /// s with its first character upper-cased; empty stays empty.
    static std::string ucFirst(const std::string& s);
    /// A new object made from the template, placed under the parent at its origin with scale 1 and the
    /// parent's layer. Returned also when there is no parent to place it under.
    static GameObject* AddChild(GameObject* parent, const GameObject* templateObject);

    /// The store's ints are 32-bit: times and counts beyond that range are held at its ends, never wrapped.
    static int32_t clampToInt32(int64_t v);
};

}  // namespace ks
