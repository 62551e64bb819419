#pragma once
// The upload of a local multiplayer race: the player's run written as a run file at the finish, which
// another race can then be raced against (--record-run). Without a file the run is only logged.
#include <string>

#include "multiplayer/multiplayer_game.h"
#include "multiplayer/recorded_run_file.h"

namespace ks {

class RunFileUpload : public RunUpload {
  public:
    /// `path` empty: nothing is written. `game` and `level` describe the race the run belongs to.
    RunFileUpload(std::string path, std::string level) : path_(std::move(path)), level_(std::move(level)) {}

    void SaveGame(const std::vector<uint8_t>& carPositions, const std::vector<uint8_t>& ingameData,
                  bool didWin, bool didFinish) override;

    int saved = 0;  // runs handed over so far
    RecordedRunFile last;

  private:
    std::string path_, level_;
};

}  // namespace ks
