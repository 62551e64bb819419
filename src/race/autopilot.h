#pragma once
// A driver for bots, demos and whole-game tests. It plays the race through the same input state a player's
// controls fill (steering value, gas and brake flags, the nitro and slow-motion button events), so the car,
// the scoring and the race flow cannot tell it from a person.
//
// A few times a second it looks at the traffic ahead, tries a fan of sideways positions and picks the one
// whose path stays clear of every car while brushing past as many as it can within the near-pass band. It
// brakes when no path is clear, slows time when a hit is close and unavoidable, takes a ticket continue when
// it has one, and answers the free-ride settings at once.
#include <vector>

#include "platform/engine/object.h"

namespace ks {

class AIController;
class CarController;

class Autopilot : public BehaviourOf<Autopilot> {
  public:
    /// Set once from the command line: every race scene of the run gets a driver.
    static inline bool enabledForRaces = false;
    /// Takes a ticket continue when the offer shows and a ticket is left.
    bool takeContinues = true;
    /// Real seconds the bot reads a tutorial panel before it answers (0: at once).
    float tutorialReadSeconds = 0;

    // Planning constants, in world units and seconds.
    static constexpr float roadEdge = 5.9f;  // candidate centres stay this far from the middle
    static constexpr float candidateStep = 0.1f;
    static constexpr float horizonSeconds = 3.5f;   // cars reached later than this are not planned around
    static constexpr float clearance = 0.45f;       // kept free beyond touching footprints
    static constexpr float nearPassInner = 0.15f;   // kept inside the near-pass band on both sides
    static constexpr size_t maxObstacles = 48;      // cars planned around at once (the pool holds fewer)
    static constexpr float lateralReaction = 0.1f;  // seconds for the body to roll over to a new side
    /// Game seconds between two looks at the traffic: steering, gas and brake follow the last plan every
    /// frame, and a fresh plan comes at this steady rate (sooner when a car is about to be hit).
    static constexpr float planSeconds = 0.05f;

    void awake() override { obstacles_.reserve(maxObstacles); }
    void update() override;

    /// The sideways position it is heading for (world x) and whether the last plan found a clear path.
    float targetX() const { return targetX_; }
    bool pathClear() const { return pathClear_; }

    /// One traffic car as the planner sees it (for tests of the planner alone).
    struct Obstacle {
        float x = 0, z = 0;        // centre
        float minX = 0, maxX = 0;  // sideways span it may take while it is in reach (lane changes)
        float speedZ = 0;          // world units per second, negative for oncoming cars
        float halfLength = 2.2f, halfWidth = 0.9f;
        bool oncoming = false;
    };
    struct Plan {
        float targetX = 0;
        bool clear = true;
        float firstThreatSeconds = 1e9f;  // when the chosen path would first touch a car (clear: never)
        float threatSpeedZ = 0;           // speed along the road of the car it would touch first
        int carsInReach = 0;              // cars the player comes level with within the horizon
    };
    struct View {
        float x = 0, z = 0;       // player car centre
        float speedZ = 0;         // world units per second
        float lateralSpeed = 10;  // best sideways speed, world units per second
        float drift = 0;          // sideways speed now, world units per second
        float halfLength = 2.1f, halfWidth = 0.9f;
        bool nearPassesCount = true;  // fast enough for near passes to score
        bool twoWay = false;          // the left half is oncoming traffic
        float previousTarget = 0;
    };
    /// The best sideways target for the player at `view` among `obstacles`.
    static Plan plan(const View& view, const std::vector<Obstacle>& obstacles);

  private:
    void readTraffic(const CarController& car);
    float lateralSpeedOf(CarController& car) const;
    void answerScreens();
    float tutorialOpenedAt_ = -1;  // real time the open panel was first seen

    std::vector<Obstacle> obstacles_;
    Plan lastPlan_;
    double lastPlanTime_ = -1e9;  // game time of lastPlan_
    float targetX_ = 0;
    bool pathClear_ = true;
    bool nitroHeld_ = false;
};

}  // namespace ks
