/*
 * Gathers a finished run and the session's game into one RecordedRunFile, keeps it in `last` and
 * writes it to disk when there is a path.
 */
#include "multiplayer/run_file_upload.h"

#include "platform/engine/log.h"

namespace ks {

void RunFileUpload::SaveGame(const std::vector<uint8_t>& carPositions, const std::vector<uint8_t>& ingameData,
                             bool didWin, bool didFinish) {
    // With no session game, a default one fills the fields. The reference keeps the conditional's
    // temporary alive to the end of the method.
    const MultiplayerGame& game = MultiplayerSession::game ? *MultiplayerSession::game : MultiplayerGame{};
    RecordedRunFile run;
    run.seed = game.Seed;
    run.isPlayer1 = game.IsPlayer1;
    run.didWin = didWin;
    run.didFinish = didFinish;
    run.carData = game.SelfCarData;
    run.carPositions = carPositions;
    run.ingameData = ingameData;
    run.level = level_;
    run.targetKm = game.TargetDistance;
    // Kept and counted before any writing, so `last` and `saved` include runs that have no path or
    // fail to save.
    last = run;
    ++saved;
    Log::info("Run handed over: " + std::to_string(carPositions.size() / CarPositionData::LENGTH) +
              " samples, " + std::to_string(ingameData.size() / IngameData::LENGTH) + " events, " +
              (didWin ? "won" : "not won"));
    if (path_.empty()) return;
    std::string error;
    if (run.save(path_, error))
        Log::info("Recorded run written to " + path_);
    else
        Log::error("Recorded run not written: " + error);
}

}  // namespace ks
