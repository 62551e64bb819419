#pragma once
// The link panel: when the game cannot hand an address to the desktop's opener (no browser, no desktop
// session), it shows the address instead, with what it leads to, so the player can open it themselves.
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

class UiManager : public BehaviourOf<UiManager> {
  public:
    static UiManager* Instance();

    Widget* hrefDetailRect = nullptr;
    Text* hrefDetailText = nullptr;
    Text* hrefText = nullptr;
    Widget* closeButton = nullptr;

    bool isOpen() const { return hrefDetailRect && hrefDetailRect->activeSelf(); }
    /// Opens `url` with the desktop's opener; when that fails the panel shows it with the term `detailTerm`.
    static void openLink(const std::string& url, const std::string& detailTerm);
    /// Shows the panel with the address and what it is.
    void showLink(const std::string& url, const std::string& detailTerm);
    void OnCloseButtonClicked();

    void awake() override;
    void onDestroy() override;

  private:
    void build();
    static inline Ref<UiManager> instance_;
    HudScreenRoot screen_;
};

}  // namespace ks
