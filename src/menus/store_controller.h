#pragma once
// The store: free coins for doing something for the game (like its page, follow it, rate it, sign in to the
// game service). The offers and their coins come from the server settings; each pays once per profile. An
// offer that sends the player out of the game pays when the player comes back after more than five seconds
// of real time away, counted across the time the game spent in the background. Other screens open the store
// when the player lacks coins; the main menu shows the next open offer as a shortcut.
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "race/hud_screen_root.h"
#include "services/free_offer_data.h"
#include "services/store_offers.h"

namespace ks {

/// One offer row of the store.
struct FreeOffer {
    FreeOfferData offerData;
    Widget* container = nullptr;
    Button* button = nullptr;
    Text* buttonText = nullptr;
    Text* descriptionText = nullptr;
    Text* iconText = nullptr;
    Text* coinText = nullptr;

    /// Lays the row out for its kind: colours, button text, description and icon.
    void Prepare();
};

class StoreController : public BehaviourOf<StoreController> {
  public:
    static StoreController* instance();

    Widget* storeGO = nullptr;
    Widget* freeOffersContainer = nullptr;
    Widget* noOffersLeftGO = nullptr;
    /// The rows built last; empty until the first build.
    std::vector<FreeOffer> offers;
    bool offersBuilt = false;
    StoreOffers rules;
    static inline Event<> offersChanged;

    bool isOpen() const { return storeGO && storeGO->activeSelf(); }
    void display();
    void hide(bool force = false);
    void updateOffers();
    /// The first built row of the kind (building the rows first if they never were), or nullptr.
    FreeOffer* getOfferWithType(FreeOfferType offerType);
    void buttonOfferClicked(const FreeOffer& offer);
    /// Completes the sign-in offer after a sign-in.
    void updateGoogleProfile();
    /// What a screen does when the player cannot pay (the garage, the rooms, a level): the popup with the
    /// message term, No, and Yes that opens the store.
    static void offerWhenCoinsShort(const std::string& messageTerm);

    // Where the offers lead; settings of the deployment.
    static std::string socialAppLink(FreeOfferType t);
    static std::string socialWebPage(FreeOfferType t);
    static std::string storePage();

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;

  private:
    void build();
    Routine openSocialPage(FreeOfferType t);
    void showPaidPopup(const char* title);
    static inline Ref<StoreController> instance_;
    HudScreenRoot screen_;
    Subscriptions subscriptions_;
    float lastPauseRealtime_ = -1;
};

}  // namespace ks
