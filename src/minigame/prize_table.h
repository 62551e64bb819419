#pragma once
// The prize game's authored content: the prize table (each prize kind with its weight in the draw) and the
// strip of pieces that spins past the pointer, read from assets/minigame/prize_table.json:
//   { "pieceSpacing": 234.3, "pieceWidth": 220, "landingOffset": [-94, 94],
//     "prizes": [ { "type": "COIN", "amount": 500, "realCount": 30 }, ... ],
//     "strip":  [ { "type": "COIN", "amount": 500 }, ... ] }
// A table the game could not honour is refused with a message that names the problem: a prize that can be
// drawn but has no piece on the strip (the spin would have nothing to stop on), a car or rim prize the
// catalogue cannot give, a landing range that lets the pointer stop beside the drawn piece.
#include <filesystem>
#include <string>
#include <vector>

#include "data/car_data.h"
#include "minigame/mini_game_piece_data.h"
#include "platform/json/json_result.h"

namespace ks {

struct PrizeTable {
    std::vector<MiniGamePieceData> pieceDatas;  // the prizes of the draw, in authored order
    std::vector<MiniGamePieceData> strip;       // the pieces on the strip, left to right
    float pieceSpacing = 234.3f;                // layout units from one piece's centre to the next
    float pieceWidth = 220;                     // the visible width of one piece
    float landingMin = -94, landingMax = 94;    // where, around the drawn piece's centre, the pointer stops

    /// The strip's length: positions wrap modulo this.
    float totalLength() const { return pieceSpacing * static_cast<float>(strip.size()); }
    /// Sum of all weights.
    int totalWeight() const;

    /// Reads and checks a table against the catalogue. `source` names the file in messages.
    static Result<PrizeTable> parse(const std::string& text, const std::vector<CarData>& catalogue,
                                    const std::string& source);
    static Result<PrizeTable> load(const std::filesystem::path& file, const std::vector<CarData>& catalogue);
    static std::filesystem::path defaultFile();
};

}  // namespace ks
