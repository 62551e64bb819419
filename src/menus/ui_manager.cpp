/*
 * Hands an address to the desktop's opener and falls back to a panel when that fails. The panel is
 * built hidden in awake(), so showLink() has just to fill in the texts, switch it on and bring it
 * to the front. Showing and closing both raise screenChanged, so listeners hear of the panel in
 * both directions.
 */
#include "menus/ui_manager.h"

#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "platform/engine/scene.h"
#include "platform/os/url_opener.h"

namespace ks {

namespace {
using H = HudWidgets;
}

UiManager* UiManager::Instance() { return cachedInstance<UiManager>(instance_); }

void UiManager::build() {
    Widget& root = screen_.build("linkPanel");
    Panel& panel = MenuLook::window(root, "window", {700, 320}, "link");
    hrefDetailRect = &root;
    hrefDetailText = &H::label(panel, "hrefDetailText", "", 24, H::textDim, false);
    hrefDetailText->wrap = true;
    hrefDetailText->setAnchors({0, 1}, {1, 1});
    hrefDetailText->pivot = {0.5f, 1};
    hrefDetailText->sizeDelta = {-80, 70};
    hrefDetailText->anchoredPosition = {0, -80};
    hrefText = &H::label(panel, "hrefText", "", 26, H::accent, true);
    hrefText->sizeDelta = {-60, 40};
    hrefText->anchoredPosition = {0, -10};
    closeButton = &H::button(
        panel, "linkCloseButton", "close", H::secondary, H::secondaryDark, {0.5f, 0}, {0, 50}, {220, 66},
        [this] { OnCloseButtonClicked(); }, H::textLight);
    root.setActive(false);
}

void UiManager::awake() {
    instance_ = Ref<UiManager>(this);
    build();
}

void UiManager::onDestroy() {
    screen_.release();
    // isOpen() tests this pointer before using it, so clearing it makes the answer false once the
    // screen root has been released.
    hrefDetailRect = nullptr;
}

void UiManager::openLink(const std::string& url, const std::string& detailTerm) {
    // A successful open ends here: the panel stays as it was and screenChanged is not raised.
    if (UrlOpener::open(url)) return;
    if (UiManager* m = Instance()) m->showLink(url, detailTerm);
}

void UiManager::showLink(const std::string& url, const std::string& detailTerm) {
    hrefDetailText->setTerm(detailTerm);
    hrefText->text = url;
    hrefDetailRect->setActive(true);
    closeButton->setActive(true);
    screen_.bringToFront();
    MenuEvents::screenChanged.raise();
}

void UiManager::OnCloseButtonClicked() {
    MenuEvents::click();
    hrefDetailRect->setActive(false);
    closeButton->setActive(false);
    MenuEvents::screenChanged.raise();
}

}  // namespace ks
