// Sharing the car's picture from the garage: the picture goes into the pictures folder as a new file each
// time, without the placeholder text and with the badges on it; a picture that cannot be taken leaves the
// screen as it was; the back key closes the sharing screen.
#include "menus/share_controller.h"

#include <gtest/gtest.h>

#include <fstream>

#include "garage/garage_controller.h"
#include "tests/game/menus/menu_fixture.h"

namespace ks::testing {
namespace {

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ShareController, EachShareWritesANewPictureWithTheBadgesAndWithoutThePlaceholder) {
    MenuFixture f;
    f.boot();
    f.dismissPrompts();
    f.press("playSingleButton");
    f.game().step(20);
    ASSERT_TRUE(f.showing("sharePictureButton")) << "the picture button shows with the garage";
    f.press("sharePictureButton");
    ShareController* share = ShareController::instance();
    EXPECT_TRUE(ShareController::isOpen);
    EXPECT_FALSE(GarageController::instance()->isShown()) << "the garage's controls step aside";
    EXPECT_FALSE(f.showing("topBar"));

    struct Seen {
        bool badges = false, textBox = true, buttons = true;
    } seen;
    const std::vector<uint8_t> picture = {0x89, 'P', 'N', 'G', 1, 2, 3};
    ShareController::captureScreenPng = [&] {
        seen.badges = share->androidBadge->activeInHierarchy() && share->iosBadge->activeInHierarchy();
        seen.textBox = f.showing("shareTextBox");
        seen.buttons = f.showing("shareButton");
        return picture;
    };
    f.press("shareButton");
    f.game().step(2);
    EXPECT_TRUE(seen.badges) << "the badges are on the picture";
    EXPECT_FALSE(seen.textBox) << "the placeholder text stays off the picture";
    EXPECT_FALSE(seen.buttons);
    ASSERT_FALSE(share->lastPicture.empty());
    const std::string first = share->lastPicture;
    EXPECT_EQ(std::filesystem::path(first).parent_path(), f.game().home() / "pictures");
    EXPECT_EQ(fileBytes(first), picture);
    EXPECT_NE(share->savedLabel->text.find(first), std::string::npos) << "the player is told where it went";
    EXPECT_FALSE(share->isProcessingScreenshot);
    EXPECT_FALSE(share->androidBadge->activeSelf());
    EXPECT_TRUE(f.showing("shareButton"));

    // With the player's own line the text is on the picture; a second share never overwrites the first.
    share->playerText = "MY RIDE";
    f.press("shareButton");
    f.game().step(2);
    EXPECT_TRUE(seen.textBox);
    EXPECT_NE(share->lastPicture, first);
    EXPECT_TRUE(std::filesystem::exists(first));

    // No picture: the screen comes back as it was.
    ShareController::captureScreenPng = [] { return std::vector<uint8_t>{}; };
    f.press("shareButton");
    f.game().step(2);
    EXPECT_TRUE(share->lastPicture.empty());
    EXPECT_FALSE(share->isProcessingScreenshot);
    EXPECT_FALSE(share->iosBadge->activeSelf());
    EXPECT_TRUE(f.showing("shareButton"));
    ShareController::captureScreenPng = nullptr;

    f.tap(Key::Escape);
    EXPECT_FALSE(ShareController::isOpen);
    EXPECT_TRUE(GarageController::instance()->isShown());
    EXPECT_TRUE(f.showing("topBar"));
    EXPECT_EQ(MenuController::menuState, MenuState::CARSELECT) << "back closed the picture, not the garage";
}

}  // namespace
}  // namespace ks::testing
