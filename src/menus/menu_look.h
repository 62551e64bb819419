#pragma once
// The look the menu screens share, built on the race screens' palette so menus and races read as one game:
// a screen's title, its Back and Next buttons, tiles, round icon buttons and modal windows. Positions are on
// the 1280x720 reference canvas, which keeps its height and gains or loses width with the window's aspect
// ratio (960 wide at 4:3, 1680 at 21:9): everything here is anchored to the centre or to an edge so it fits
// the narrowest screen.
#include <functional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "race/hud_widgets.h"

namespace ks {

class MenuLook {
  public:
    // Palette additions of the menus.
    static constexpr Color backdropShade{0.03f, 0.04f, 0.08f, 0.55f};  // over the 3D backdrop behind panels
    static constexpr Color tileFace{0.13f, 0.16f, 0.23f, 0.94f};
    static constexpr Color tileEdge{0.22f, 0.27f, 0.37f, 1};
    static constexpr Color gold{1, 0.77f, 0, 1};

    /// The canvas height the top bar takes; screens start below it.
    static constexpr float topBarHeight = 78;
    /// The narrowest canvas the menus lay out for (4:3); wider windows only gain margins.
    static constexpr float narrowestWidth = 960;

    /// A screen's container: fills the canvas, pointers pass through its empty parts.
    static Widget& screen(Widget& parent, const std::string& name);
    /// The screen's title, top left under the bar.
    static Text& title(Widget& screen, const std::string& term);
    /// The grey Back button at the bottom left.
    static Button& backButton(Widget& screen, const std::string& name, std::function<void()> onClick);
    /// The orange Next button at the bottom right.
    static Button& nextButton(Widget& screen, const std::string& name, std::function<void()> onClick);
    /// A rounded tile with a caption; its children are the tile's parts.
    static Button& tile(Widget& parent, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size,
                        std::function<void()> onClick);
    /// A round icon button: a short symbol in the disc and a caption under it.
    static Button& iconButton(Widget& parent, const std::string& name, const std::string& symbol,
                              const std::string& captionTerm, Vec2 anchor, Vec2 position,
                              std::function<void()> onClick, Color face = HudWidgets::secondary);
    /// A modal window: a full-screen dimmer that takes every press behind it and a centred panel.
    /// Returns the panel; its parent (the dimmer) is the window's container.
    static Panel& window(Widget& parent, const std::string& name, Vec2 size, const std::string& titleTerm);
};

}  // namespace ks
