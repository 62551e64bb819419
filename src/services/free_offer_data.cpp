/*
 * Ties an offer's kind to two flags, one started flag for the run and one completed flag in the
 * profile, and pays the offer's coins once. A null pointer from the started-flag lookup marks a
 * kind without flags: it reads as not started, ignores writes and is never paid.
 */
#include "services/free_offer_data.h"

#include "data/data_controller.h"

namespace ks {

// A new kind needs a case here and in offerCompleted(); with this one alone, pay() would never see
// it as completed and would pay on every call.
bool* FreeOfferData::startedFlag(FreeOfferType t) {
    switch (t) {
        case FreeOfferType::FBLIKE:
            return &offerFacebookStarted;
        case FreeOfferType::SIGNIN:
            return &offerSigninStarted;
        case FreeOfferType::RATE:
            return &offerRateStarted;
        case FreeOfferType::TWITTER:
            return &offerTwitterStarted;
        default:
            return nullptr;
    }
}

bool FreeOfferData::offerStarted() const {
    bool* f = startedFlag(type());
    return f && *f;
}

void FreeOfferData::setOfferStarted(bool value) const {
    if (bool* f = startedFlag(type())) *f = value;
}

bool FreeOfferData::offerCompleted() const {
    DataController& p = DataController::instance();
    switch (type()) {
        case FreeOfferType::FBLIKE:
            return p.offerFacebookCompleted();
        case FreeOfferType::SIGNIN:
            return p.offerSigninCompleted();
        case FreeOfferType::RATE:
            return p.offerRateCompleted();
        case FreeOfferType::TWITTER:
            return p.offerTwitterCompleted();
        default:
            return false;
    }
}

bool FreeOfferData::pay() const {
    // Only the pointer is tested, not the flag's value, so whether the offer was started is left
    // to the caller.
    if (!startedFlag(type()) || offerCompleted()) return false;
    DataController::instance()
        .payment()
        .setOfferCompleted(type())
        .addCoins(coins, CoinTransactionType::FREEOFFER)
        .commit();
    return true;
}

void FreeOfferData::resetStartedFlags() {
    offerFacebookStarted = offerSigninStarted = offerTwitterStarted = offerRateStarted = false;
}

}  // namespace ks
