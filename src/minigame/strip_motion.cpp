/*
 * Stateless arithmetic for one spin: finalPos picks a distance, position turns eased progress into
 * the strip's x, and pieceOffset and pieceUnderPointer read that x back as pieces.
 */
#include "minigame/strip_motion.h"

#include <cmath>

namespace ks {

float StripMotion::finalPos(const PrizeTable& table, int pieceIndex, float landingOffset) {
    const float length = table.totalLength();
    // Whole turns vanish in the wrap. With 10 pieces 234.3 apart, piece 2 gives 468.6 + 4 × 2343 =
    // 9840.6, which wraps to 468.6.
    return static_cast<float>(pieceIndex) * table.pieceSpacing + length * std::floor(spinDistance / length) +
           landingOffset;
}

float StripMotion::wheelAnimation(float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const float u = 1 - t;
    return 1 - u * u * u * u;
}

float StripMotion::position(float startPos, float finalPos, float p, float totalLength) {
    return std::fmod(startPos - p * (startPos + finalPos), totalLength);
}

float StripMotion::pieceOffset(const PrizeTable& table, int pieceIndex, float stripX) {
    const float length = table.totalLength();
    float x = std::fmod(static_cast<float>(pieceIndex) * table.pieceSpacing + stripX, length);
    // The remainder lies strictly between −length and length, so one correction is enough.
    if (x < -length / 2) x += length;
    if (x >= length / 2) x -= length;
    return x;
}

int StripMotion::pieceUnderPointer(const PrizeTable& table, float stripX) {
    for (int i = 0; i < static_cast<int>(table.strip.size()); ++i)
        if (std::fabs(pieceOffset(table, i, stripX)) <= table.pieceWidth / 2) return i;
    return -1;
}

long StripMotion::pegsPassed(const PrizeTable& table, float travelled) {
    // Pegs sit half a spacing from each piece's centre; piece 0's centre starts under the pointer.
    return static_cast<long>(std::floor(travelled / table.pieceSpacing + 0.5f));
}

}  // namespace ks
