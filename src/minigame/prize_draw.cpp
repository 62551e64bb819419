/*
 * Plans a spin and later pays for it, in two separate profile writes. startSpin() draws a
 * duration, has chooseWinningPiece() pick the prize and a strip piece showing it, draws the
 * landing offset and commits the prize as pending. pay() is static and works from a stored prize
 * and a catalogue, so it needs neither the plan nor the table. Random choices go through draw(),
 * which lends this object's own state to the shared generator. The object keeps references to the
 * table and the catalogue, so both must outlive it.
 */
#include "minigame/prize_draw.h"

#include "data/constants.h"
#include "platform/engine/log.h"

namespace ks {

namespace {
constexpr float minSpinSeconds = 11, maxSpinSeconds = 14;
}

PrizeDraw::PrizeDraw(const PrizeTable& table, const std::vector<CarData>& catalogue, int32_t seed)
    : table_(table), catalogue_(catalogue) {
    // Seeding overwrites the shared generator, so its state is put aside first and put back once
    // the seeded state has been copied out.
    Random::State saved = Random::state();
    Random::initState(seed);
    state_ = Random::state();
    Random::setState(saved);
}

// The shared generator holds this stream's state only for the length of one draw, then gets its own back.
template <class F>
auto PrizeDraw::draw(F&& f) {
    // f must not call draw() itself: the inner call would start again from the old state_, and its
    // progress would be lost when the outer call stores its own.
    Random::State saved = Random::state();
    Random::setState(state_);
    auto result = f();
    state_ = Random::state();
    Random::setState(saved);
    return result;
}

// Callers treat b as exclusive: they pass a size or a total and use the result as an index, so the
// range must not be empty.
int PrizeDraw::rangeInt(int a, int b) {
    return draw([&] { return Random::range(a, b); });
}
float PrizeDraw::rangeFloat(float a, float b) {
    return draw([&] { return Random::range(a, b); });
}

std::optional<PrizeDraw::SpinPlan> PrizeDraw::startSpin(DataController& profile) {
    if (profile.tickets() <= 0) return std::nullopt;
    // The order of the draws is part of what a seed replays: duration, prize, shuffle, then
    // landing offset. Moving one changes the results for the same seed.
    const float duration = rangeFloat(minSpinSeconds, maxSpinSeconds);
    SpinPlan plan = chooseWinningPiece(profile);
    plan.duration = duration;
    plan.landingOffset = rangeFloat(table_.landingMin, table_.landingMax);
    // The count goes up only after chooseWinningPiece() has read it as the number of earlier
    // spins.
    profile.payment()
        .addTickets(-1)
        .setMiniGameSpinCount(profile.miniGameSpinCount() + 1)
        .setPendingMiniGamePrize(plan.prize)
        .commit();
    return plan;
}

PrizeDraw::SpinPlan PrizeDraw::chooseWinningPiece(DataController& profile) {
    SpinPlan plan;
    MiniGamePieceType type;
    int amount;
    // The spin count says how many spins came before this one: one means this is the second.
    if (!profile.guaranteedCarWon() && profile.miniGameSpinCount() == Constants::guaranteedCar - 1) {
        type = MiniGamePieceType::CAR;
        amount = 1;
        // The mark travels with the stored prize, so pay() can still record the guaranteed car
        // after a restart.
        plan.prize.guaranteedCar = true;
    } else {
        // Walking the weights is the same as picking from the list where each prize stands realCount times.
        int index = rangeInt(0, table_.totalWeight());
        const MiniGamePieceData* chosen = &table_.pieceDatas.front();
        // With weights 5, 3 and 2, an index of 6 fails 6 < 5, becomes 1, and 1 < 3 picks the
        // second prize. A prize of weight 0 is never picked here.
        for (const MiniGamePieceData& d : table_.pieceDatas) {
            if (index < d.realCount) {
                chosen = &d;
                break;
            }
            index -= d.realCount;
        }
        type = chosen->type;
        amount = chosen->amount;
    }
    // Shuffled order, first match: each piece showing the prize is equally likely to be the one.
    std::vector<int> order(table_.strip.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    for (int i = 0; i < static_cast<int>(order.size()); ++i)
        std::swap(order[static_cast<size_t>(i)],
                  order[static_cast<size_t>(rangeInt(i, static_cast<int>(order.size())))]);
    // PrizeTable::parse() refuses a table where a drawable prize or the CAR has no piece; without
    // a match pieceIndex would stay -1.
    for (int i : order) {
        if (table_.strip[static_cast<size_t>(i)].samePrize(type, amount)) {
            plan.pieceIndex = i;
            break;
        }
    }
    plan.prize.type = type;
    plan.prize.amount = amount;
    if (type == MiniGamePieceType::CAR) {
        if (const CarData* car = getNextLockedCar()) plan.prize.carModel = car->model;
    } else if (type == MiniGamePieceType::TIRE) {
        if (const CarData* car = getRandomUnlockedCar(profile)) {
            plan.prize.carModel = car->model;
            plan.prize.tireIndex = getRandomLockedTireForCar(profile, *car);
        }
    }
    return plan;
}

const CarData* PrizeDraw::getNextLockedCar() const {
    // Locked VIP cars are passed over, so the fallback below also applies when they are the only
    // ones left to own.
    for (const CarData& car : catalogue_)
        if (!car.vip && !car.isPurchased()) return &car;
    return catalogue_.empty() ? nullptr : &catalogue_.front();
}

const CarData* PrizeDraw::getRandomUnlockedCar(DataController& profile) {
    std::vector<const CarData*> entries;
    for (const CarData& car : catalogue_) {
        if (!car.isPurchased()) continue;
        // A car enters the list once per owned rim: with three rims owned on one car and one on
        // another, the first is drawn three times in four.
        for (const CarTire& tire : car.availableTires)
            if (profile.isGarageItemPurchased(car.model, tire)) entries.push_back(&car);
    }
    if (entries.empty()) return catalogue_.empty() ? nullptr : &catalogue_.front();
    return entries[static_cast<size_t>(rangeInt(0, static_cast<int>(entries.size())))];
}

int PrizeDraw::getRandomLockedTireForCar(DataController& profile, const CarData& car) {
    std::vector<int> locked;
    for (const CarTire& tire : car.availableTires)
        if (!profile.isGarageItemPurchased(car.model, tire)) locked.push_back(tire.index);
    // The result is the rim's own index field, not its position in the list; pay() searches by
    // that same field.
    if (locked.empty()) return car.availableTires.empty() ? 0 : car.availableTires.back().index;
    return locked[static_cast<size_t>(rangeInt(0, static_cast<int>(locked.size())))];
}

void PrizeDraw::pay(DataController& profile, const MiniGamePrize& prize,
                    const std::vector<CarData>& catalogue) {
    auto payment = profile.payment();
    // Clearing the slot joins the same payment as the prize, so one commit does both. The warning
    // branches below break out of the switch and still reach that commit.
    payment.clearPendingMiniGamePrize();
    const CarData* car = nullptr;
    for (const CarData& c : catalogue)
        if (c.model == prize.carModel) car = &c;
    switch (prize.type) {
        case MiniGamePieceType::COIN:
            payment.addCoins(prize.amount, CoinTransactionType::MINIGAME);
            break;
        case MiniGamePieceType::TICKET:
            payment.addTickets(prize.amount);
            break;
        case MiniGamePieceType::CAR:
            if (!car) {
                Log::warning("prize game: the car " + prize.carModel +
                             " won is not in the catalogue any more");
                break;
            }
            payment.setCarPurchased(car->model).setLastSelectedCarModel(car->model);
            if (prize.guaranteedCar) payment.setGuaranteedCarWon(true);
            break;
        case MiniGamePieceType::TIRE: {
            const CarTire* tire = nullptr;
            if (car)
                for (const CarTire& t : car->availableTires)
                    if (t.index == prize.tireIndex) tire = &t;
            if (!tire) {
                Log::warning("prize game: the rim won for " + prize.carModel +
                             " is not in the catalogue any more");
                break;
            }
            payment.setLastSelectedCarModel(car->model)
                .setLastSelectedTiresForCar(car->model, tire->index)
                .setGarageItemPurchased(car->model, *tire);
            break;
        }
    }
    payment.commit();
}

}  // namespace ks
