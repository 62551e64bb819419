#pragma once
// A one-time pointer to a feature: the screen darkens except a circle around one button, and a title and a
// description stand beside it with an arrow toward it. A tap inside the circle closes the overlay and presses
// the button; a tap anywhere else does nothing, so the player cannot miss it by accident.
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

class HighlightController : public BehaviourOf<HighlightController> {
  public:
    static HighlightController* instance();
    static constexpr float openSeconds = 0.5f;
    /// start + (end - start) * clamp(sin(value * pi / 2), 0, 1).
    static float sinLerp(float start, float end, float value);

    static void show(Button& target, float radius, const std::string& titleTerm,
                     const std::string& descriptionTerm);
    static void hide();
    static bool isOpen();
    /// A tap on the overlay at this canvas point.
    void click(Vec2 canvasPoint);

    // What is highlighted, on the canvas.
    static inline Ref<Button> target;
    static inline Vec2 targetPosition{0, 0};
    static inline float targetRadius = 0;
    /// The hole's radius now, in canvas units.
    float holeRadius = 0;

    Widget* container = nullptr;
    Widget* box = nullptr;
    Text* title = nullptr;
    Text* description = nullptr;
    Widget* arrowTL = nullptr;
    Widget* arrowTR = nullptr;
    Widget* arrowBL = nullptr;
    Widget* arrowBR = nullptr;

    void awake() override;
    void update() override;
    void onDestroy() override;

  private:
    Routine animateAndShow(float radius, std::string titleTerm, std::string descriptionTerm);
    void layoutHole();
    static inline Ref<HighlightController> instance_;
    HudScreenRoot screen_;
    Image* hole_ = nullptr;
    Panel* shade_[4] = {};
    RoutineHandle routine_;
};

}  // namespace ks
