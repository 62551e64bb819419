#pragma once
// The moments of a race. The rules (race controller, cars, traffic, road) raise them when they happen, in the
// order the rules give; the presentation (race sound, HUD, race screens, achievements, recording, golden
// event logs) subscribes. A rule never calls a listener itself, so a race runs the same with no sound, no
// HUD and nothing recording it.
//
// To find every consumer of a moment, search for its event's name.
#include "data/enums.h"
#include "platform/engine/event.h"

namespace ks {

class RaceEvents {
  public:
    // ---- race flow ----
    static inline Event<> gameStarted;       // "GO" of the first countdown of a run (not after a resume)
    static inline Event<> gamePaused;        // the race froze for the pause screen
    static inline Event<> gameResumed;       // "GO" of the countdown after a pause
    static inline Event<> gameRestarted;     // a new run of the same race began (restart, free-ride settings)
    static inline Event<> gameEnded;         // game over: the run's final values are ready
    static inline Event<> countdownStarted;  // the 3-2-1-GO countdown began (race start, resume, tutorial)
    static inline Event<int> countdownStep;  // the countdown shows this number: 3, 2, 1, then 0 for "GO"
    static inline Event<> countdownFinished;  // the countdown said "GO"; the race runs again

    // ---- the player's driving ----
    static inline Event<int, int> nearPass;    // direction (+1: the passed car was on the right), points won
    static inline Event<AudioType> smallHit;   // a small hit on a traffic car; the horn that car answers with
    static inline Event<> roadSideHit;         // the car scraped the barrier at the road side
    static inline Event<CollisionType> crash;  // the player car crashed into a traffic car
    static inline Event<bool> windscreenCracked;  // isLeft: the side of the windscreen that cracks on a crash
    static inline Event<> realigned;              // the crashed car is back on the road, blinking
    static inline Event<int> gearChanged;         // the new gear, 1 to 7
    static inline Event<> muzzleFired;            // the exhaust backfired on a gear change at high revs
    static inline Event<> brakeSkidStarted, brakeSkidEnded;  // braking hard at speed; the squeal fades after
    static inline Event<> steeringSkidStarted;               // full lock at speed: one skid sound

    // ---- the player car's engine ----
    static inline Event<int>
        engineStarted;  // the car's engine sound id; on the scene start, restarts, realigns
    static inline Event<float> enginePitch;  // every frame: the revs as a pitch (1 at idle)
    static inline Event<> engineDied;  // the engine dies away: a crash, or the time-attack clock ran out

    // ---- abilities and the road ----
    static inline Event<> nitroStarted, nitroEnded;
    static inline Event<> slowMotionStarted, slowMotionEnded;
    static inline Event<> extraTimeStarted, extraTimeEnded;  // the car drives onto / off an extra-time road
    static inline Event<bool> timeWarning;  // the time-attack clock fell under its warning limit (true) or
                                            // rose over it again (false)

    // ---- the race screens ----
    static inline Event<TutorialStep>
        tutorialCardOpened;                    // a tutorial card froze the race (not the controls)
    static inline Event<> tutorialCardClosed;  // the card was answered; its countdown follows
    static inline Event<> coinsCounted;        // the results screen counts the run's coins up
    static inline Event<float> newHighScore;   // the results screen shows that the run beat its mode's best
    static inline Event<> buttonClicked;       // a race button or key was pressed (the interface click)
    static inline Event<> clockTicked;         // the warning pulse of the time-attack clock beat once
};

}  // namespace ks
