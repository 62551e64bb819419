#pragma once
// The prize game's rules: the weighted draw over the prize table, the second spin's car, which car or rim a
// prize gives (with the fallbacks when the player owns them all), the spin's plan, and the payment. Every
// draw comes from the prize game's own random stream, so nothing the menus draw can shift a race, and a seed
// replays the same spins.
//
// A spin is one write: the ticket it takes, the spin count and the drawn prize (kept as pending) reach the
// store together; the payment is another: the prize paid and the pending slot cleared. A game closed in
// between pays the pending prize at its next start.
#include <cstdint>
#include <optional>
#include <vector>

#include "data/car_data.h"
#include "data/data_controller.h"
#include "data/mini_game_prize.h"
#include "minigame/prize_table.h"
#include "platform/engine/random.h"

namespace ks {

class PrizeDraw {
  public:
    struct SpinPlan {
        int pieceIndex = -1;      // the strip piece the spin stops on
        MiniGamePrize prize;      // what it pays
        float duration = 0;       // seconds, 11 to 14
        float landingOffset = 0;  // where on the piece the pointer stops
    };

    PrizeDraw(const PrizeTable& table, const std::vector<CarData>& catalogue, int32_t seed);

    /// Takes one ticket, counts the spin, draws its prize and stores it as pending, all in one write.
    /// Nothing happens (nullopt) without a ticket.
    std::optional<SpinPlan> startSpin(DataController& profile);
    /// Pays a prize and clears the pending slot in one write. A car or rim that is no longer in the catalogue
    /// (a later build dropped it) is logged and the slot cleared.
    static void pay(DataController& profile, const MiniGamePrize& prize,
                    const std::vector<CarData>& catalogue);

    /// The prize of this spin (the second spin ever is a car) and the piece to stop on: among several pieces
    /// showing that prize each is equally likely.
    SpinPlan chooseWinningPiece(DataController& profile);
    /// The first car in catalogue order that is neither owned nor VIP; the catalogue's first car when every
    /// car is owned.
    const CarData* getNextLockedCar() const;
    /// An owned car, weighted by how many of its rims are owned; the catalogue's first car when none is.
    const CarData* getRandomUnlockedCar(DataController& profile);
    /// A rim of the car not owned yet; the car's last rim when every one is owned.
    int getRandomLockedTireForCar(DataController& profile, const CarData& car);

    Random::State streamState() const { return state_; }

  private:
    uint32_t nextRaw();
    int rangeInt(int a, int b);
    float rangeFloat(float a, float b);
    template <class F>
    auto draw(F&& f);

    const PrizeTable& table_;
    const std::vector<CarData>& catalogue_;
    Random::State state_{};
};

}  // namespace ks
