#include "multiplayer/opponent_replay.h"

#include <algorithm>
#include <cmath>

namespace ks {

void OpponentReplay::advance(MultiplayerData& data, float raceClock) {
    while (data.HasPositionDataLeft()) {
        if (nextCarPositionData && nextCarPositionData->Time >= raceClock) return;
        auto read = data.GetNextOppponentPosition();
        if (!read) return;  // the rest of the stream was unusable: keep the samples held
        if (nextCarPositionData) previousCarPositionData = nextCarPositionData->Clone();
        nextCarPositionData = *read;
    }
}

std::optional<OpponentPose> OpponentReplay::pose(float raceClock) const {
    if (!previousCarPositionData || previousCarPositionData->Time < 0 || !nextCarPositionData)
        return std::nullopt;
    const CarPositionData& a = *previousCarPositionData;
    const CarPositionData& b = *nextCarPositionData;
    const float span = b.Time - a.Time;
    // Samples never share a time when read through MultiplayerData; a span of 0 or less stands on the next.
    float t = span > 0 ? (raceClock - a.Time) / span : 1.0f;
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 1.0f;
    OpponentPose p;
    p.t = t;
    // On a sample the car stands exactly where it was recorded: a + (b - a) * 1 can round away from b.
    if (t >= 1) {
        p.x = b.PosX;
        p.z = b.PosZ;
    } else {
        p.x = a.PosX + (b.PosX - a.PosX) * t;
        p.z = a.PosZ + (b.PosZ - a.PosZ) * t;
        // Samples far apart (a hostile run) can overflow the difference: stand on the next sample instead.
        if (!std::isfinite(p.x) || !std::isfinite(p.z)) {
            p.x = b.PosX;
            p.z = b.PosZ;
            p.t = 1;
        }
    }
    p.rotationX = b.RotationX;
    p.braking = b.showsBraking();
    p.score = b.Score;
    return p;
}

std::optional<OpponentMotion> OpponentReplay::motion(float oldX, float oldZ, const OpponentPose& pose,
                                                     float dt, float speedFactor) {
    if (!(dt > 0) || !(speedFactor > 0)) return std::nullopt;
    OpponentMotion m;
    m.speed = (pose.z - oldZ) / dt / speedFactor;
    const float side = (pose.x - oldX) / dt;
    m.pitch = pose.rotationX;
    m.yaw = side * yawPerSideSpeed;
    m.roll = side * rollPerSideSpeed;
    if (!std::isfinite(m.speed) || !std::isfinite(m.yaw) || !std::isfinite(m.roll)) return std::nullopt;
    return m;
}

std::optional<std::size_t> OpponentReplay::struckCar(const IngameDataCrash& crash, std::size_t trafficCount) {
    if (crash.AIIndex < 0 || static_cast<std::size_t>(crash.AIIndex) >= trafficCount) return std::nullopt;
    return static_cast<std::size_t>(crash.AIIndex);
}

}  // namespace ks
