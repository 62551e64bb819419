/*
 * Runs a ticket-paid prize strip from the swipe to the payout. A drag or the button leads to
 * startMovement(), which takes a plan with the winning piece already drawn; update() moves the
 * strip along that plan and then starts displayResult(), which pays the prize and reveals the
 * card. Coins and tickets go straight back to the strip, while cars and tires turn over and wait
 * for a button. isBusy is set from the start of the spin until endReveal() and locks out swipes,
 * new spins and the back button. The loaded table must be in place before the widgets are built.
 */
#include "minigame/mini_game_controller.h"

#include <cmath>
#include <random>

#include "data/data_controller.h"
#include "menus/menu_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/popup_controller.h"
#include "menus/shared_menus_controller.h"
#include "minigame/strip_motion.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/tween.h"
#include "platform/l10n/localization.h"
#include "platform/ui/mask.h"

namespace ks {

namespace {
using H = HudWidgets;

constexpr Vec2 stripWindowSize{1100, 230};
constexpr float pieceHeight = 190;
constexpr float swipeStartDistance = 100;  // dragged this far left, the strip starts a spin by itself
constexpr float fastTickSpeed = 500;       // layout units a second: above it ticks follow the travel
constexpr float pinDeflection = 28;        // degrees the passing pegs push the pointer
constexpr float revealScale = 2;
constexpr Color revealedBackground{0.13f, 0.13f, 0.13f, 1};
constexpr Color ticketPink{0.93f, 0.35f, 0.55f, 1};

Color pieceColour(const MiniGamePieceData& d) {
    switch (d.type) {
        case MiniGamePieceType::COIN:
            // The larger bound is tested first: 10000 gets the first colour, 9999 and 2000 the
            // second, 1999 the third.
            return d.amount >= 10000  ? Color{0.85f, 0.35f, 0.10f, 1}
                   : d.amount >= 2000 ? Color{0.80f, 0.55f, 0.12f, 1}
                                      : Color{0.22f, 0.42f, 0.70f, 1};
        case MiniGamePieceType::TICKET:
            return Color{0.55f, 0.22f, 0.55f, 1};
        case MiniGamePieceType::CAR:
            return Color{0.80f, 0.12f, 0.16f, 1};
        case MiniGamePieceType::TIRE:
            return Color{0.18f, 0.55f, 0.35f, 1};
    }
    return H::secondary;
}

const char* iconOf(MiniGamePieceType t) {
    switch (t) {
        case MiniGamePieceType::COIN:
            return "$";
        case MiniGamePieceType::TICKET:
            return "T";
        case MiniGamePieceType::CAR:
            return "CAR";
        case MiniGamePieceType::TIRE:
            return "O";
    }
    return "?";
}

std::string describePrize(const MiniGamePrize& p) {
    switch (p.type) {
        case MiniGamePieceType::COIN:
            return formatIndexed(tr("bonus_coin"), {formatN0(p.amount)});
        case MiniGamePieceType::TICKET:
            return formatIndexed(tr("bonus_ticket"), {std::to_string(p.amount)});
        case MiniGamePieceType::CAR:
            return tr("freecar") + " " + p.carModel;
        case MiniGamePieceType::TIRE:
            return tr("freerim") + " " + p.carModel;
    }
    return {};
}

// The result refers either to the shared catalogue or to the caller's own vector, which is
// returned as it is and not filled. That vector must therefore outlive the use of the reference.
const std::vector<CarData>& catalogueCars(std::vector<CarData>& fallback) {
    const std::vector<CarData>* cars = DataController::catalogue();
    return cars ? *cars : fallback;
}

Widget& rain(Widget& parent, const std::string& name, Color colour, int drops) {
    Widget& w = parent.add<Widget>(name);
    w.stretch();
    w.interactable = false;
    for (int i = 0; i < drops; ++i) {
        // The products scatter the drops in a fixed pattern without drawing random numbers. Drop 7
        // has 1379 % 1200 - 600 = -421 across and -371 down; the remainder keeps the minus sign,
        // so drops start between 0 and -699.
        Panel& d = H::panel(w, "drop" + std::to_string(i), colour, {0.5f, 1},
                            {static_cast<float>((i * 197) % 1200) - 600, static_cast<float>(-(i * 53) % 700)},
                            {18, 18});
        d.sprite = H::disc();
    }
    w.setActive(false);
    return w;
}
}  // namespace

MiniGameController* MiniGameController::instance() { return cachedInstance<MiniGameController>(instance_); }

// ---- open and close --------------------------------------------------------------------------------------

void MiniGameController::awake() {
    instance_ = Ref<MiniGameController>(this);
    // The table comes first because build() makes one piece for each entry of its strip and prints
    // tableError if loading failed.
    loadTable();
    build();
}

void MiniGameController::onDestroy() {
    screen_.release();
    container = strip = nullptr;
    // The pieces hold plain pointers to widgets of the released screen, so they go too. update()
    // returns at once when container is null.
    pieces.clear();
}

void MiniGameController::onEnable() {
    subscriptions_ += DataController::ticketsChanged.subscribe([this] { refreshTickets(); });
}
void MiniGameController::onDisable() { subscriptions_.clear(); }

void MiniGameController::loadTable() {
    const std::vector<CarData>& cars = catalogueCars(fallbackCars_);
    auto loaded = PrizeTable::load(PrizeTable::defaultFile(), cars);
    if (!loaded) {
        // After a failure draw_ stays null. startMovement() takes that as its sign to show this
        // text in place of the message about tickets.
        tableError = loaded.error();
        Log::error("prize game: " + tableError);
        return;
    }
    table = std::move(*loaded);
    // The prize game's own stream: its draws never touch the race's.
    const int32_t seed = seedForTests ? *seedForTests : static_cast<int32_t>(std::random_device{}());
    // Built after the move above, because the draw is given the member table and not the local
    // result.
    draw_ = std::make_unique<PrizeDraw>(table, cars, seed);
}

void MiniGameController::build() {
    Widget& root = screen_.build("prizeScreen");
    container = &root;
    Panel& bg = H::panel(root, "prizeBackground", Color{0.04f, 0.05f, 0.10f, 0.96f}, {0.5f, 0.5f}, {0, 0},
                         {2400, 1400});
    bg.raycastTarget = true;
    MenuLook::title(root, "bonus_game");
    ticketCountLabel = &H::label(root, "prizeTicketCount", "", 34, H::textLight, true, Text::HAlign::Right);
    ticketCountLabel->setRect({1, 1}, {-40, -MenuLook::topBarHeight - 40}, {420, 50}, {1, 0.5f});
    Text& note = H::termLabel(root, "prizeNote", "prize_swipe", 22, H::textDim, false);
    note.setRect({0.5f, 0.5f}, {0, -150}, {900, 36});

    Mask& window = root.add<Mask>("stripWindow");
    window.setRect({0.5f, 0.5f}, {0, 30}, stripWindowSize);
    Panel& track = H::panel(window, "track", Color{0.02f, 0.02f, 0.05f, 1}, {0.5f, 0.5f}, {0, 0},
                            stripWindowSize, {0.5f, 0.5f}, 18);
    track.raycastTarget = true;  // the strip is dragged here (the mask itself is never hit)
    strip = &window.add<Widget>("strip");
    strip->setRect({0.5f, 0.5f}, {0, 0}, {10, 10});
    strip->interactable = false;
    for (size_t i = 0; i < table.strip.size(); ++i) {
        MiniGamePiece p;
        p.data = table.strip[i];
        Widget& pr = strip->add<Widget>("piece" + std::to_string(i));
        pr.setRect({0.5f, 0.5f}, {0, 0}, {table.pieceWidth, pieceHeight});
        p.root = &pr;
        Panel& face = H::panel(pr, "bg", pieceColour(p.data), {0.5f, 0.5f}, {0, 0},
                               {table.pieceWidth, pieceHeight}, {0.5f, 0.5f}, 16);
        p.bg = &face;
        Panel& disc = H::panel(face, "iconDisc", Color{1, 1, 1, 0.92f}, {0.5f, 0.5f}, {0, 28}, {84, 84});
        disc.sprite = H::disc();
        p.icon = &H::label(disc, "icon", iconOf(p.data.type), p.data.type == MiniGamePieceType::CAR ? 26 : 40,
                           H::ink);
        p.text = &H::label(face, "text", p.data.label(), 28, H::textLight);
        p.text->setRect({0.5f, 0}, {0, 36}, {table.pieceWidth - 10, 40});
        // The pegs stand half a spacing to either side of the piece's centre. updatePins() adds
        // 0.5 to its travel for the same reason, so a change here must be made there as well.
        const float peg = table.pieceSpacing / 2;
        for (int side = 0; side < 2; ++side) {
            Panel& pon = H::panel(pr, side ? "pon2" : "pon1", Color{0.85f, 0.87f, 0.92f, 1}, {0.5f, 0.5f},
                                  {side ? peg : -peg, pieceHeight / 2 - 12}, {14, 14});
            pon.sprite = H::disc();
            (side ? p.pon2 : p.pon1) = &pon;
        }
        pieces.push_back(p);
    }
    // The pointer: a pin above and its mirror below the strip.
    auto pin = [&](const char* name, float y, float flip) -> Widget& {
        Panel& stem =
            H::panel(root, name, H::accent, {0.5f, 0.5f}, {0, 30 + y}, {14, 64}, {0.5f, flip > 0 ? 0 : 1}, 5);
        stem.interactable = false;
        return stem;
    };
    topPin = &pin("topPin", stripWindowSize.y / 2 - 28, 1);
    bottomPin = &pin("bottomPin", -stripWindowSize.y / 2 + 28, -1);

    // A press notes where the strip is and starts the travel from zero. Letting go just ends the
    // swipe and leaves the strip in place, so two drags of 60 to the left add up to -120 and start
    // a spin on the second.
    window.subscriptions() += window.onPointerDown.subscribe([this](const PointerEvent&) {
        if (isBusy) return;
        swipeStarted_ = true;
        swipeStartX_ = stripX();
        swipeTravel_ = 0;
    });
    window.subscriptions() +=
        window.onDrag.subscribe([this](const PointerEvent& e) { dragStrip(e.canvasDelta.x); });
    window.subscriptions() +=
        window.onPointerUp.subscribe([this](const PointerEvent&) { swipeStarted_ = false; });

    spinButton = &H::button(root, "prizeSpinButton", "spin", H::accent, H::accentDark, {0.5f, 0}, {0, 62},
                            {260, 80}, [this] { buttonSwipeClicked(); });
    backButton = &MenuLook::backButton(root, "prizeBackButton", [this] { buttonBackClicked(); });

    Panel& fade = root.add<Panel>("fadeSprite", Color{0, 0, 0, 0});
    fade.stretch(-400);
    fade.raycastTarget = true;  // nothing behind a reveal can be pressed
    fade.setActive(false);
    fadeSprite = &fade;
    coinRain7Seconds = &rain(root, "coinRain7Seconds", H::coin, 60);
    coinRain3Seconds = &rain(root, "coinRain3Seconds", H::coin, 30);
    confettiRain2Seconds = &rain(root, "confettiRain2Seconds", ticketPink, 40);

    // The revealed piece is shown on a card of its own over the darkened screen.
    for (size_t i = 0; i < pieces.size(); ++i) {
        MiniGamePiece& p = pieces[i];
        p.winLabel = &H::termLabel(*p.bg, "winLabel", "youwon", 24, H::coin);
        p.winLabel->setRect({0.5f, 1}, {0, -22}, {table.pieceWidth, 30});
        p.prizePicture = &H::label(*p.bg, "prizePicture", "", 22, H::textLight);
        p.prizePicture->setRect({0.5f, 0.5f}, {0, 12}, {table.pieceWidth - 10, 60});
        p.prizePicture->wrap = true;
        p.viewButton =
            &H::button(*p.bg, "prizeViewButton" + std::to_string(i), "view", H::accent, H::accentDark,
                       {0.5f, 0}, {0, 30}, {130, 40}, [this] { buttonViewITEMClicked(); });
        p.closeIcon = &H::button(
            *p.bg, "prizeCloseIcon" + std::to_string(i), "", H::secondary, H::secondaryDark, {1, 1},
            {-16, -16}, {30, 30}, [this] { closeClicked(); }, H::textLight);
        H::label(*p.closeIcon, "x", "x", 20, H::textLight);
        for (Widget* w : {static_cast<Widget*>(p.winLabel), static_cast<Widget*>(p.prizePicture),
                          static_cast<Widget*>(p.viewButton), static_cast<Widget*>(p.closeIcon)})
            w->setActive(false);
    }
    if (!tableError.empty()) {
        Text& err = H::label(root, "prizeTableError", tableError, 22, H::accent, false);
        err.wrap = true;
        err.setRect({0.5f, 0.5f}, {0, -200}, {1000, 80});
    }
    // The pieces were all created at the centre; this spreads them out for a strip position of 0.
    layoutStrip();
    root.setActive(false);
}

void MiniGameController::refreshTickets() {
    if (ticketCountLabel)
        ticketCountLabel->text = tr("tickets") + ": " + formatN0(DataController::instance().tickets());
}

void MiniGameController::display() {
    container->setActive(true);
    screen_.bringToFront();
    if (SharedMenusController* bar = SharedMenusController::instance()) bar->displayMiniGameBG();
    refreshTickets();
    MenuEvents::requestMusic(MenuMusic::MINIGAME);
    MenuEvents::screenChanged.raise();
}

void MiniGameController::hide() {
    // Closing a closed screen must not ask for the menu music or raise screenChanged again.
    if (!isOpen()) return;
    container->setActive(false);
    if (SharedMenusController* bar = SharedMenusController::instance()) bar->hideMiniGameBG();
    // Whichever way the player leaves, the menu has its music back.
    MenuEvents::requestMusic(MenuMusic::MENU);
    MenuEvents::screenChanged.raise();
}

void MiniGameController::buttonBackClicked() {
    if (isBusy) return;  // a spin or a reveal is running
    MenuEvents::click();
    hide();
    if (MenuController* menu = MenuController::instance()) menu->displayActiveScreen();
}

// ---- swipe and spin --------------------------------------------------------------------------------------

float MiniGameController::stripX() const { return stripX_; }

void MiniGameController::setStripX(float x) {
    stripX_ = x;
    layoutStrip();
}

void MiniGameController::dragStrip(float dx) {
    if (isBusy || !swipeStarted_) return;
    // Travel is summed in both directions, and the strip moves while the sum is negative: +30
    // followed by -50 puts it 20 left of where the press found it.
    swipeTravel_ += dx;
    if (swipeTravel_ < 0) setStripX(swipeStartX_ + swipeTravel_);  // only to the left
    // The test is on the strip's position and not on this drag's travel: -100 is not yet enough,
    // -101 starts the spin. The swipe is ended first, so later drag events of the same press do
    // nothing.
    if (stripX() < -swipeStartDistance) {
        swipeStarted_ = false;
        startMovement();
    }
}

void MiniGameController::buttonSwipeClicked() {
    MenuEvents::click();
    startMovement();
}

// Both the swipe and the button end up here. Without a draw, a ticket or a plan the player gets a
// popup and the strip returns to 0. Otherwise the plan fixes the result before the strip moves,
// and the animation merely leads to it.
void MiniGameController::startMovement() {
    if (isBusy) return;
    DataController& profile = DataController::instance();
    std::optional<PrizeDraw::SpinPlan> p;
    if (draw_ && profile.tickets() > 0) p = draw_->startSpin(profile);
    if (!p) {
        swipeStarted_ = false;
        PopupController::display("error", draw_ ? "noticketsleft" : tableError);
        PopupController::addButton("cancel", nullptr, PopupButtonColor::GRAY);
        setStripX(0);
        return;
    }
    // The plan is kept past the spin: displayResult() pays from it and the view button reads the
    // car model from it, until endReveal() drops it.
    plan = p;
    isBusy = true;
    spinning = true;
    hasStartedSpinning = Time::time();
    totalSpinDuration = p->duration;
    spinEndTime = hasStartedSpinning + totalSpinDuration;
    winningPiece = p->pieceIndex;
    // The spin begins where the drag left the strip, so that it doesn't jump back to 0 first.
    startPos = stripX();
    finalPos = StripMotion::finalPos(table, winningPiece, p->landingOffset);
    // The strip runs towards negative x, so positions are negated to count pegs. Taking the count
    // at the start keeps the first frame from hearing pegs that were passed before the spin.
    lastPeg_ = StripMotion::pegsPassed(table, -startPos);
    lastUnwrapped_ = startPos;
    nextPinSoundTime = hasStartedSpinning;
}

// ---- the strip each frame --------------------------------------------------------------------------------

void MiniGameController::layoutStrip() {
    for (size_t i = 0; i < pieces.size(); ++i) {
        // The revealed card hangs in the container while it is shown and is placed by the reveal
        // routines. Moving it here as well would pull it back to its strip position.
        if (static_cast<int>(i) == revealed_) continue;
        pieces[i].root->anchoredPosition = {StripMotion::pieceOffset(table, static_cast<int>(i), stripX_), 0};
    }
}

void MiniGameController::updatePins(float dt) {
    if (!spinning) {
        topPin->rotation = 0;
    } else {
        const float now = Time::time();
        const float p = StripMotion::wheelAnimation((now - hasStartedSpinning) / totalSpinDuration);
        // Runs from startPos at p = 0 to -finalPos at p = 1. With startPos -100 and finalPos 3000,
        // p = 0.5 gives -100 - 0.5 * 2900 = -1550.
        const float unwrapped = startPos - p * (startPos + finalPos);
        setStripX(StripMotion::position(startPos, finalPos, p, table.totalLength()));
        // Measured on the unwrapped travel, so the jump of a wrap is not taken for speed.
        if (dt > 0) currentWheelVelocity = (lastUnwrapped_ - unwrapped) / dt;
        lastUnwrapped_ = unwrapped;
        const long pegs = StripMotion::pegsPassed(table, -unwrapped);
        // The pointer leans back as the next peg pushes it, and snaps upright (a tick) when the peg is past.
        const float toNextPeg = std::fmod(-unwrapped / table.pieceSpacing + 0.5f, 1.0f);
        // The lean grows over the last 40% of the way to a peg. With a spacing of 200 and 70 units
        // travelled, toNextPeg is 0.35 + 0.5 = 0.85, which gives 0.625 of 28, a lean of 17.5
        // degrees. At 100 units the fraction wraps to 0 and the pin stands upright.
        topPin->rotation = -pinDeflection * std::clamp((toNextPeg - 0.6f) / 0.4f, 0.0f, 1.0f);
        // At speed several pegs may pass within one frame, so ticks follow a clock set to the time
        // one spacing takes: 200 units at 1000 a second make a tick every 0.2 seconds.
        if (currentWheelVelocity >= fastTickSpeed) {
            if (now >= nextPinSoundTime) {
                MenuEvents::soundRequested.raise(AudioType::UI_MINIGAMETICK);
                nextPinSoundTime = now + table.pieceSpacing / currentWheelVelocity;
            }
            // Disarmed while fast, so after slowing down the pin must lean again before a peg can
            // tick.
            topPinShouldSound = false;
        } else {
            // The negative lean is read as an angle below 360: -17.5 becomes 342.5. The range then
            // means a lean of more than 10 degrees, which arms the tick; the peg count changing
            // fires it, by which time the pin may already be upright.
            const float angle = topPin->rotation < 0 ? 360 + topPin->rotation : topPin->rotation;
            if (angle > 200 && angle < 350) topPinShouldSound = true;
            if (pegs != lastPeg_ && topPinShouldSound) {
                MenuEvents::soundRequested.raise(AudioType::UI_MINIGAMETICK);
                topPinShouldSound = false;
            }
        }
        lastPeg_ = pegs;
    }
    bottomPin->rotation = -topPin->rotation;
}

void MiniGameController::update() {
    if (!container) return;
    const float dt = Time::deltaTime();
    if (spinning) {
        if (Time::time() < spinEndTime) {
            updatePins(dt);
        } else {
            // Exactly on the drawn piece, whatever the last frame's time was.
            spinning = false;
            hasStartedSpinning = 0;
            setStripX(StripMotion::position(startPos, finalPos, 1, table.totalLength()));
            topPin->rotation = bottomPin->rotation = 0;
            result_ = startRoutine(displayResult());
        }
    }
    for (Widget* rainGO : {coinRain7Seconds, coinRain3Seconds, confettiRain2Seconds}) {
        if (!rainGO || !rainGO->activeSelf()) continue;
        for (size_t i = 0; i < rainGO->childCount(); ++i) {
            Widget& d = rainGO->child(i);
            // Speeds depend on the index, from 260 to 482 units a second, so the drops don't fall
            // as one sheet. A drop that reaches -765 goes back up by 760 to -5, and the rain loops
            // until endReveal() hides it.
            d.anchoredPosition.y -= (260 + 37 * static_cast<float>(i % 7)) * dt;
            if (d.anchoredPosition.y < -760) d.anchoredPosition.y += 760;
        }
    }
}

// ---- result and reveal -----------------------------------------------------------------------------------

void MiniGameController::placePiece(MiniGamePiece& p, Vec2 pos, float scale, float turn) {
    p.root->anchoredPosition = pos;
    // A turn about the vertical axis, seen flat: the width follows the cosine.
    p.root->scale = {scale * std::fabs(std::cos(turn * 3.14159265f / 180)), scale};
}

// The reveal as one timed sequence: a pause, the card lifted out of the strip, the payment, the
// fade, the card growing in the middle and a hold. Coins and tickets then hand over to putBack().
// Cars and tires are turned to their back, and the routine ends with the buttons waiting for the
// player.
Routine MiniGameController::displayResult() {
    MenuEvents::requestMusic(MenuMusic::NONE_FADING);
    co_await WaitForSeconds{1};
    // This reference is held across the waits below, so pieces must not be resized while a reveal
    // runs.
    MiniGamePiece& piece = pieces[static_cast<size_t>(winningPiece)];
    revealed_ = winningPiece;
    const Vec2 home = piece.root->anchoredPosition;
    fadeSprite->color = {1, 1, 1, 0};
    fadeSprite->setActive(true);
    fadeSprite->setAsLastSibling();
    // The card leaves the strip's clipping window for the reveal.
    std::unique_ptr<Widget> moved = strip->removeChild(*piece.root);
    const Vec2 stripOrigin = strip->parent()->anchoredPosition;
    container->addChild(std::move(moved));
    // The position was relative to the strip, which sits at the window's origin. Adding the
    // window's offset keeps the card where it was on screen: (12, 0) in the strip is (12, 30) in
    // the container.
    piece.root->anchoredPosition = home + stripOrigin;
    const Vec2 start = piece.root->anchoredPosition;
    MenuEvents::soundRequested.raise(piece.data.audioType);
    // The pegs are children of the piece and would fly out with the card.
    piece.pon1->setActive(false);
    piece.pon2->setActive(false);
    switch (piece.data.particle) {
        case PrizeEffect::COIN_RAIN_7S:
            coinRain7Seconds->setActive(true);
            coinRain7Seconds->setAsLastSibling();
            break;
        case PrizeEffect::COIN_RAIN_3S:
            coinRain3Seconds->setActive(true);
            coinRain3Seconds->setAsLastSibling();
            break;
        case PrizeEffect::CONFETTI_2S:
            confettiRain2Seconds->setActive(true);
            confettiRain2Seconds->setAsLastSibling();
            break;
        case PrizeEffect::NONE:
            break;
    }
    // Paid now, before anything lets the player leave; the payment also empties the pending slot.
    if (plan) {
        // The duration is set ahead of the payment that changes the coins, and goes back to 1
        // after the card has been held for the same waitDuration.
        if (plan->prize.type == MiniGamePieceType::COIN)
            SharedMenusController::coinChangeAnimationDuration = piece.data.waitDuration;
        PrizeDraw::pay(DataController::instance(), plan->prize, catalogueCars(fallbackCars_));
        // Coin and ticket cards are not turned over, so their back needs no text.
        if (plan->prize.type == MiniGamePieceType::CAR || plan->prize.type == MiniGamePieceType::TIRE)
            piece.prizePicture->text = describePrize(plan->prize);
    }
    // Darken, then bring the piece to the middle.
    const float fadeStart = Time::time();
    // The time itself serves as the opacity: 0.3 seconds in, the screen is 0.3 dark. The last
    // frame may stop short of 0.5, hence the exact value after the loop.
    for (float t = 0; t < 0.5f; t = Time::time() - fadeStart) {
        fadeSprite->color = {0, 0, 0, t};
        co_await NextFrame{};
    }
    fadeSprite->color = {0, 0, 0, 0.5f};
    // A rain may have been raised above the card, so the card is brought in front again.
    piece.root->setAsLastSibling();
    for (float t0 = Time::time(), t = 0; t < 2; t = Time::time() - t0) {
        // This ease overshoots 1, so the card swings past the middle and past double size before
        // it settles. The placement after the loop removes what is left of the swing.
        const float e = evaluateEase(Ease::OutElastic, t / 2);
        placePiece(piece, start + (Vec2{0, 40} - start) * e, 1 + (revealScale - 1) * e, 0);
        co_await NextFrame{};
    }
    placePiece(piece, {0, 40}, revealScale, 0);
    co_await WaitForSeconds{piece.data.waitDuration};
    SharedMenusController::coinChangeAnimationDuration = 1.0f;
    // These prizes have nothing to view or choose, so the card returns by itself.
    if (piece.data.type == MiniGamePieceType::COIN || piece.data.type == MiniGamePieceType::TICKET) {
        reveal_ = startRoutine(putBack(winningPiece));
        co_return;
    }
    for (float t0 = Time::time(), t = 0; t < 1; t = Time::time() - t0) {
        placePiece(piece, {0, 40}, revealScale, 90 * evaluateEase(Ease::InCirc, t));
        co_await NextFrame{};
    }
    placePiece(piece, {0, 40}, revealScale, 90);
    co_await WaitForSeconds{1};
    // The card is edge-on with no width at this point, so the front can be exchanged for the back
    // unseen.
    piece.bg->color = revealedBackground;
    piece.icon->parent()->setActive(false);
    piece.text->setActive(false);
    for (Widget* w : {static_cast<Widget*>(piece.winLabel), static_cast<Widget*>(piece.prizePicture),
                      static_cast<Widget*>(piece.viewButton), static_cast<Widget*>(piece.closeIcon)})
        w->setActive(true);
    for (float t0 = Time::time(), t = 0; t < 1; t = Time::time() - t0) {
        placePiece(piece, {0, 40}, revealScale, 90 + 90 * evaluateEase(Ease::OutCirc, t));
        co_await NextFrame{};
    }
    placePiece(piece, {0, 40}, revealScale, 180);
    // Set last, so that the close and view buttons have no effect until the card has finished
    // turning.
    waitingForClose = true;
}

Routine MiniGameController::putBack(int index) {
    MiniGamePiece& piece = pieces[static_cast<size_t>(index)];
    const Vec2 from = piece.root->anchoredPosition;
    // The card is still a child of the container, so the window's offset is added to its place in
    // the strip. scaleBackAndTurnInstantly() later changes the parent and drops the offset in one
    // go, and the card doesn't appear to move.
    const Vec2 to =
        Vec2{StripMotion::pieceOffset(table, index, stripX_), 0} + strip->parent()->anchoredPosition;
    const float fromScale = piece.root->scale.y;
    for (float t0 = Time::time(), t = 0; t < 1; t = Time::time() - t0) {
        const float e = evaluateEase(Ease::InOutCirc, t);
        placePiece(piece, from + (to - from) * e, fromScale + (1 - fromScale) * e, 0);
        co_await NextFrame{};
    }
    placePiece(piece, to, 1, 0);
    co_await WaitForSeconds{1};
    scaleBackAndTurnInstantly(index);
    co_await fadeOutBG(true);
}

// Undoes the turn in two halves, 180 to 90 and 90 to 0, and swaps the back for the front in
// between, while the card has no width.
Routine MiniGameController::turnBackAndPutBack(int index) {
    MiniGamePiece& piece = pieces[static_cast<size_t>(index)];
    for (float t0 = Time::time(), t = 0; t < 0.5f; t = Time::time() - t0) {
        placePiece(piece, {0, 40}, revealScale, 180 - 90 * evaluateEase(Ease::InCirc, t / 0.5f));
        co_await NextFrame{};
    }
    co_await WaitForSeconds{0.5f};
    piece.bg->color = pieceColour(piece.data);
    piece.icon->parent()->setActive(true);
    piece.text->setActive(true);
    for (Widget* w : {static_cast<Widget*>(piece.winLabel), static_cast<Widget*>(piece.prizePicture),
                      static_cast<Widget*>(piece.viewButton), static_cast<Widget*>(piece.closeIcon)})
        w->setActive(false);
    for (float t0 = Time::time(), t = 0; t < 0.5f; t = Time::time() - t0) {
        placePiece(piece, {0, 40}, revealScale, 90 - 90 * evaluateEase(Ease::OutCirc, t / 0.5f));
        co_await NextFrame{};
    }
    co_await putBack(index);
}

// Puts the card into its resting state from whatever point the reveal has reached. putBack() calls
// it when the card already lies over its place; the view button calls it with the card still
// turned and enlarged, which is why the front is restored here too.
void MiniGameController::scaleBackAndTurnInstantly(int index) {
    MiniGamePiece& piece = pieces[static_cast<size_t>(index)];
    if (piece.root->parent() != strip) {
        std::unique_ptr<Widget> moved = container->removeChild(*piece.root);
        strip->addChild(std::move(moved));
        // The order among the strip's children doesn't matter to layoutStrip(), which goes by the
        // index in pieces.
        piece.root->setSiblingIndex(0);
    }
    // From here on layoutStrip() moves this piece with the others again.
    revealed_ = -1;
    placePiece(piece, {StripMotion::pieceOffset(table, index, stripX_), 0}, 1, 0);
    piece.bg->color = pieceColour(piece.data);
    piece.icon->parent()->setActive(true);
    piece.text->setActive(true);
    for (Widget* w : {static_cast<Widget*>(piece.winLabel), static_cast<Widget*>(piece.prizePicture),
                      static_cast<Widget*>(piece.viewButton), static_cast<Widget*>(piece.closeIcon)})
        w->setActive(false);
    piece.pon1->setActive(true);
    piece.pon2->setActive(true);
}

// The common end of both ways out of a reveal. The prize was paid in displayResult(), so dropping
// the plan loses nothing. Without startMusic the caller is leaving the screen, and hide() asks for
// the menu's music.
void MiniGameController::endReveal(bool startMusic) {
    fadeSprite->setActive(false);
    for (Widget* w : {coinRain7Seconds, coinRain3Seconds, confettiRain2Seconds}) w->setActive(false);
    plan.reset();
    waitingForClose = false;
    isBusy = false;
    if (startMusic) MenuEvents::requestMusic(MenuMusic::MINIGAME);
}

Routine MiniGameController::fadeOutBG(bool startMusic) {
    for (float t0 = Time::time(), t = 0; t < 0.5f; t = Time::time() - t0) {
        fadeSprite->color = {0, 0, 0, 0.5f - t};
        co_await NextFrame{};
    }
    fadeSprite->setActive(false);
    const float from = stripX_;
    for (float t0 = Time::time(), t = 0; t < 0.5f; t = Time::time() - t0) {
        // Brings the strip back to 0 so the next swipe starts from rest: from -400, an eased value
        // of 0.25 gives -300. The returned card moves along, because it belongs to the strip
        // again.
        setStripX(from * (1 - evaluateEase(Ease::InOutCirc, t / 0.5f)));
        co_await NextFrame{};
    }
    setStripX(0);
    co_await WaitForSeconds{0.5f};
    endReveal(startMusic);
}

void MiniGameController::closeClicked() {
    if (!waitingForClose) return;
    MenuEvents::click();
    // Cleared at once, so a second click, or one on the view button, can't interfere while the
    // card turns back.
    waitingForClose = false;
    reveal_ = startRoutine(turnBackAndPutBack(winningPiece));
}

void MiniGameController::buttonViewITEMClicked() {
    if (!waitingForClose || !plan) return;
    // Copied first, because endReveal() drops the plan. The card goes back before setStripX(0), so
    // that it is laid out with the rest, and the screen is closed before the garage opens.
    const std::string model = plan->prize.carModel;
    scaleBackAndTurnInstantly(winningPiece);
    setStripX(0);
    endReveal(false);
    MenuEvents::click();
    hide();  // gives the menu its music back
    if (MenuController* menu = MenuController::instance()) menu->displaySelectedCarModelInGarage(model);
}

// ---- pending prizes --------------------------------------------------------------------------------------

bool MiniGameController::payPendingPrize(std::string* what) {
    DataController& profile = DataController::instance();
    std::optional<MiniGamePrize> pending = profile.pendingMiniGamePrize();
    if (!pending) return false;
    std::vector<CarData> none;
    PrizeDraw::pay(profile, *pending, catalogueCars(none));
    Log::info("prize game: paid the prize of a spin the game was closed during: " + pending->toText());
    if (what) *what = describePrize(*pending);
    return true;
}

}  // namespace ks
