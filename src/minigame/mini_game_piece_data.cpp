/*
 * Derives from a prize's kind and amount both how its reveal sounds, looks and lasts, which
 * prepare() stores in the object and must redo when either changes, and the text label() builds
 * afresh on each call.
 */
#include "minigame/mini_game_piece_data.h"

#include "platform/engine/format.h"
#include "platform/l10n/localization.h"

namespace ks {

namespace {
// Coin wins from these amounts on are announced as big and medium wins.
constexpr int bigCoinWin = 10000;
constexpr int mediumCoinWin = 2000;
constexpr int bigTicketWin = 2;
}  // namespace

void MiniGamePieceData::prepare() {
    // Small coin wins, single tickets, cars and rims set no effect below, so the reset keeps one
    // from an earlier call from staying on.
    particle = PrizeEffect::NONE;
    switch (type) {
        case MiniGamePieceType::COIN:
            // The larger bound is tested first and both bounds are inclusive: 10000 coins is a big
            // win, 9999 and 2000 are medium ones, 1999 is small with a 1.5 second wait.
            if (amount >= bigCoinWin) {
                audioType = AudioType::UI_BIG_WIN;
                waitDuration = 6;
                particle = PrizeEffect::COIN_RAIN_7S;
            } else if (amount >= mediumCoinWin) {
                audioType = AudioType::UI_MEDIUM_WIN;
                waitDuration = 3;
                particle = PrizeEffect::COIN_RAIN_3S;
            } else {
                audioType = AudioType::UI_SMALL_WIN;
                waitDuration = 1.5f;
            }
            break;
        case MiniGamePieceType::TICKET:
            if (amount >= bigTicketWin) {
                audioType = AudioType::UI_TICKET_BIG;
                waitDuration = 3;
                particle = PrizeEffect::CONFETTI_2S;
            } else {
                audioType = AudioType::UI_TICKET_SMALL;
                waitDuration = 1.5f;
            }
            break;
        case MiniGamePieceType::CAR:
            audioType = AudioType::UI_CAR_WIN;
            waitDuration = 2.5f;
            break;
        case MiniGamePieceType::TIRE:
            audioType = AudioType::UI_TIRE_WIN;
            waitDuration = 2.5f;
            break;
    }
}

std::string MiniGamePieceData::label() const {
    switch (type) {
        case MiniGamePieceType::CAR:
            return tr("freecar");
        case MiniGamePieceType::TIRE:
            return tr("freerim");
        default:
            return formatN0(amount);
    }
}

}  // namespace ks
