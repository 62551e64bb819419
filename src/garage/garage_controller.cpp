// Sections: screen · showing a car · bars and tabs · items · buying · upgrades · plate · continue
#include "garage/garage_controller.h"

#include <algorithm>

#include "data/data_controller.h"
#include "data/utilities.h"
#include "garage/garage_camera_controller.h"
#include "garage/garage_flare_controller.h"
#include "garage/highlight_controller.h"
#include "menus/menu_backdrop.h"
#include "menus/menu_controller.h"
#include "menus/menu_events.h"
#include "menus/menu_look.h"
#include "menus/popup_controller.h"
#include "menus/share_controller.h"
#include "menus/store_controller.h"
#include "multiplayer/multi_player_render_camera.h"
#include "multiplayer/multiplayer_connection.h"
#include "platform/engine/format.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/screen_keyboard.h"
#include "platform/l10n/localization.h"
#include "platform/render/texture_library.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "services/application_controller.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {

using H = HudWidgets;

// The top values the stat bars measure against.
constexpr std::array<float, 5> statTop{260, 100, 250, 250, 8};
// The stats keep this order throughout: the index picks the entry of statTop, the case in the stat
// helpers below and the bar, label and sweep of the panel. A new or moved stat must change in all
// of them together, and in upgradeTypes.
constexpr std::array<const char*, 5> statTerms{"garage_stat_maxspeed", "garage_stat_acceleration",
                                               "garage_stat_handling", "garage_stat_braking",
                                               "garage_stat_nitro"};
// Indexed by GarageTabType cast to a number, so the order must follow the enum's values.
constexpr std::array<const char*, 4> tabTerms{"garage_paint", "garage_decals", "garage_upgrades",
                                              "garage_rims"};
constexpr Color goldLabel{1, 0.76f, 0, 1}, grayLabel{0.54f, 0.54f, 0.54f, 1};
constexpr Color tabNormal = HudWidgets::secondary, tabSelected = HudWidgets::accent;
// The sweep's anchor is elapsed / sweepPace, so it reaches the end of the track at 0.4 s and runs
// past it until it is switched off at 0.5 s.
constexpr float sweepSeconds = 0.5f, sweepPace = 0.4f;

// Upper-cases byte by byte and turns underscores into spaces: "sport_mk2" becomes "SPORT MK2". The
// cast to unsigned char is needed because toupper is undefined for negative values other than EOF.
std::string displayName(const std::string& model) {
    std::string name = model;
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
        return c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    return name;
}

// An item priced at zero or below counts as owned without any record in the profile.
bool itemOwned(const std::string& model, const GarageItem& item) {
    return item.price <= 0 || DataController::instance().isGarageItemPurchased(model, item);
}

float statValue(const CarData& c, int i, bool upgraded) {
    switch (i) {
        case 0:
            return upgraded ? c.upgradedMaxSpeed() : c.maxSpeed;
        case 1:
            return upgraded ? c.upgradedAcceleration() : c.acceleration;
        case 2:
            return upgraded ? c.upgradedHandling() : c.handling;
        case 3:
            return upgraded ? c.upgradedBraking() : c.braking;
        default:
            return upgraded ? c.upgradedNitro() : c.nitro;
    }
}

int statLevel(const CarData& c, int i) {
    switch (i) {
        case 0:
            return c.maxSpeedUpgradeLevel();
        case 1:
            return c.accelerationUpgradeLevel();
        case 2:
            return c.handlingUpgradeLevel();
        case 3:
            return c.brakingUpgradeLevel();
        default:
            return c.nitroUpgradeLevel();
    }
}

int statMaxLevel(const CarData& c, int i) {
    switch (i) {
        case 0:
            return c.maxSpeedMaxUpgrades;
        case 1:
            return c.accelerationMaxUpgrades;
        case 2:
            return c.handlingMaxUpgrades;
        case 3:
            return c.brakingMaxUpgrades;
        default:
            return c.nitroMaxUpgrades;
    }
}

int statPrice(const CarData& c, int i) {
    switch (i) {
        case 0:
            return c.upgradeMaxSpeedPrice();
        case 1:
            return c.upgradeAccelerationPrice();
        case 2:
            return c.upgradeHandlingPrice();
        case 3:
            return c.upgradeBrakingPrice();
        default:
            return c.upgradeNitroPrice();
    }
}

int statIndexOf(const std::string& upgradeType) {
    for (size_t i = 0; i < 4; ++i)
        if (upgradeType == GarageController::upgradeTypes[i]) return static_cast<int>(i);
    return 4;  // any other text is nitro
}

// Gives the application's own list, not a copy: car and item pointers taken from it stay valid
// just as long as that list is not rebuilt. Without an application the empty list makes carCount()
// 0, which the methods below test for.
std::vector<CarData>& cars() {
    static std::vector<CarData> none;
    ApplicationController* app = ApplicationController::instance();
    return app ? app->cars : none;
}

}  // namespace

GarageController* GarageController::instance() { return cachedInstance<GarageController>(instance_); }

// ---- screen
// ------------------------------------------------------------------------------------------------

void GarageController::awake() {
    instance_ = Ref<GarageController>(this);
    GarageScreen::registered = this;
    build();
}

void GarageController::leave() {
    // Goes back to an owned car when one is left on offer. An item on offer is left to hide(),
    // which takes it off through showNormalBar().
    if (offer == Offer::Car) buttonCancelClicked();
}

void GarageController::onDestroy() {
    // Cleared just if it is still this screen, so a garage that registered later keeps its place.
    if (GarageScreen::registered == this) GarageScreen::registered = nullptr;
    closePlateEditor();
    screen_.release();
    screenGO = nullptr;
}

// Builds the whole screen once and leaves it inactive; display() fills it for a car and switches
// it on. The normal and the purchase bar share the bottom edge, and showNormalBar() and
// showPurchaseBar() show one and hide the other.
void GarageController::build() {
    Widget& root = screen_.build("garageScreen");
    screenGO = &root;
    MenuLook::title(root, "choosecar");

    carNameLabel = &H::label(root, "carNameLabel", "", 40, H::textLight, true);
    carNameLabel->setRect({0.5f, 1}, {0, -MenuLook::topBarHeight - 40}, {640, 50});
    testDriveLabel = &H::label(root, "testDriveLabel", "", 22, H::positive, true);
    testDriveLabel->setRect({0.5f, 1}, {0, -MenuLook::topBarHeight - 80}, {760, 30});

    auto arrow = [&](const char* name, const char* symbol, float x, bool next) -> Button& {
        Button& b = H::button(
            root, name, "", H::secondary, H::secondaryDark, {0.5f, 0.5f}, {x, 20}, {76, 76},
            [this, next] { next ? buttonNextCarClicked() : buttonPreviousCarClicked(); }, H::textLight);
        b.findAs<Text>("label")->text = symbol;
        return b;
    };
    prevCarButton_ = &arrow("carPrevButton", "<", -carArrowX, false);
    nextCarButton_ = &arrow("carNextButton", ">", carArrowX, true);

    buildStatPanel(root);
    buildTabs(root);

    // The normal bar: Back, the tabs, the plate and Next.
    normalBar = &root.add<Widget>("normalBar");
    normalBar->stretch();
    // The bar stretches over the whole screen, so it must let clicks through to the arrows and
    // panels under it.
    normalBar->raycastTarget = false;
    MenuLook::backButton(*normalBar, "garageBackButton", [] {
        if (MenuController* m = MenuController::instance()) m->buttonGarageBackClicked();
    });
    nextButton = &MenuLook::nextButton(*normalBar, "garageNextButton", [this] { buttonNextClicked(); });
    for (size_t i = 0; i < 4; ++i) {
        const auto type = static_cast<GarageTabType>(i);
        tabButtons[i] = &H::button(
            *normalBar, std::string("tab_") + tabTerms[i], tabTerms[i], tabNormal, H::secondaryDark,
            {0.5f, 0}, {-255 + 130 * static_cast<float>(i), tabRowY}, {122, 56},
            [this, type] { tabClicked(type); }, H::textLight);
    }
    plateButton_ = &H::button(
        *normalBar, "plateButton", "garage_plate", H::secondary, H::secondaryDark, {0.5f, 0}, {268, tabRowY},
        {110, 56}, [this] { plateClicked(); }, H::textLight);

    // The purchase bar: the price, Cancel and Buy.
    purchaseBar = &root.add<Widget>("purchaseBar");
    purchaseBar->stretch();
    purchaseBar->raycastTarget = false;
    Panel& priceBox = H::panel(*purchaseBar, "priceBox", Color{0.06f, 0.07f, 0.11f, 0.9f}, {0.5f, 0}, {0, 66},
                               {300, 64}, {0.5f, 0.5f}, 16);
    priceLabel = &H::label(priceBox, "priceLabel", "", 34, MenuLook::gold, true);
    priceLabel->stretch();
    H::button(
        *purchaseBar, "cancelButton", "cancel", H::secondary, H::secondaryDark, {0, 0}, {150, 66}, {220, 64},
        [this] { buttonCancelClicked(); }, H::textLight);
    H::button(*purchaseBar, "buyButton", "garage_buy", H::accent, H::accentDark, {1, 0}, {-150, 66},
              {220, 64}, [this] { buttonBuyClicked(); });
    purchaseBar->setActive(false);
    root.setActive(false);
}

void GarageController::buildStatPanel(Widget& root) {
    // The left pivot and the width of 300 put the right edge at statPanelRight, the value
    // fitBottomBar() keeps the car arrows clear of.
    Panel& panel = H::panel(root, "statPanel", Color{0.06f, 0.07f, 0.11f, 0.82f}, {0, 0.5f},
                            {statPanelRight - 300, 30}, {300, 250}, {0, 0.5f}, 18);
    for (size_t i = 0; i < 5; ++i) {
        const float y = 100 - 46 * static_cast<float>(i);
        Text& name = H::termLabel(panel, std::string("stat_") + statTerms[i], statTerms[i], 17, H::textDim,
                                  true, Text::HAlign::Left);
        name.setRect({0, 0.5f}, {16, y + 12}, {170, 22}, {0, 0.5f});
        Panel& track = H::panel(panel, std::string("track_") + statTerms[i], Color{1, 1, 1, 0.12f}, {0, 0.5f},
                                {16, y - 8}, {180, 10}, {0, 0.5f}, 0);
        // The upgraded bar is added first, so the base bar covers its start and what shows of it
        // is the gain from upgrades. Both begin with no width: updateCarStats() moves their right
        // anchor, and sizeDelta stays zero so the anchors alone set the length.
        auto& up = track.add<Image>("upgrade");
        up.color = H::positive;
        up.setAnchors({0, 0}, {0, 1});
        up.sizeDelta = {0, 0};
        statUpgrade[i] = &up;
        auto& base = track.add<Image>("base");
        base.color = H::accent;
        base.setAnchors({0, 0}, {0, 1});
        base.sizeDelta = {0, 0};
        statBase[i] = &base;
        Panel& sweep = H::panel(track, "sweep", Color{1, 1, 1, 0.55f}, {0, 0.5f}, {0, 0}, {18, 14});
        sweep.setActive(false);
        sweeps_[i] = &sweep;
        const std::string type = upgradeTypes[i];
        Button& b = H::button(
            panel, std::string("upgrade_") + type, "", H::secondary, H::secondaryDark, {1, 0.5f}, {-52, y},
            {86, 36}, [this, type] { buttonUpgradeClicked(type); }, goldLabel);
        upgradeButtons[i] = &b;
        upgradeLabels[i] = b.findAs<Text>("label");
        upgradeLabels[i]->fontSize = 16;
    }
    auto& life = panel.add<Image>("extraLifeIcon");
    life.sprite = H::disc();
    life.color = H::positive;
    life.setRect({1, 1}, {-20, -14}, {16, 16});
    extraLifeIcon = &life;
}

void GarageController::buildTabs(Widget& root) {
    for (size_t i = 0; i < 4; ++i) {
        // Upgrades therefore has no container, which is why code reading tabContainers tests the
        // entry for null.
        if (static_cast<GarageTabType>(i) == GarageTabType::Upgrades) continue;  // the stat panel's buttons
        Panel& c =
            H::panel(root, std::string("tabContainer_") + tabTerms[i], Color{0.06f, 0.07f, 0.11f, 0.88f},
                     {0.5f, 0}, {0, tabPanelY}, {720, 104}, {0.5f, 0.5f}, 18);
        c.setActive(false);
        tabContainers[i] = &c;
    }
}

// Picks the car saved in the profile; a saved model that is not in the list leaves the first car.
// display() calls this too, so opening the garage again returns to the saved car and not to an
// unowned one browsed last.
void GarageController::start() {
    if (carCount() == 0) return;
    currentCarIndex = 0;
    const std::string last = DataController::instance().lastSelectedCarModel();
    for (int i = 0; i < carCount(); ++i)
        if (cars()[static_cast<size_t>(i)].model == last) currentCarIndex = i;
}

// start() chooses the index and displaySelectedCar() fills the widgets, both before the screen
// turns active. The event and the highlight check come last, when the car, the bar and the screen
// are settled.
void GarageController::display() {
    MenuController::menuState = MenuState::CARSELECT;
    start();
    displaySelectedCar();
    if (screenGO) screenGO->setActive(true);
    CarData* car = shownCarData();
    if (car && !car->isPurchased()) showPurchaseBar(Offer::Car, nullptr, car->price);
    MenuEvents::screenChanged.raise();
    checkHighlights();
}

void GarageController::checkHighlights() {
    // From the second launch on, the picture button is pointed out once every sixty days.
    DataController& profile = DataController::instance();
    const int64_t now = Utilities::currentTimestamp();
    if (profile.launchCount() < 2 || now - profile.featureUsageShareCar() <= shareHighlightSeconds) return;
    startRoutine(highlightShare());
}

Routine GarageController::highlightShare() {
    // The picture button takes its place with the garage's first frames.
    co_await NextFrame{};
    co_await NextFrame{};
    ShareController* share = ShareController::instance();
    auto* button = share ? dynamic_cast<Button*>(share->pictureButton) : nullptr;
    // In those two frames the player may have left the garage or the button may have been hidden.
    // Ending here leaves the usage time unwritten, so the next display() tries again.
    if (!isShown() || !button || !button->activeInHierarchy()) co_return;
    DataController::instance().setFeatureUsageShareCar(Utilities::currentTimestamp());
    HighlightController::show(*button, 50, "featureCarShareTitle", "featureCarShareDescription");
}

void GarageController::hide() {
    // closeTab() tests isShown() before raising its event, so the tabs are closed while the screen
    // is still active. An item still on offer is then taken off the car by showNormalBar().
    closePlateEditor();
    closeAllTabs();
    if (offer != Offer::None) showNormalBar();
    if (screenGO) screenGO->setActive(false);
}

int GarageController::carCount() const { return static_cast<int>(cars().size()); }

// Null just when there are no cars; otherwise the index is clamped into the list, so callers test
// for null and not for range.
CarData* GarageController::shownCarData() const {
    if (carCount() == 0) return nullptr;
    return &cars()[static_cast<size_t>(std::clamp(currentCarIndex, 0, carCount() - 1))];
}

// ---- showing a car
// -----------------------------------------------------------------------------------------

void GarageController::displayCarModel(const std::string& model) {
    currentCarIndex = 0;
    for (int i = 0; i < carCount(); ++i)
        if (cars()[static_cast<size_t>(i)].model == model) currentCarIndex = i;
    displaySelectedCar();
}

// Brings another car into view: the arrows, Cancel, display() and displayCarModel() set
// currentCarIndex and then call this. It replaces the model, reads the saved choices, refreshes
// the stats and prices, drops the old item lists, and picks the bar by ownership.
void GarageController::displaySelectedCar() {
    CarData* car = shownCarData();
    if (!car) return;
    closePlateEditor();  // the editor writes only the car it was opened for
    // Cleared first, so that without a backdrop or a car component the later steps skip the car
    // and do not touch the one shown before.
    currentCar = nullptr;
    if (MenuBackdrop* backdrop = MenuBackdrop::instance()) {
        backdrop->showCar(car->model, true);
        if (GameObject* go = backdrop->car()) currentCar = go->getComponent<CarController>();
    }
    const CarData& c = *car;
    // These three hold the owned look. Trying on an item does not change them, so
    // dressWithUsable() can restore it.
    lastSelectedUsableColor = c.lastSelectedColor().index;
    lastSelectedUsableDecal = c.lastSelectedDecal().index;
    lastSelectedUsableTires = c.lastSelectedTire().index;
    if (currentCar) {
        currentCar->carType = CarType::PLAYER;
        currentCar->setBrakeLights(true);
        currentCar->turnExhaustOff();  // nitro flames belong to a race
        currentCar->gameObject().addComponent<GarageFlareController>().addLightsOf(*currentCar);
        currentCar->showPlate(DataController::instance().getPlateForCar(c.model));
    }
    updateCarStats();
    updateCarUpgrades();
    // The cell pointers go before the widgets they point to. Empty lists also tell buildItemList()
    // to build again for the new car when a tab opens.
    for (auto& list : cells_) list.clear();
    for (Widget* container : tabContainers)
        if (container) container->destroyChildren();
    dressWithUsable();

    if (carNameLabel) carNameLabel->text = displayName(c.model);
    if (extraLifeIcon) extraLifeIcon->alpha = c.hasExtraLife ? 1.0f : 0.2f;
    const int hours = DataController::instance().hoursLeftForFreeCar(c.model);
    if (testDriveLabel)
        testDriveLabel->text =
            hours > 0 ? replacePercent1(tr("freecardescription"), std::to_string(hours)) : "";
    closeAllTabs();
    if (c.isPurchased()) {
        // Remembered for Cancel: an unowned car shown after this one returns here. An unowned car
        // is not saved to the profile either, so browsing past it does not change what the next
        // start() picks.
        lastSelectedUsableCarIndex = currentCarIndex;
        DataController::instance().setLastSelectedCarModel(c.model);
        showNormalBar();
    } else {
        showPurchaseBar(Offer::Car, nullptr, c.price);
    }
    // Raised last, after the lists, bars and tabs are settled; the camera takes its distance
    // limits and target height from this.
    carChanged.raise(c.model);
}

void GarageController::dressWithUsable() {
    CarData* car = shownCarData();
    if (!car || !currentCar) return;
    // A saved index outside the list falls back to entry 0: 7 in a list of 5 gives the first item.
    // Entry 0 exists because each use below first tests that the list is not empty.
    auto at = [](const auto& list, int i) -> const auto& {
        return list[i >= 0 && static_cast<size_t>(i) < list.size() ? static_cast<size_t>(i) : 0];
    };
    if (!car->availableColors.empty())
        currentCar->setColor(at(car->availableColors, lastSelectedUsableColor).color);
    if (!car->availableDecals.empty())
        currentCar->setDecal(at(car->availableDecals, lastSelectedUsableDecal).folder);
    if (!car->availableTires.empty())
        currentCar->setTires(at(car->availableTires, lastSelectedUsableTires).folder);
    markSelected("color", lastSelectedUsableColor);
    markSelected("decal", lastSelectedUsableDecal);
    markSelected("tire", lastSelectedUsableTires);
}

void GarageController::buttonNextCarClicked() {
    if (carCount() == 0) return;
    MenuEvents::click();
    currentCarIndex = (currentCarIndex + 1) % carCount();
    displaySelectedCar();
}

void GarageController::buttonPreviousCarClicked() {
    if (carCount() == 0) return;
    MenuEvents::click();
    // Adding carCount() - 1 steps back without going negative, since % keeps the sign in C++: with
    // 5 cars, 0 becomes 4, where (0 - 1) % 5 would be -1.
    currentCarIndex = (currentCarIndex + carCount() - 1) % carCount();
    displaySelectedCar();
}

// ---- bars and tabs
// -----------------------------------------------------------------------------------------

void GarageController::showNormalBar() {
    // An item on offer is taken back: the car wears the owned choice of that kind again.
    if (offer == Offer::Item) dressWithUsable();
    offer = Offer::None;
    currentGarageItem = nullptr;
    offeredCarModel.clear();
    if (purchaseBar) purchaseBar->setActive(false);
    if (normalBar) normalBar->setActive(true);
}

// Keeps the item by pointer, so it must outlive the offer; it points into the shown car's lists
// and is null for a car offer. The model is stored beside it so that buttonBuyClicked() can tell
// whether the bar still belongs to the car shown.
void GarageController::showPurchaseBar(Offer what, const GarageItem* item, int price) {
    offer = what;
    currentGarageItem = item;
    CarData* car = shownCarData();
    offeredCarModel = car ? car->model : std::string();
    if (priceLabel) priceLabel->text = formatN0(static_cast<int64_t>(price));
    if (normalBar) normalBar->setActive(false);
    if (purchaseBar) purchaseBar->setActive(true);
}

void GarageController::tabClicked(GarageTabType type) {
    MenuEvents::click();
    const int index = static_cast<int>(type);
    if (openTab == index) {
        closeTab(index);
        return;
    }
    // The order decides the camera: closing an old tab asks for the garage view, the expanded
    // event for the picker view, and the wheel view comes after both. Each request cancels the
    // glide before it, so the last one wins.
    closeAllTabs();
    bottomMenuExpanded.raise(true);
    if (type != GarageTabType::Upgrades) buildItemList(type);
    if (type == GarageTabType::Tires)
        if (GarageCameraController* cam = GarageCameraController::instance())
            cam->setCameraType(CameraType::TIRE);
    if (Widget* c = tabContainers[static_cast<size_t>(index)]) c->setActive(true);
    for (Button* b : upgradeButtons)
        if (b) b->setActive(type == GarageTabType::Upgrades);
    if (tabButtons[static_cast<size_t>(index)]) tabButtons[static_cast<size_t>(index)]->color = tabSelected;
    openTab = index;
}

void GarageController::closeTab(int index) {
    if (openTab != index) return;
    if (Widget* c = tabContainers[static_cast<size_t>(index)]) c->setActive(false);
    if (tabButtons[static_cast<size_t>(index)]) tabButtons[static_cast<size_t>(index)]->color = tabNormal;
    if (static_cast<GarageTabType>(index) == GarageTabType::Upgrades)
        for (Button* b : upgradeButtons)
            if (b) b->setActive(false);
    openTab = -1;
    // A tab closed while the garage is hidden raises nothing, so the camera is not called to the
    // garage view.
    if (isShown()) bottomMenuExpanded.raise(false);
}

void GarageController::closeAllTabs() {
    if (openTab >= 0) closeTab(openTab);
    // Switched off even when no tab was open: build() leaves these buttons active, and the first
    // displaySelectedCar() hides them here.
    for (Button* b : upgradeButtons)
        if (b) b->setActive(false);
}

// ---- items
// -------------------------------------------------------------------------------------------------

void GarageController::buildItemList(GarageTabType type) {
    const size_t tab = static_cast<size_t>(type);
    Widget* container = tabContainers[tab];
    CarData* car = shownCarData();
    // Cells left from an earlier opening are reused; displaySelectedCar() empties them when it
    // shows a car.
    if (!container || !car || !cells_[tab].empty()) return;
    // The cells' click handlers keep these pointers, so the car's item lists must not change while
    // the cells exist.
    std::vector<const GarageItem*> items;
    if (type == GarageTabType::Color)
        for (const CarColor& c : car->availableColors) items.push_back(&c);
    if (type == GarageTabType::Decal)
        for (const CarDecal& d : car->availableDecals) items.push_back(&d);
    if (type == GarageTabType::Tires)
        for (const CarTire& t : car->availableTires) items.push_back(&t);
    // Centres the row: 5 items start at -96 * 4 / 2 = -192 and end at 192. With cells 84 wide, 7
    // items take 660 of the panel's 720 units.
    const float step = 96, first = -step * static_cast<float>(items.size() - 1) / 2;
    for (size_t i = 0; i < items.size(); ++i) {
        const GarageItem* item = items[i];
        Button& cell = H::button(
            *container, "cell_" + std::to_string(i), "", H::secondary, H::secondaryDark, {0.5f, 0.5f},
            {first + step * static_cast<float>(i), 6}, {84, 72}, [this, item] { itemClicked(*item); },
            H::textLight);
        Text* caption = cell.findAs<Text>("label");
        caption->fontSize = 13;
        if (auto* color = dynamic_cast<const CarColor*>(item)) {
            cell.color = color->color;
        } else if (auto* decal = dynamic_cast<const CarDecal*>(item)) {
            if (decal->folder != "0") {
                auto& icon = cell.add<Image>("icon");
                icon.sprite = TextureLibrary::get("Decals/" + decal->folder + "/decal");
                icon.color = Color{0.9f, 0.2f, 0.2f, 1};
                icon.setRect({0.5f, 0.5f}, {0, 4}, {70, 40});
                icon.raycastTarget = false;
            } else {
                caption->text = "-";
            }
        } else if (auto* tire = dynamic_cast<const CarTire*>(item)) {
            // rfind with start 0 tests just the beginning: "rim_star_black" shows as "star black",
            // and a folder without the prefix keeps its full name.
            std::string name = tire->folder.rfind("rim_", 0) == 0 ? tire->folder.substr(4) : tire->folder;
            std::replace(name.begin(), name.end(), '_', ' ');
            caption->text = name;
            caption->setRect({0.5f, 1}, {0, -12}, {84, 18});
            // The rim as the picture maker draws the car wearing it, cropped to the front wheel.
            MultiPlayerCarData look;
            look.CarModel = car->model;
            look.ColorID = lastSelectedUsableColor;
            look.DecalID = lastSelectedUsableDecal;
            look.TireID = tire->index;
            const RenderCamTextureSet pictures = MultiPlayerRenderCamera::instance().getCarTexture(look);
            if (pictures.orthoTexture) {
                auto& icon = cell.add<Image>("icon");
                icon.sprite = pictures.orthoTexture->asTexture();
                icon.uvRect = MultiPlayerRenderCamera::frontWheelArea(car->model);
                icon.setRect({0.5f, 0.5f}, {0, 2}, {44, 40});
                icon.raycastTarget = false;
            }
        }
        // The price badge of an item not owned yet; the selection ring of the worn one.
        Panel& badge = H::panel(cell, "purchase", Color{0.06f, 0.07f, 0.11f, 0.9f}, {0.5f, 0}, {0, 4},
                                {76, 20}, {0.5f, 0}, 8);
        H::label(badge, "price", formatN0(item->price), 14, MenuLook::gold, true).stretch();
        // The badge is made for owned items too and just hidden. buttonBuyClicked() finds it by
        // its name to hide it after a purchase, as markSelected() finds the ring below.
        badge.setActive(!itemOwned(car->model, *item));
        Panel& ring = H::panel(cell, "isselected", H::accent, {0.5f, 1}, {0, 2}, {84, 6}, {0.5f, 1}, 0);
        ring.setActive(false);
        // Cells are added in list order, and other methods use item.index as the position here, so
        // an item's index must equal its place in the car's list.
        cells_[tab].push_back(&cell);
    }
    // Needed here because dressWithUsable() ran before these cells existed, when markSelected()
    // had nothing to mark.
    markSelected(type == GarageTabType::Color   ? "color"
                 : type == GarageTabType::Decal ? "decal"
                                                : "tire",
                 type == GarageTabType::Color   ? lastSelectedUsableColor
                 : type == GarageTabType::Decal ? lastSelectedUsableDecal
                                                : lastSelectedUsableTires);
}

// Switches on the ring at the index and switches off the rest of that kind. Any text other than
// "color" or "decal" counts as tires; while a tab has no cells this does nothing.
void GarageController::markSelected(const std::string& kind, int index) {
    const size_t tab = kind == "color"   ? static_cast<size_t>(GarageTabType::Color)
                       : kind == "decal" ? static_cast<size_t>(GarageTabType::Decal)
                                         : static_cast<size_t>(GarageTabType::Tires);
    for (size_t i = 0; i < cells_[tab].size(); ++i)
        if (Widget* ring = cells_[tab][i]->find("isselected")) ring->setActive(static_cast<int>(i) == index);
}

void GarageController::buttonColorClicked(const CarColor& color) { itemClicked(color); }
void GarageController::buttonDecalClicked(const CarDecal& decal) { itemClicked(decal); }
void GarageController::buttonTireClicked(const CarTire& tire) { itemClicked(tire); }

// Handles a click in three ways: a repeat is ignored, an owned item becomes the saved choice at
// once, and an unowned one is put on offer and tried on.
void GarageController::itemClicked(const GarageItem& item) {
    CarData* car = shownCarData();
    if (!car || !car->isPurchased()) return;  // items are for an owned car
    const std::string kind = item.type();
    int& usable = kind == "color"   ? lastSelectedUsableColor
                  : kind == "decal" ? lastSelectedUsableDecal
                                    : lastSelectedUsableTires;
    // Repeats are told apart by the offer: the same item on offer is ignored, and so is the worn
    // one while nothing is on offer. With an offer open, a click on the owned choice goes on,
    // because that is one way for the player to drop the offer.
    if (offer == Offer::Item && currentGarageItem == &item) return;
    if (offer == Offer::None && usable == item.index) return;
    MenuEvents::soundRequested.raise(kind == "color"   ? AudioType::UI_SPRAY
                                     : kind == "decal" ? AudioType::UI_STICKER
                                                       : AudioType::UI_WRENCH);
    if (itemOwned(car->model, item)) {
        usable = item.index;
        DataController::Payment pay = DataController::instance().payment();
        pay.setLastSelectedItemForCar(car->model, item).commit();
        if (offer == Offer::Item) {
            offer = Offer::None;  // taken back without re-dressing: the car wears the new choice below
            currentGarageItem = nullptr;
        }
        showNormalBar();
    } else {
        showPurchaseBar(Offer::Item, &item, item.price);
    }
    // The car wears the item in both cases. For an unowned one this is a try-on: nothing is saved
    // until buttonBuyClicked(), and showNormalBar() restores the owned look.
    if (currentCar) {
        if (auto* c = dynamic_cast<const CarColor*>(&item)) currentCar->setColor(c->color);
        if (auto* d = dynamic_cast<const CarDecal*>(&item)) currentCar->setDecal(d->folder);
        if (auto* t = dynamic_cast<const CarTire*>(&item)) currentCar->setTires(t->folder);
    }
    markSelected(kind, item.index);
}

// ---- buying
// ------------------------------------------------------------------------------------------------

void GarageController::notEnoughCoins(const char* messageTerm) {
    StoreController::offerWhenCoinsShort(messageTerm);
}

void GarageController::buttonBuyClicked() {
    CarData* car = shownCarData();
    if (!car || offer == Offer::None) return;
    // The bar pays for what it was opened for; if the car changed under it, it is only refreshed.
    if (car->model != offeredCarModel || (offer == Offer::Car && car->isPurchased()) ||
        (offer == Offer::Item && !car->isPurchased())) {
        displaySelectedCar();
        return;
    }
    DataController& profile = DataController::instance();
    if (offer == Offer::Car) {
        // A shortage leaves the offer as it is, so the player can press Buy again once there are
        // enough coins.
        if (profile.coins() < car->price) return notEnoughCoins("notenoughcoinsforitem");
        // The price, the ownership and the selection go into one payment with one commit, so the
        // charge is not recorded apart from what it buys.
        profile.payment()
            .addCoins(-car->price, CoinTransactionType::CARPURCHASE)
            .setCarPurchased(car->model)
            .setLastSelectedCarModel(car->model)
            .commit();
        lastSelectedUsableCarIndex = currentCarIndex;
    } else {
        const GarageItem& item = *currentGarageItem;
        if (profile.coins() < item.price) return notEnoughCoins("notenoughcoinsforitem");
        profile.payment()
            .addCoins(-item.price, CoinTransactionType::GARAGEITEM)
            .setGarageItemPurchased(car->model, item)
            .setLastSelectedItemForCar(car->model, item)
            .commit();
        const std::string kind = item.type();
        (kind == "color"   ? lastSelectedUsableColor
         : kind == "decal" ? lastSelectedUsableDecal
                           : lastSelectedUsableTires) = item.index;
        const size_t tab = kind == "color"   ? static_cast<size_t>(GarageTabType::Color)
                           : kind == "decal" ? static_cast<size_t>(GarageTabType::Decal)
                                             : static_cast<size_t>(GarageTabType::Tires);
        if (static_cast<size_t>(item.index) < cells_[tab].size())
            if (Widget* badge = cells_[tab][static_cast<size_t>(item.index)]->find("purchase"))
                badge->setActive(false);
        offer = Offer::None;  // now owned: the normal bar must not take it back
        currentGarageItem = nullptr;
    }
    showNormalBar();
    MenuEvents::soundRequested.raise(AudioType::UI_PURCHASE);
}

void GarageController::buttonCancelClicked() {
    MenuEvents::click();
    if (offer == Offer::Car) {
        // Back to the last owned car shown (the starter car when none was).
        int back = lastSelectedUsableCarIndex;
        // The remembered car must still be in range and owned. Otherwise the starter car is taken,
        // or the first car if the list has no starter.
        if (back < 0 || back >= carCount() || !cars()[static_cast<size_t>(back)].isPurchased()) {
            back = 0;
            for (int i = 0; i < carCount(); ++i)
                if (cars()[static_cast<size_t>(i)].model == starterCar) back = i;
        }
        offer = Offer::None;
        currentCarIndex = back;
        displaySelectedCar();
        return;
    }
    showNormalBar();
}

// ---- upgrades
// ----------------------------------------------------------------------------------------------

void GarageController::updateCarStats() {
    CarData* car = shownCarData();
    if (!car) return;
    for (size_t i = 0; i < 5; ++i) {
        if (!statBase[i]) continue;
        const int s = static_cast<int>(i);
        // The share of the track: a top speed of 195 against 260 fills 0.75. The clamp keeps a
        // value above the reference from running past the track.
        statBase[i]->anchorMax = {std::clamp(statValue(*car, s, false) / statTop[i], 0.0f, 1.0f), 1};
        statUpgrade[i]->anchorMax = {std::clamp(statValue(*car, s, true) / statTop[i], 0.0f, 1.0f), 1};
    }
}

void GarageController::updateCarUpgrades() {
    CarData* car = shownCarData();
    if (!car) return;
    for (size_t i = 0; i < 5; ++i) {
        if (!upgradeLabels[i]) continue;
        const int s = static_cast<int>(i);
        // At the top level the price gives way to a gray text. The button still takes clicks;
        // buttonUpgradeClicked() turns them away with the same test.
        if (statLevel(*car, s) < statMaxLevel(*car, s)) {
            upgradeLabels[i]->text = formatN0(static_cast<int64_t>(statPrice(*car, s)));
            upgradeLabels[i]->color = goldLabel;
        } else {
            upgradeLabels[i]->text = tr("maxreached");
            upgradeLabels[i]->color = grayLabel;
        }
    }
}

void GarageController::buttonUpgradeClicked(const std::string& upgradeType) {
    CarData* car = shownCarData();
    if (!car || !car->isPurchased()) return;
    const int s = statIndexOf(upgradeType);
    if (statLevel(*car, s) >= statMaxLevel(*car, s)) return;
    const int price = statPrice(*car, s);
    // One sweep at a time: the old routine is stopped before the new one starts. It starts ahead
    // of the coin test, so it plays even when the coins fall short.
    stopRoutine(lastUpgradeAnimation_);
    lastUpgradeAnimation_ = startRoutine(upgradeSweep(s));
    DataController& profile = DataController::instance();
    if (profile.coins() < price) return notEnoughCoins("notenoughcoinsforupgrade");
    profile.payment()
        .addCoins(-price, CoinTransactionType::CARUPGRADE)
        .raiseUpgradeLevel(car->model, upgradeType)
        .commit();
    updateCarStats();
    updateCarUpgrades();
    MenuEvents::soundRequested.raise(AudioType::UI_PURCHASE);
}

Routine GarageController::upgradeSweep(int stat) {
    // A sweep stopped halfway did not reach its own setActive(false), so leftovers are hidden
    // here.
    for (Panel* p : sweeps_)
        if (p) p->setActive(false);
    Panel* sweep = sweeps_[static_cast<size_t>(stat)];
    if (!sweep) co_return;
    sweep->setActive(true);
    // Real time: the sweep runs the same over a frozen game clock.
    float elapsed = 0;
    while (elapsed < sweepSeconds) {
        co_await EndOfFrame{};
        elapsed += Time::unscaledDeltaTime();
        // Both anchors move together, so the strip keeps its width: 0.2 s puts it at the middle,
        // 0.4 s at the end.
        sweep->setAnchors({elapsed / sweepPace, 0.5f}, {elapsed / sweepPace, 0.5f});
    }
    sweep->setActive(false);
}

// ---- plate
// -------------------------------------------------------------------------------------------------

void GarageController::plateClicked() {
    // A second click while this screen's keyboard is open does nothing. The keyboard is shared, so
    // the pointer is compared with the current one.
    if (keyboard_ && ScreenKeyboard::current() == keyboard_) return;
    CarData* car = shownCarData();
    if (!car || !currentCar || !car->isPurchased()) return;
    MenuEvents::click();
    if (GarageCameraController* cam = GarageCameraController::instance())
        cam->setCameraType(CameraType::PLATE);
    keyboard_ = &ScreenKeyboard::open(DataController::instance().getPlateForCar(car->model));
    // Binds the editor to this car object; update() ends the editing once the reference is empty.
    plateCar_ = Ref<CarController>(currentCar);
}

void GarageController::closePlateEditor() {
    // Another screen's keyboard may have taken over since; that one is left open.
    if (keyboard_ && ScreenKeyboard::current() == keyboard_) keyboard_->close();
    keyboard_ = nullptr;
    // A held car means an editor was open. Without this test the calls from displaySelectedCar(),
    // hide() and onDestroy() would each send the camera to the garage view.
    if (plateCar_.get()) {
        plateCar_.reset();
        if (GarageCameraController* cam = GarageCameraController::instance())
            cam->setCameraType(CameraType::GARAGE);
    }
}

void GarageController::fitBottomBar() {
    Canvas* canvas = Canvas::main();
    if (!canvas || canvas->size().x == fittedWidth_) return;
    fittedWidth_ = canvas->size().x;
    // On a narrow window (5:4, 4:3) the tabs no longer fit between Back and Next: they and the panels
    // they open move up a row.
    const float lift = fittedWidth_ < narrowCanvasWidth ? narrowLift : 0;
    // Positions are set from the base row and not added to, so repeated fitting does not drift.
    for (Button* b : tabButtons)
        if (b) b->anchoredPosition.y = tabRowY + lift;
    if (plateButton_) plateButton_->anchoredPosition.y = tabRowY + lift;
    for (Widget* c : tabContainers)
        if (c) c->anchoredPosition.y = tabPanelY + lift;
    // The car arrows keep clear of the stat panel on the left (at 4:3 it would cover "<"), and stay
    // symmetric about the car.
    const float x = std::min(carArrowX, fittedWidth_ / 2 - statPanelRight - carArrowGap);
    if (prevCarButton_) prevCarButton_->anchoredPosition.x = -x;
    if (nextCarButton_) nextCarButton_->anchoredPosition.x = x;
}

void GarageController::update() {
    fitBottomBar();
    if (!keyboard_) return;
    CarController* car = plateCar_.get();
    // The comparison comes first, so active() is called just on the keyboard that is current. The
    // editor ends when the keyboard was replaced or closed, or when the car is gone.
    if (ScreenKeyboard::current() != keyboard_ || !keyboard_->active() || !car) {
        // Cleared first so that closePlateEditor() skips closing and just returns the camera.
        keyboard_ = nullptr;
        closePlateEditor();
        return;
    }
    std::string text = keyboard_->text;
    // Whole characters only: a cut inside a multi-byte letter would store broken text.
    if (decodeUtf8(text).size() > plateLength) {
        size_t bytes = 0, kept = 0;
        // The lead byte gives the length of the letter: below 0x80 one byte, below 0xE0 two, below
        // 0xF0 three, else four. Keeping "AÉB" counts 1 + 2 + 1 = 4 bytes for 3 characters.
        while (bytes < text.size() && kept < plateLength) {
            const unsigned char c = static_cast<unsigned char>(text[bytes]);
            bytes += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            ++kept;
        }
        // If the last letter is cut short, its lead byte counts more bytes than there are, so the
        // length is held to the text.
        text = text.substr(0, std::min(bytes, text.size()));
        keyboard_->text = text;
    }
    // Text equal to the stored plate is skipped, so an open keyboard with no change does not set
    // the plate each frame.
    if (DataController::instance().getPlateForCar(car->model) != text) car->setPlate(text);
}

// ---- continue
// ----------------------------------------------------------------------------------------------

void GarageController::buttonNextClicked() {
    CarData* car = shownCarData();
    if (!car || !car->isPurchased()) return;
    MenuEvents::click();
    // The choice goes to three places before leaving: the running game, the profile for the next
    // start, and the connection for a multiplayer race.
    ApplicationController::selectedCar = car->model;
    DataController::instance().setLastSelectedCarModel(car->model);
    // The car a multiplayer game sends with its run: the look and the upgraded stats.
    MultiplayerConnection::instance().CarData = MultiplayerConnection::carDataOf(*car);
    hide();
    MenuController* menu = MenuController::instance();
    if (!menu) return;
    menu->goTo(ApplicationController::gameType == GameType::MULTIPLAYER ? MenuState::ROOMSELECT
                                                                        : MenuState::LEVELSELECT);
}

}  // namespace ks
