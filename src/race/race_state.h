#pragma once
// The one reset of every class-wide piece of race state (race controller, input, camera limits, HUD pulse,
// pause screen, recording hook, random streams) back to where a fresh app run has it. Test fixtures and bots
// call it before a race; a restart within a race resets only what its rules say (GameController::playAgain).
namespace ks {

void resetRaceClassWideState();

}  // namespace ks
