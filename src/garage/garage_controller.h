#pragma once
// The garage: the car-select screen of the menu. It shows one catalogue car at a time on the stand, dressed
// with the player's choices; the player steps through every car, buys the shown one, previews and buys paint,
// decals and rims, buys stat upgrades, writes the licence plate, and goes on with an owned car to the level
// screen (single player) or the rooms (multiplayer).
//
// Two bars share the bottom of the screen: the normal bar (tabs, Back, Next) for an owned car with nothing on
// offer, and the purchase bar (price, Buy, Cancel) for the car or item on offer. Buy pays for exactly what
// the purchase bar was opened for.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "data/car_data.h"
#include "data/enums.h"
#include "data/garage_item.h"
#include "menus/garage_screen.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"

namespace ks {

class CarController;
class ScreenKeyboard;

class GarageController : public BehaviourOf<GarageController>, public GarageScreen {
  public:
    static GarageController* instance();

    /// Plate text is cut to this many characters.
    static constexpr size_t plateLength = 11;
    /// The starter car, the fallback when no owned car was shown yet.
    static constexpr const char* starterCar = "golf_r4";
    /// The picture button is pointed out again only after this long.
    static constexpr int64_t shareHighlightSeconds = 5'184'000;  // sixty days
    static constexpr std::array<const char*, 5> upgradeTypes{"maxSpeed", "acceleration", "handling",
                                                             "braking", "nitro"};

    /// After a car is shown (the garage camera listens).
    static inline Event<const std::string&> carChanged;
    /// A tab opened (true) or closed (false).
    static inline Event<bool> bottomMenuExpanded;

    // ---- state ----
    int currentCarIndex = 0;
    CarController* currentCar = nullptr;
    int lastSelectedUsableCarIndex = -1;  // the last owned car shown; -1 before any
    int lastSelectedUsableColor = 0, lastSelectedUsableDecal = 0, lastSelectedUsableTires = 0;
    /// What the purchase bar offers: nothing, the shown car, or one of its items.
    enum class Offer { None, Car, Item };
    Offer offer = Offer::None;
    const GarageItem* currentGarageItem = nullptr;
    std::string offeredCarModel;  // the car the purchase bar was opened for
    int openTab = -1;             // index into the tabs, -1 when all are closed
    bool isShown() const override { return screenGO && screenGO->activeSelf(); }

    // ---- screen ----
    void display() override;
    void hide() override;
    void displayCarModel(const std::string& model) override;
    void leave() override;
    bool holdsBackKey() const override { return plateEditorOpen(); }
    Widget* screenWidget() const override { return screenGO; }
    void displaySelectedCar();

    // ---- buttons ----
    void buttonNextCarClicked();
    void buttonPreviousCarClicked();
    void buttonColorClicked(const CarColor& color);
    void buttonDecalClicked(const CarDecal& decal);
    void buttonTireClicked(const CarTire& tire);
    void buttonBuyClicked();
    void buttonCancelClicked();
    void buttonUpgradeClicked(const std::string& upgradeType);
    void buttonNextClicked();
    void tabClicked(GarageTabType type);
    /// Opens the plate editor for the shown car (ignored while one is open).
    void plateClicked();
    /// Points out the picture button when it is time to.
    void checkHighlights();
    bool plateEditorOpen() const { return plateCar_.get() != nullptr; }

    /// The shown car's catalogue entry (never null once a catalogue is loaded).
    CarData* shownCarData() const;

    // widgets (tests press them)
    Widget* screenGO = nullptr;
    Text* carNameLabel = nullptr;
    Text* testDriveLabel = nullptr;
    Text* priceLabel = nullptr;
    Widget* normalBar = nullptr;
    Widget* purchaseBar = nullptr;
    Button* nextButton = nullptr;
    std::array<Widget*, 4> tabContainers{};
    std::array<Button*, 4> tabButtons{};
    // The bottom bar: the tabs' row and the panels they open, in canvas units from the bottom; below this
    // canvas width the row moves up by the lift, clear of Back and Next.
    static constexpr float tabRowY = 66, tabPanelY = 160, narrowCanvasWidth = 1220, narrowLift = 82;
    // The car arrows' distance from the middle, and how far their centre keeps from the stat panel's right
    // edge (both in canvas units; the panel's edge from the canvas's left).
    static constexpr float carArrowX = 330, statPanelRight = 324, carArrowGap = 52;
    std::array<Image*, 5> statBase{}, statUpgrade{};
    std::array<Text*, 5> upgradeLabels{};
    std::array<Button*, 5> upgradeButtons{};
    Image* extraLifeIcon = nullptr;

    void awake() override;
    void start() override;
    void update() override;
    /// Places the tabs for the canvas's width (they share the bottom row with Back and Next only when wide).
    void fitBottomBar();
    void onDestroy() override;

  private:
    Button* plateButton_ = nullptr;
    Button* prevCarButton_ = nullptr;
    Button* nextCarButton_ = nullptr;
    float fittedWidth_ = -1;  // the canvas width the bottom bar was placed for
    void build();
    void buildStatPanel(Widget& root);
    void buildTabs(Widget& root);
    void buildItemList(GarageTabType type);
    void showNormalBar();
    void showPurchaseBar(Offer what, const GarageItem* item, int price);
    void closeAllTabs();
    void closeTab(int index);
    void dressWithUsable();
    void markSelected(const std::string& kind, int index);
    void updateCarStats();
    void updateCarUpgrades();
    void notEnoughCoins(const char* messageTerm);
    void itemClicked(const GarageItem& item);
    void closePlateEditor();
    int carCount() const;
    Routine upgradeSweep(int stat);
    Routine highlightShare();

    static inline Ref<GarageController> instance_;
    HudScreenRoot screen_;
    std::array<std::vector<Button*>, 4> cells_{};
    std::array<Panel*, 5> sweeps_{};
    RoutineHandle lastUpgradeAnimation_;
    Ref<CarController> plateCar_;  // the car whose plate the open editor writes
    ScreenKeyboard* keyboard_ = nullptr;
};

}  // namespace ks
