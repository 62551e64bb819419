#include "platform/engine/random.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ks {
namespace {

TEST(Random, SeedingFollowsTheMultiplierChain) {
    Random::initState(42);
    // y = 42 · 1812433253 + 1 (mod 2^32) = 0xB93C8A93, and so on down the chain.
    EXPECT_EQ(Random::state(), (Random::State{42u, 0xB93C8A93u, 0x49105700u, 0xF3015301u}));
    Random::initState(-1);
    EXPECT_EQ(Random::state(), (Random::State{0xFFFFFFFFu, 0x93F8769Cu, 0x66C4478Du, 0x0695AFA2u}));
}

TEST(Random, DrawsForSeed42AreXorshift128) {
    Random::initState(42);
    // First step unrolled: t = x ^ (x << 11) = 42 ^ 86016 = 86058; w' = w ^ (w >> 19) ^ t ^ (t >> 8).
    const uint32_t w = 0xF3015301u;
    const uint32_t t = 42u ^ (42u << 11);
    EXPECT_EQ(t, 86058u);
    const uint32_t first = w ^ (w >> 19) ^ t ^ (t >> 8);
    EXPECT_EQ(first, 4076870683u);
    // The rest of the run, worked out with the same four steps outside this code base.
    const uint32_t expected[] = {4076870683u, 2922739962u, 1700172395u, 2620808347u, 1864723394u};
    for (uint32_t e : expected) EXPECT_EQ(Random::next(), e);
}

TEST(Random, ValueAndRangesMapTheDrawsAsTheGameExpects) {
    Random::initState(42);
    // (4076870683 & 0x7FFFFF) / 8388607 = 7195 / 8388607
    EXPECT_FLOAT_EQ(Random::value(), 7195.0f / 8388607.0f);
    // 2922739962 & 0x7FFFFF = 3504378 → 10 + 20 · 3504378 / 8388607
    EXPECT_FLOAT_EQ(Random::range(10.0f, 30.0f), 10.0f + 20.0f * (3504378.0f / 8388607.0f));
    // 1700172395 % 7 = 5
    EXPECT_EQ(Random::range(3, 10), 8);
    // 2620808347 % 100 = 47
    EXPECT_EQ(Random::range(0, 100), 47);
    Random::State before = Random::state();
    EXPECT_EQ(Random::range(5, 5), 5);
    EXPECT_EQ(Random::range(9, 2), 9);
    EXPECT_EQ(Random::state(), before) << "an empty range draws nothing";
    // 1864723394 % 10 = 4: a negative lower bound shifts the same offset
    EXPECT_EQ(Random::range(-5, 5), -1);
}

TEST(Random, ValueReachesBothEnds) {
    // The mapping divides by 2^23 - 1, so the low 23 bits all clear gives 0 and all set gives exactly 1.
    Random::setState({0, 0, 0, 0});
    EXPECT_EQ(Random::value(), 0.0f);
    // With x = 0 the draw is w ^ (w >> 19): 0x7FFFF0 ^ 0xF = 0x7FFFFF.
    Random::setState({0, 0, 0, 0x7FFFF0u});
    EXPECT_EQ(Random::value(), 1.0f);
}

TEST(Random, StateRestoreReplaysTheSameDraws) {
    Random::initState(2024);
    Random::next();
    Random::State saved = Random::state();
    float a[4];
    for (float& v : a) v = Random::range(-1.0f, 1.0f);
    Random::initState(7);
    Random::next();
    Random::setState(saved);
    for (float v : a) EXPECT_EQ(Random::range(-1.0f, 1.0f), v);
}

TEST(Random, WideIntRangeDoesNotOverflow) {
    Random::setState({1, 2, 3, 4});
    for (int i = 0; i < 1000; ++i) {
        int v = Random::range(-2000000000, 2000000000);
        EXPECT_GE(v, -2000000000);
        EXPECT_LT(v, 2000000000);
    }
}

}  // namespace
}  // namespace ks
