#pragma once
// The look every race screen shares: the palette, procedural sprites (discs, rings, rounded panels, the
// extra-time stripes, cracked glass) and small builders for panels, labels and buttons. Keeping them in one
// place makes the HUD, the pause screen, the continue offer and the results read as one game.
#include <functional>
#include <string>

#include "platform/engine/math.h"
#include "platform/render/texture.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace ks {

class HudWidgets {
  public:
    // Palette.
    static constexpr Color ink{0.06f, 0.07f, 0.11f, 1};    // panel backgrounds (used with alpha)
    static constexpr Color accent{1.0f, 0.62f, 0.10f, 1};  // the game's orange
    static constexpr Color accentDark{0.72f, 0.36f, 0.02f, 1};
    static constexpr Color secondary{0.22f, 0.26f, 0.34f, 1};  // grey buttons
    static constexpr Color secondaryDark{0.12f, 0.14f, 0.19f, 1};
    static constexpr Color textLight{0.96f, 0.97f, 1.0f, 1};
    static constexpr Color textDim{0.66f, 0.71f, 0.80f, 1};
    static constexpr Color coin{1.0f, 0.82f, 0.18f, 1};
    static constexpr Color positive{0.45f, 0.92f, 0.42f, 1};

    /// Texts bound to terms translate through the game's localisation from the first screen on.
    static void ensureTranslator();

    // Sprites, made once and shared.
    static TexturePtr disc();
    static TexturePtr ring();
    /// A rounded rectangle drawn for exactly this size (canvas units), so its corners stay round.
    static TexturePtr roundedRect(int width, int height, int radius);
    static TexturePtr stripes();
    static TexturePtr crackedGlass(bool left);
    /// Clear in the middle, darkening towards the edges and corners (slow motion, flashes).
    static TexturePtr vignette();

    /// A coloured panel; radius > 0 rounds its corners.
    static Panel& panel(Widget& parent, const std::string& name, Color color, Vec2 anchor, Vec2 position,
                        Vec2 size, Vec2 pivot = {0.5f, 0.5f}, int radius = 0);
    /// A label; `text` is shown as it is.
    static Text& label(Widget& parent, const std::string& name, const std::string& text, float fontSize,
                       Color color = textLight, bool bold = true, Text::HAlign align = Text::HAlign::Center);
    /// A label bound to a localisation term (re-translates when the language changes).
    static Text& termLabel(Widget& parent, const std::string& name, const std::string& term, float fontSize,
                           Color color = textLight, bool bold = true,
                           Text::HAlign align = Text::HAlign::Center);
    /// A chunky arcade button with a darker lip, its caption from `term`.
    static Button& button(Widget& parent, const std::string& name, const std::string& term, Color face,
                          Color lip, Vec2 anchor, Vec2 position, Vec2 size, std::function<void()> onClick,
                          Color caption = {0.08f, 0.08f, 0.12f, 1});
};

}  // namespace ks
