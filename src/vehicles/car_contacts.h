#pragma once
// What a contact between the player car and a traffic car does to the player car: the crash, the small
// hits, the contact that lasts, its end, and the invulnerable blinking after a realign. The traffic car finds
// and classifies the contact (AIController::checkCollisions); the player car's AIColliderEnter / Stay / Exit
// forward here.
#include <string_view>

#include "platform/engine/event.h"
#include "platform/engine/math.h"

namespace ks {

enum class CollisionType;
class AIController;
class CarController;

class CarContacts {
  public:
    static constexpr float crashSpeedDifference = 35;  // this much faster than the traffic car: a crash
    static constexpr float singleblinkDuration = 0.1f;
    static constexpr float invulnerableDuration = 1;

    /// Every contact that counts (a crash: true; a small front, back or side hit: false), with the side
    /// applied; the race recording and the event log of golden runs listen.
    static inline Event<CollisionType, AIController&, bool> contactRecorded;

    /// Side of a new contact from the two footprints (traffic car `ai`, player car `player`).
    static CollisionType classify(const Rect& ai, const Rect& player);

    static void AIColliderEnter(CarController& car, CollisionType type, AIController& ai);
    static void AIColliderStay(CarController& car, CollisionType type, AIController& ai);
    static void AIColliderExit(CarController& car);
    static void handleLeftSideHit(CarController& car);
    static void handleRightSideHit(CarController& car);

    /// One frame of the blinking while the car is BLINKING.
    static void updateBlinking(CarController& car, float dt);
    static void makeInvulnerable(CarController& car);
    static void makeVulnerable(CarController& car);
    /// Lights and ground glow keep shining while the body blinks.
    static bool neverBlinks(std::string_view rendererName);
};

}  // namespace ks
