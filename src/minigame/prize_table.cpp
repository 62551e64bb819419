/*
 * Reads the prize table from JSON and accepts it only after checking what the draw relies on.
 * load() reads the file and hands its text to parse(), which fills a local table through the
 * helpers and then checks the parts against each other and the catalogue. The helpers throw on the
 * first problem; parse() catches that and returns a failure naming the source, so no half-filled
 * table gets out. The catalogue is checked but not kept, so the checks hold for a draw using that
 * same catalogue.
 */
#include "minigame/prize_table.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/os/folders.h"

namespace ks {

namespace {

using Json = nlohmann::json;

// Lets a helper give up from any depth with a finished message; parse() catches it and puts the
// source in front.
struct TableError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char* typeName(MiniGamePieceType t) {
    switch (t) {
        case MiniGamePieceType::COIN:
            return "COIN";
        case MiniGamePieceType::TICKET:
            return "TICKET";
        case MiniGamePieceType::CAR:
            return "CAR";
        case MiniGamePieceType::TIRE:
            return "TIRE";
    }
    // Reached only by a value outside the four kinds, since each case above returns.
    return "?";
}

std::string describe(MiniGamePieceType t, int amount) {
    return std::string(typeName(t)) + " " + std::to_string(amount);
}

// where names the entry in the error, such as "prize 2". A missing optional field gives def
// without a range check, while a present one is checked even when optional.
int wholeNumber(const Json& obj, const char* name, const std::string& where, int def, bool required) {
    auto it = obj.find(name);
    if (it == obj.end()) {
        if (required) throw TableError(where + ": field \"" + name + "\" is missing");
        return def;
    }
    // A number written with a fraction, even 500.0, is stored as floating point and refused here.
    if (!it->is_number_integer()) throw TableError(where + ": field \"" + name + "\" is not a whole number");
    // The value is read wide and checked before the cast, so a number too big for an int is
    // refused rather than cut down.
    long long v = it->get<long long>();
    if (v < 0 || v > 1'000'000'000) throw TableError(where + ": field \"" + name + "\" is out of range");
    return static_cast<int>(v);
}

float number(const Json& obj, const char* name, float def) {
    auto it = obj.find(name);
    // parse() passes the table's own current value as def, so a missing field leaves the default
    // in place.
    if (it == obj.end()) return def;
    if (!it->is_number()) throw TableError(std::string("field \"") + name + "\" is not a number");
    return it->get<float>();
}

// withWeight tells the two lists apart: entries of "prizes" must carry a draw weight, while strip
// pieces only show a prize and have their weight fields ignored.
MiniGamePieceData readPiece(const Json& j, const std::string& where, bool withWeight) {
    if (!j.is_object()) throw TableError(where + ": not an object");
    auto t = j.find("type");
    if (t == j.end() || !t->is_string()) throw TableError(where + ": field \"type\" is missing");
    MiniGamePieceData d;
    const std::string name = t->get<std::string>();
    if (name == "COIN")
        d.type = MiniGamePieceType::COIN;
    else if (name == "TICKET")
        d.type = MiniGamePieceType::TICKET;
    else if (name == "CAR")
        d.type = MiniGamePieceType::CAR;
    else if (name == "TIRE")
        d.type = MiniGamePieceType::TIRE;
    else
        throw TableError(where + ": field \"type\": \"" + name + "\" is none of COIN, TICKET, CAR, TIRE");
    const bool single = d.type == MiniGamePieceType::CAR || d.type == MiniGamePieceType::TIRE;
    d.amount = wholeNumber(j, "amount", where, 1, !single);
    if (d.amount < 1) throw TableError(where + ": field \"amount\" must be at least 1");
    // Cars and rims may leave the amount out, but a written one must be 1: pieces are matched on
    // kind and amount, and the guaranteed car looks for exactly CAR with 1.
    if (single && d.amount != 1) throw TableError(where + ": a " + name + " prize is always one");
    if (withWeight) {
        d.realCount = wholeNumber(j, "realCount", where, 0, true);
        d.count = wholeNumber(j, "count", where, 0, false);
    }
    // Must come after type and amount are set, because the reveal settings are worked out from
    // both.
    d.prepare();
    return d;
}

// Uses the same samePrize() test as the draw, so a prize accepted here will find its piece there.
bool onStrip(const PrizeTable& t, MiniGamePieceType type, int amount) {
    for (const auto& p : t.strip)
        if (p.samePrize(type, amount)) return true;
    return false;
}

}  // namespace

// This is the exclusive upper bound of the weighted draw, so it has to cover the same list that
// the draw walks.
int PrizeTable::totalWeight() const {
    int sum = 0;
    for (const auto& d : pieceDatas) sum += d.realCount;
    return sum;
}

Result<PrizeTable> PrizeTable::parse(const std::string& text, const std::vector<CarData>& catalogue,
                                     const std::string& source) {
    // The last argument turns parse exceptions off; broken text comes back as a discarded value,
    // tested on the next line.
    Json root = Json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return Result<PrizeTable>::failure(source + ": not a JSON object");
    PrizeTable t;
    try {
        t.pieceSpacing = number(root, "pieceSpacing", t.pieceSpacing);
        t.pieceWidth = number(root, "pieceWidth", t.pieceWidth);
        if (auto it = root.find("landingOffset"); it != root.end()) {
            if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
                throw TableError("field \"landingOffset\" must be two numbers");
            // The two numbers are taken as lower and upper limit and are not swapped. With pieces
            // 200 wide, -90 and 90 pass, while a limit of exactly 100 is refused because it lies
            // on the edge.
            t.landingMin = (*it)[0].get<float>();
            t.landingMax = (*it)[1].get<float>();
        }
        // Equal width and spacing is allowed: the pieces then touch. This check comes first
        // because the landing check below divides the width it has approved.
        if (!(t.pieceSpacing > 0) || !(t.pieceWidth > 0) || t.pieceWidth > t.pieceSpacing)
            throw TableError("pieces must have a width above 0 and no wider than their spacing");
        // The pointer stops at the landing offset from the drawn piece's centre: it must stay on that piece.
        if (!(t.landingMin <= t.landingMax) || t.landingMin <= -t.pieceWidth / 2 ||
            t.landingMax >= t.pieceWidth / 2)
            throw TableError(
                "field \"landingOffset\" lets the pointer stop off the drawn piece (pieces are " +
                std::to_string(static_cast<int>(t.pieceWidth)) + " wide)");
        auto prizes = root.find("prizes");
        auto strip = root.find("strip");
        if (prizes == root.end() || !prizes->is_array() || prizes->empty())
            throw TableError("field \"prizes\" must list at least one prize");
        if (strip == root.end() || !strip->is_array() || strip->empty())
            throw TableError("field \"strip\" must list at least one piece");
        for (size_t i = 0; i < prizes->size(); ++i)
            t.pieceDatas.push_back(readPiece((*prizes)[i], "prize " + std::to_string(i + 1), true));
        for (size_t i = 0; i < strip->size(); ++i)
            t.strip.push_back(readPiece((*strip)[i], "strip piece " + std::to_string(i + 1), false));
        // A total of 0 would leave the weighted draw an empty range to pick from.
        if (t.totalWeight() <= 0) throw TableError("no prize has a weight (\"realCount\") above 0");
        // Every prize the draw can give needs a piece to stop on, the second spin's car included.
        for (const auto& d : t.pieceDatas)
            if (d.realCount > 0 && !onStrip(t, d.type, d.amount))
                throw TableError("the prize " + describe(d.type, d.amount) +
                                 " can be drawn but has no piece");
        // Needed even when no CAR prize is listed or its weight is 0, since the guaranteed car
        // bypasses the weights.
        if (!onStrip(t, MiniGamePieceType::CAR, 1))
            throw TableError("the strip has no CAR piece for the car the second spin always wins");
        // Car and rim prizes are given from the catalogue: it must hold a car to give and rims to give.
        bool anyCar = !catalogue.empty();
        bool anyRim = false;
        // One rim counts as the standard one, so a car needs at least two to qualify.
        for (const CarData& car : catalogue) anyRim = anyRim || car.availableTires.size() > 1;
        if (!anyCar) throw TableError("CAR prizes need a car in the catalogue, and it is empty");
        for (const auto& d : t.pieceDatas)
            if (d.type == MiniGamePieceType::TIRE && d.realCount > 0 && !anyRim)
                throw TableError(
                    "TIRE prizes need a car with a rim besides its standard one in the catalogue");
    } catch (const TableError& e) {
        return Result<PrizeTable>::failure(source + ": " + e.what());
    } catch (const Json::exception& e) {
        // Errors thrown by the JSON library while values are read become the same kind of failure.
        return Result<PrizeTable>::failure(source + ": " + e.what());
    }
    return Result<PrizeTable>::success(std::move(t));
}

Result<PrizeTable> PrizeTable::load(const std::filesystem::path& file,
                                    const std::vector<CarData>& catalogue) {
    std::ifstream in(file);
    // This catches a file that cannot be opened; an empty one passes and is refused by parse() as
    // not a JSON object.
    if (!in) return Result<PrizeTable>::failure(file.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), catalogue, file.string());
}

std::filesystem::path PrizeTable::defaultFile() {
    return Folders::assets() / "minigame" / "prize_table.json";
}

}  // namespace ks
