/*
 * Runs the garage's picture button and the sharing screen it opens. update() decides whether the
 * button shows and copies the text keyboard's line into playerText, and showText() puts that line
 * or the placeholder on the text box. The share button starts the share() routine, which dresses
 * the screen for the picture, lets a frame be drawn, captures and saves it, then puts the screen
 * back. While that runs, isProcessingScreenshot turns away a second share and a close.
 */
#include "menus/share_controller.h"

#include "data/constants.h"
#include "menus/garage_screen.h"
#include "menus/menu_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/shared_menus_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/input/screen_keyboard.h"
#include "platform/l10n/localization.h"
#include "platform/os/share.h"

namespace ks {

namespace {
using H = HudWidgets;
constexpr size_t maxTextLength = 40;

// Both badges hang on the bottom centre and are 230 wide, so the offsets -130 and 130 make them
// span -245 to -15 and 15 to 245, with 30 between them. They start hidden; share() shows them just
// for the picture.
Panel& badge(Widget& parent, const char* name, const char* line, float x) {
    Panel& b = H::panel(parent, name, Color{0.02f, 0.02f, 0.03f, 0.92f}, {0.5f, 0}, {x, 150}, {230, 64},
                        {0.5f, 0.5f}, 12);
    H::label(b, "badgeText", line, 22, H::textLight, true).shadow = false;
    b.setActive(false);
    return b;
}
}  // namespace

ShareController* ShareController::instance() { return cachedInstance<ShareController>(instance_); }

void ShareController::build() {
    Widget& root = screen_.build("shareLayer");
    // The picture button sits with the garage, under the top bar on the right.
    Button& picture = MenuLook::iconButton(root, "sharePictureButton", "P", "share", {1, 1}, {-70, -140},
                                           [this] { buttonPictureClicked(); });
    pictureButton = &picture;
    // Hidden until update() finds the garage showing.
    picture.setActive(false);

    Widget& screen = MenuLook::screen(root, "shareScreen");
    containerGO = &screen;
    H::label(screen, "shareLogo", "KESTRUNE", 64, H::textLight, true).setRect({0.5f, 1}, {0, -70}, {700, 90});
    Button& box = H::button(
        screen, "shareTextBox", "", Color{0.06f, 0.07f, 0.11f, 0.75f}, H::secondaryDark, {0.5f, 1}, {0, -160},
        {620, 64}, [this] { textClicked(); }, H::textLight);
    textBox_ = &box;
    text = box.findAs<Text>("label");
    Button& shareButton = H::button(screen, "shareButton", "share", H::accent, H::accentDark, {0.5f, 0},
                                    {130, 60}, {220, 72}, [this] { buttonPictureShareClicked(); });
    Button& closeButton = H::button(
        screen, "shareCloseButton", "close", H::secondary, H::secondaryDark, {0.5f, 0}, {-130, 60}, {220, 72},
        [this] { buttonPictureCloseClicked(); }, H::textLight);
    savedLabel = &H::label(screen, "shareSavedLabel", "", 20, H::textDim, false);
    savedLabel->setRect({0.5f, 0}, {0, 120}, {900, 30});
    // share() hides these for the picture and shows them again afterwards. The text box is not in
    // the list because it stays in the picture when the player wrote something.
    hideObjects = {&shareButton, &closeButton, savedLabel};
    androidBadge = &badge(screen, "androidBadge", "KESTRUNE  \xe2\x96\xb6  Play", -130);
    iosBadge = &badge(screen, "iosBadge", "KESTRUNE  \xe2\x97\x8f  Store", 130);
    screen.setActive(false);
    showText();
}

void ShareController::awake() {
    instance_ = Ref<ShareController>(this);
    build();
}

void ShareController::onDestroy() {
    screen_.release();
    containerGO = nullptr;
    // isOpen is static and outlives this object: left true, it would keep the picture button of
    // the next controller hidden in update().
    isOpen = false;
}

void ShareController::showText() {
    if (playerText.empty())
        text->setTerm("addtext");
    else {
        // The player's words are no translation term, so the term is emptied before the line is
        // written to the label directly.
        text->setTerm("");
        text->text = playerText;
    }
}

void ShareController::update() {
    // The picture button shows with the garage and nowhere else.
    GarageScreen* garage = GarageScreen::registered;
    const bool inGarage = MenuController::menuState == MenuState::CARSELECT && garage && garage->isShown();
    // inGarage comes before holdsBackKey() because it is true only when a garage exists.
    pictureButton->setActive(!isOpen && inGarage && !garage->holdsBackKey());
    // The player's line comes from the text keyboard while it is open.
    if (ScreenKeyboard* k = ScreenKeyboard::current(); k && isOpen && textBox_->activeSelf()) {
        if (k->text.size() > maxTextLength) k->text.resize(maxTextLength);
        // The line follows the keyboard during typing and takes the final text when it is done. In
        // any other state playerText keeps what was copied last.
        if (k->active() || k->done()) playerText = k->text;
        showText();
    }
}

void ShareController::textClicked() {
    MenuEvents::click();
    ScreenKeyboard::open(playerText);
}

void ShareController::buttonPictureClicked() {
    MenuEvents::click();
    containerGO->setActive(true);
    screen_.bringToFront();
    if (GarageScreen* garage = GarageScreen::registered; garage && garage->screenWidget())
        garage->screenWidget()->setActive(false);
    if (SharedMenusController* bar = SharedMenusController::instance()) bar->hide();
    isOpen = true;
    MenuEvents::screenChanged.raise();
}

void ShareController::buttonPictureCloseClicked() {
    MenuEvents::click();
    // Closing now would bring the garage back while share() still has to capture this screen and
    // restore it.
    if (isProcessingScreenshot) return;
    ScreenKeyboard::closeAll();
    containerGO->setActive(false);
    if (GarageScreen* garage = GarageScreen::registered; garage && garage->screenWidget())
        garage->screenWidget()->setActive(true);
    if (SharedMenusController* bar = SharedMenusController::instance()) bar->display();
    isOpen = false;
    MenuEvents::screenChanged.raise();
}

void ShareController::buttonPictureShareClicked() {
    if (isProcessingScreenshot) return;
    MenuEvents::click();
    startRoutine(share());
}

Routine ShareController::share() {
    // The placeholder never goes into the picture.
    const bool withText = !playerText.empty();
    textBox_->setActive(withText);
    isProcessingScreenshot = true;
    androidBadge->setActive(true);
    iosBadge->setActive(true);
    for (Widget* w : hideObjects) w->setActive(false);
    // The capture needs a frame drawn with the badges on and the buttons off; taken at once, it
    // would show the screen as it was before.
    co_await EndOfFrame{};

    // Without a capture function the picture is empty and takes the same failure branch as a
    // capture that returned nothing.
    std::vector<uint8_t> png = captureScreenPng ? captureScreenPng() : std::vector<uint8_t>{};
    const std::string link(Constants::urlIntelligentRedirect);
    // Cleared before the outcome is known, so both failure branches leave it empty.
    lastPicture.clear();
    if (png.empty()) {
        Log::error("share: the picture could not be taken");
        savedLabel->text = Localization::instance().translate("sharefailed");
    } else if (auto path = Share::savePicture(png)) {
        lastPicture = path->string();
        Log::info("share: picture saved to " + lastPicture);
        savedLabel->text = replacePercent1(Localization::instance().translate("sharesaved"), lastPicture);
        // The link goes with the picture: on the clipboard, or in the log where there is none.
        if (!Share::copyText(link)) Log::info("share: " + link);
    } else {
        savedLabel->text = Localization::instance().translate("sharefailed");
    }

    // All three outcomes continue here. savedLabel is among the hidden widgets, so its new message
    // appears together with the buttons.
    androidBadge->setActive(false);
    iosBadge->setActive(false);
    isProcessingScreenshot = false;
    for (Widget* w : hideObjects) w->setActive(true);
    textBox_->setActive(true);
}

}  // namespace ks
