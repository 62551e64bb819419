#pragma once
// How the real machine's facts are found; deviceFacts() uses these on first call.
#include <filesystem>
#include <string>

#include "platform/device/device_facts.h"

namespace ks {

/// Reads the machine: processor count, MemTotal of `meminfo`, the operating system and model names, and the
/// device id kept in `dataFolder` (generated on first use). The screen size stays at its default and the
/// graphics facts at 0 until the renderer reports them.
DeviceFacts probeDeviceFacts(const std::filesystem::path& dataFolder,
                             const std::filesystem::path& meminfo = "/proc/meminfo");
/// MemTotal of a /proc/meminfo text in MiB; 0 when absent.
int parseMemTotalMB(const std::string& meminfoText);
/// The id stored in <folder>/device_id (32 lowercase hex digits); a missing or malformed file gets a fresh
/// random id written in its place.
std::string loadOrCreateDeviceId(const std::filesystem::path& folder);

/// What the renderer learns once its context is up (shader level on the 'shader model x 10' scale).
void setGraphicsFacts(int shaderLevel, int graphicsMemoryMB);
void setScreenSize(int width, int height);

}  // namespace ks
