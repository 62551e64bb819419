/*
 * Builds the touch controls of a race and wires their presses to the input controller. build makes
 * a layout for every pairing of the four control schemes with the two acceleration modes, eight in
 * all, then adds the wheel and the race buttons beside them. Each layout is recorded as a mapping
 * that points to its widgets, through which the controller later shows, tints and fills them. The
 * press handlers keep a plain pointer to the controller, so the widgets must not outlive it. No
 * layout is chosen here; the controller picks one afterwards and hides the rest.
 */
#include "race/input_control_layouts.h"

#include <cctype>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "race/hud_widgets.h"
#include "race/input_controller.h"

namespace ks {

namespace {

using H = HudWidgets;
constexpr Color pedalColor{0.95f, 0.95f, 0.98f, 0.85f};
constexpr Color gaugeBack{0.06f, 0.07f, 0.11f, 0.55f};

const char* modeName(ControlMode m) {
    switch (m) {
        case ControlMode::GYRO:
            return "GYRO";
        case ControlMode::STEERING_WHEEL:
            return "STEERING_WHEEL";
        case ControlMode::BUTTONS:
            return "BUTTONS";
        case ControlMode::JOYSTICK:
            return "JOYSTICK";
    }
    // Reached with a value outside the four enumerators, so the layout still gets a usable id.
    return "JOYSTICK";
}

// A round control that reports its press and release (pedals, steering buttons). Its caption is a term of
// the language tables, or shown as it is when it is a symbol ("<").
Image& holdControl(Widget& parent, const std::string& name, const std::string& caption, Vec2 anchor,
                   Vec2 position, Vec2 size, std::function<void(bool)> onHold) {
    // The caption must not be empty, since front() of an empty string is undefined. The cast keeps
    // bytes above 127 from reaching isalpha as negative numbers, which it does not accept. "gas"
    // counts as a term, "<" does not.
    const bool isTerm = std::isalpha(static_cast<unsigned char>(caption.front()));
    auto& img = parent.add<Image>(name);
    img.setRect(anchor, position, size);
    img.sprite = H::roundedRect(static_cast<int>(size.x), static_cast<int>(size.y), 24);
    img.color = pedalColor;
    Text& t = isTerm ? H::termLabel(img, "label", caption, size.y * 0.3f, H::ink, true)
                     : H::label(img, "label", caption, size.y * 0.3f, H::ink, true);
    // The label lies over the image, so it has to let presses through or the middle of the control
    // would not react.
    t.raycastTarget = false;
    img.subscriptions() += img.onPointerDown.subscribe([onHold](const PointerEvent&) { onHold(true); });
    img.subscriptions() += img.onPointerUp.subscribe([onHold](const PointerEvent&) { onHold(false); });
    return img;
}

// A gauge: a dark disc, a ring filled by the reserve, and an area on top that takes the press; its caption
// is a term.
void gauge(Widget& parent, const std::string& name, const std::string& caption, Vec2 position, Widget*& bg,
           Widget*& fg, Image*& fgImage, Widget*& clickArea) {
    auto& back = parent.add<Image>(name + "BG");
    back.setRect({1, 0.5f}, position, {124, 124});
    back.sprite = H::disc();
    back.color = gaugeBack;
    back.raycastTarget = false;
    auto& ring = parent.add<Image>(name + "FG");
    ring.setRect({1, 0.5f}, position, {124, 124});
    ring.sprite = H::ring();
    ring.fillMethod = Image::FillMethod::Radial360;
    ring.fillOrigin = 0;
    ring.raycastTarget = false;
    auto& area = parent.add<Button>(name + "ClickArea");
    area.setRect({1, 0.5f}, position, {124, 124});
    // Zero alpha keeps the area invisible over the ring while it still takes the presses.
    area.color = {1, 1, 1, 0};
    H::termLabel(area, "label", caption, 26, H::textLight, true).raycastTarget = false;
    bg = &back;
    // fg and fgImage point to the same ring, once as a widget to show and hide, once as an image
    // whose fill and colour change.
    fg = &ring;
    fgImage = &ring;
    clickArea = &area;
}

}  // namespace

ControlModeMapping InputControlLayouts::buildMapping(InputController& input, Widget& root, ControlMode mode,
                                                     AccelerationMode acceleration) {
    ControlModeMapping m;
    m.controlMode = mode;
    m.accelerationMode = acceleration;
    // Buttons with a gas pedal give "BUTTONS_MANUEL", and the layout widget is then
    // "controls_BUTTONS_MANUEL".
    m.id = std::string(modeName(mode)) + (acceleration == AccelerationMode::AUTO ? "_AUTO" : "_MANUEL");
    auto& layout = root.add<Widget>("controls_" + m.id);
    layout.stretch();
    m.rootGO = &layout;
    InputController* in = &input;

    // Pedals on the right; the gas pedal only where the player accelerates by hand.
    const bool manual = acceleration == AccelerationMode::MANUEL && mode != ControlMode::JOYSTICK;
    // The joystick scheme gets no pedals in either mode, because the controller reads gas and
    // brake from the vertical axis there.
    if (manual) {
        m.gasSprite = &holdControl(layout, "gasButton", "gas", {1, 0}, {-110, 130}, {150, 210},
                                   [in](bool down) { down ? in->gasPressed() : in->gasReleased(); });
    }
    if (mode != ControlMode::JOYSTICK) {
        // Without a gas pedal the brake moves into its column at -110. With one, the two stand 175
        // units apart and are 150 wide, which leaves a gap of 25.
        m.brakeSprite =
            &holdControl(layout, "brakeButton", "brake", {1, 0}, {manual ? -285.0f : -110.0f, 105},
                         {150, 150}, [in](bool down) { down ? in->brakePressed() : in->brakeReleased(); });
    }
    if (mode == ControlMode::BUTTONS) {
        holdControl(layout, "steerLeftButton", "<", {0, 0}, {110, 110}, {160, 160},
                    [in](bool down) { in->steerLeftPressed(down); });
        holdControl(layout, "steerRightButton", ">", {0, 0}, {290, 110}, {160, 160},
                    [in](bool down) { in->steerRightPressed(down); });
    }

    // The two gauges stand 150 units apart and are 124 high, so 26 units stay free between them.
    gauge(layout, "slowMotion", "slowmotiongauge", {-90, 70}, m.slowMotionBGGO, m.slowMotionFGGO,
          m.slowMotionFGImage, m.slowMotionClickArea);
    // gauge creates this area as a Button, so the downcast holds although the mapping keeps it as
    // a plain Widget.
    static_cast<Button*>(m.slowMotionClickArea)->subscriptions() +=
        static_cast<Button*>(m.slowMotionClickArea)->onClicked.subscribe([in] { in->slowmotionClicked(); });
    gauge(layout, "nitro", "nitro", {-90, -80}, m.nitroBGGO, m.nitroFGGO, m.nitroFGImage, m.nitroClickArea);
    // Nitro follows the hold, so both the press and the release are sent, unlike the single click
    // of slow motion.
    m.nitroClickArea->subscriptions() +=
        m.nitroClickArea->onPointerDown.subscribe([in](const PointerEvent&) { in->nitroPointerDown(); });
    m.nitroClickArea->subscriptions() +=
        m.nitroClickArea->onPointerUp.subscribe([in](const PointerEvent&) { in->nitroPointerUp(); });
    return m;
}

void InputControlLayouts::build(InputController& input, Widget& root) {
    InputController* in = &input;
    // The controller points at one entry of this list, so whenever the list is refilled a layout
    // has to be selected again before that pointer is used.
    input.controlModeMappings.clear();
    for (ControlMode mode :
         {ControlMode::GYRO, ControlMode::STEERING_WHEEL, ControlMode::BUTTONS, ControlMode::JOYSTICK})
        for (AccelerationMode acc : {AccelerationMode::MANUEL, AccelerationMode::AUTO})
            input.controlModeMappings.push_back(buildMapping(input, root, mode, acc));

    // The steering wheel: its own corner of the screen, turned as the steering value moves.
    auto& wheelView = root.add<Widget>("steeringWheelView");
    wheelView.setRect({0, 0}, {200, 190}, {300, 300});
    auto& wheel = wheelView.add<Image>("steeringWheel");
    wheel.stretch();
    wheel.sprite = H::ring();
    wheel.color = pedalColor;
    // The spoke and the top mark are children of the wheel and turn with it; a bare ring would
    // look the same at every angle.
    auto& spoke = wheel.add<Panel>("spoke", pedalColor);
    spoke.setRect({0.5f, 0.5f}, {0, 0}, {260, 26});
    spoke.raycastTarget = false;
    auto& top = wheel.add<Panel>("topMark", H::accent);
    top.setRect({0.5f, 1}, {0, -18}, {20, 36});
    top.raycastTarget = false;
    // Holding the wheel stops its spring-back in the controller; the drag below does the turning.
    wheel.subscriptions() +=
        wheel.onPointerDown.subscribe([in](const PointerEvent&) { in->steerPressed(true); });
    wheel.subscriptions() +=
        wheel.onPointerUp.subscribe([in](const PointerEvent&) { in->steerPressed(false); });
    wheel.subscriptions() += wheel.onDrag.subscribe([in](const PointerEvent& e) { in->steerDragged(e); });
    input.steeringWheelCameraGO = &wheelView;
    input.steeringWheelTransform = &wheel;

    // Pause, and in a multiplayer race the exit button with its confirmation.
    input.pauseButtonGO = &H::button(
        root, "pauseButton", "", H::secondary, H::secondaryDark, {1, 1}, {-64, -64}, {84, 84},
        [in] { in->pauseClicked(); }, H::textLight);
    H::label(*input.pauseButtonGO, "icon", "II", 38, H::textLight, true).raycastTarget = false;
    // Same corner and same handler as the pause button: pauseClicked tells the kinds of race
    // apart, and the controller shows the one that fits at the start.
    input.exitButtonGO = &H::button(
        root, "exitButton", "", H::secondary, H::secondaryDark, {1, 1}, {-64, -64}, {84, 84},
        [in] { in->pauseClicked(); }, H::textLight);
    H::label(*input.exitButtonGO, "icon", "X", 38, H::textLight, true).raycastTarget = false;
    input.exitButtonGO->setActive(false);
    auto& confirm = H::panel(root, "exitButtonConfirmation", {0.06f, 0.07f, 0.11f, 0.8f}, {1, 1}, {-230, -64},
                             {220, 64}, {0.5f, 0.5f}, 14);
    H::termLabel(confirm, "label", "pleaseconfirm", 24, H::textLight, true).raycastTarget = false;
    // Hidden until the first exit press; pauseClicked takes its visibility as the sign that the
    // next press confirms.
    confirm.setActive(false);
    input.exitButtonConfirmationGO = &confirm;
}

}  // namespace ks
