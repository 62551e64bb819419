#pragma once
// Sharing a picture of the car from the garage: the picture button opens the sharing screen (the garage's
// controls and the top bar step aside), the player may write a line of text, and Share takes a picture of
// the screen with the game's badges on it, writes it as a new PNG into the pictures folder (never over
// another) and puts the game's link on the clipboard. Whatever happens, the screen ends up not busy with
// everything shown again.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

class ShareController : public BehaviourOf<ShareController> {
  public:
    static ShareController* instance();
    /// The drawn screen as an encoded PNG; the app sets it where a renderer exists.
    static inline std::function<std::vector<uint8_t>()> captureScreenPng;

    static inline bool isOpen = false;
    bool isProcessingScreenshot = false;
    Widget* containerGO = nullptr;
    std::vector<Widget*> hideObjects;
    Widget* androidBadge = nullptr;
    Widget* iosBadge = nullptr;
    Text* text = nullptr;        // the player's line, or the placeholder term `addtext`
    Text* savedLabel = nullptr;  // where the last picture went
    Widget* pictureButton = nullptr;
    /// What the player typed; empty shows the placeholder.
    std::string playerText;
    /// Where the last picture was written, empty when none could be.
    std::string lastPicture;

    void buttonPictureClicked();
    void buttonPictureShareClicked();
    void buttonPictureCloseClicked();
    void textClicked();

    void awake() override;
    void update() override;
    void onDestroy() override;

  private:
    void build();
    void showText();
    Routine share();
    static inline Ref<ShareController> instance_;
    HudScreenRoot screen_;
    Widget* textBox_ = nullptr;
};

}  // namespace ks
