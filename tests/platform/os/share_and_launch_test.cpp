/*
 * Covers saving a picture, copying text and picking notification data out of the command line. The
 * picture test relies on TempFolder setting KESTRUNE_HOME, so files land in its pictures folder;
 * the text test finds its result in the captured log; the last one checks both the returned values
 * and the argument list, which is changed in place.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/log.h"
#include "platform/os/launch_notifications.h"
#include "platform/os/share.h"
#include "support/temp_folder.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

TEST(ShareTest, PicturesGoToThePicturesFolderWithoutOverwriting) {
    testing_support::TempFolder temp;
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    auto a = Share::savePicture(png);
    auto b = Share::savePicture(png);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b) << "a second share in the same second must not replace the first picture";
    EXPECT_EQ(a->parent_path(), temp.path() / "pictures");
    EXPECT_EQ(a->extension(), ".png");
    // Reading the second file shows that avoiding the name clash still wrote every byte unchanged.
    std::ifstream in(*b, std::ios::binary);
    std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(back, png);
}

TEST(ShareTest, TextWithoutAWindowIsLoggedInsteadOfCopied) {
    Log::setEcho(false);
    // Capture has to begin before copyText, since the test looks for the text in what was logged
    // meanwhile.
    Log::startCapture();
    EXPECT_FALSE(Share::copyText("I drove 12.4 km!"));
    EXPECT_TRUE(Log::contains("I drove 12.4 km!"));
    Log::stopCapture();
    Log::setEcho(true);
}

TEST(LaunchNotificationsTest, FlagsAreTakenOutAndTheRestKeepsItsOrder) {
    // Nine arguments shrink to three: a flag takes its value from the next argument or after the
    // first equals sign, so --push-token=abc=def gives abc=def. The final --push-token has no
    // value and is dropped too.
    std::vector<std::string> args = {"--headless", "--push-payload", R"({"freeCoin":"500"})",
                                     "--server",   "https://h",      "--push-token=abc=def",
                                     "--referrer", "utm_source=x",   "--push-token"};
    LaunchNotifications n = LaunchNotifications::takeFromArguments(args);
    EXPECT_EQ(n.pushPayload.value_or("-"), R"({"freeCoin":"500"})");
    EXPECT_EQ(n.pushToken.value_or("-"), "abc=def") << "a dangling flag at the end does not erase the value";
    EXPECT_EQ(n.referrer.value_or("-"), "utm_source=x");
    EXPECT_EQ(args, (std::vector<std::string>{"--headless", "--server", "https://h"}));

    std::vector<std::string> none = {"--headless"};
    LaunchNotifications empty = LaunchNotifications::takeFromArguments(none);
    EXPECT_FALSE(empty.pushPayload || empty.pushToken || empty.referrer);
    setLaunchNotifications(n);
    EXPECT_EQ(launchNotifications().referrer.value_or(""), "utm_source=x");
}

}  // namespace
}  // namespace ks
