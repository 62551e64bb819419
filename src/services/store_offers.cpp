/*
 * Picks the offers to list and pays the started ones that sent the player out of the game.
 * applicationPaused stamps the departure and applicationResumed measures the absence against that
 * stamp, so both need readings of the same clock.
 */
#include "services/store_offers.h"

namespace ks {

namespace {
bool shownKind(FreeOfferType t) {
    return t == FreeOfferType::FBLIKE || t == FreeOfferType::SIGNIN || t == FreeOfferType::RATE ||
           t == FreeOfferType::TWITTER;
}
}  // namespace

std::vector<FreeOfferData> StoreOffers::openOffers(const std::vector<FreeOfferData>& settingsOffers) {
    std::vector<FreeOfferData> out;
    for (const FreeOfferData& o : settingsOffers)
        if (shownKind(o.type()) && !o.offerCompleted()) out.push_back(o);
    return out;
}

void StoreOffers::applicationPaused(float realtime) { timePaused = realtime; }

std::vector<FreeOfferData> StoreOffers::applicationResumed(float realtime,
                                                           const std::vector<FreeOfferData>& rows) {
    std::vector<FreeOfferData> paid;
    // Strictly more than the limit: with a pause at 100, a return at 105 pays nothing and one at
    // 106 pays.
    if (timePaused > 0 && realtime - timePaused > awaySecondsToPay) {
        for (const FreeOfferData& o : rows) {
            const FreeOfferType t = o.type();
            if (!o.offerStarted() ||
                (t != FreeOfferType::FBLIKE && t != FreeOfferType::RATE && t != FreeOfferType::TWITTER))
                continue;
            // The started mark goes whether or not pay() succeeds; a false result only keeps the
            // offer out of the returned list.
            o.setOfferStarted(false);
            if (o.pay()) paid.push_back(o);
        }
        timePaused = 0;  // one trip away pays once
    }
    return paid;
}

}  // namespace ks
