/*
 * Checks how facts about the machine are parsed, stored and replaced. A meminfo text becomes a
 * size in mebibytes, a device id is kept in a folder, and the probe joins both into one
 * DeviceFacts. The last case works on shared facts that setters change and deviceFacts() reads
 * back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/device/device_probe.h"
#include "platform/engine/log.h"
#include "support/temp_folder.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

TEST(DeviceFactsTest, MemTotalIsReadInMebibytes) {
    // The kB figure is divided by 1024 and the fraction dropped: 16303424 / 1024 = 15921.3 gives
    // 15921. The wanted line need not come first, and a missing or non-numeric value yields 0.
    EXPECT_EQ(parseMemTotalMB("MemFree:  100 kB\nMemTotal:       16303424 kB\n"), 15921);
    EXPECT_EQ(parseMemTotalMB("MemTotal: 1024 kB\n"), 1);
    EXPECT_EQ(parseMemTotalMB("MemFree: 5 kB\n"), 0);
    EXPECT_EQ(parseMemTotalMB("MemTotal: lots\n"), 0);
    EXPECT_EQ(parseMemTotalMB(""), 0);
}

TEST(DeviceFactsTest, DeviceIdIsMadeOnceAndKept) {
    testing_support::TempFolder temp;
    Log::setEcho(false);
    std::string first = loadOrCreateDeviceId(temp.path());
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(loadOrCreateDeviceId(temp.path()), first);
    testing_support::TempFolder other;
    EXPECT_NE(loadOrCreateDeviceId(other.path()), first) << "two installs must not share an id";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next load. It is no 32-digit hex id and has to be replaced, not returned.
    std::ofstream(temp.path() / "device_id") << "../../etc/passwd\n";
    std::string replaced = loadOrCreateDeviceId(temp.path());
    EXPECT_EQ(replaced.size(), 32u);
    EXPECT_NE(replaced, first);
    Log::setEcho(true);
}

TEST(DeviceFactsTest, TheRealMachineIsProbed) {
    testing_support::TempFolder temp;
    fs::path meminfo = temp.path() / "meminfo";
    std::ofstream(meminfo) << "MemTotal: 8388608 kB\n";
    DeviceFacts f = probeDeviceFacts(temp.path(), meminfo);
    EXPECT_GE(f.processorCount, 1);
    EXPECT_EQ(f.systemMemoryMB, 8192);
    EXPECT_EQ(f.keyboard, KeyboardType::Physical);
    EXPECT_TRUE(f.advertisingId.empty());
    EXPECT_EQ(f.deviceUniqueId, loadOrCreateDeviceId(temp.path()));
    EXPECT_EQ(f.shaderLevel, 0) << "unknown until the renderer reports it";
    EXPECT_GT(probeDeviceFacts(temp.path()).systemMemoryMB, 0) << "the machine's own /proc/meminfo";
}

TEST(DeviceFactsTest, FactsAreInjectableAndTheRendererFillsInGraphics) {
    DeviceFacts fixed;
    fixed.processorCount = 2;
    fixed.deviceUniqueId = "fixed";
    setDeviceFacts(fixed);
    EXPECT_EQ(deviceFacts().processorCount, 2);
    // Each setter changes its own fields, so the id injected above must still be there at the end.
    setGraphicsFacts(40, 512);
    setScreenSize(1920, 1080);
    EXPECT_EQ(deviceFacts().shaderLevel, 40);
    EXPECT_EQ(deviceFacts().graphicsMemoryMB, 512);
    EXPECT_EQ(deviceFacts().screenWidth, 1920);
    EXPECT_EQ(deviceFacts().deviceUniqueId, "fixed");
}

}  // namespace
}  // namespace ks
