/*
 * Installs the in-memory store as the process-wide preferences, then writes, reads and deletes
 * through the shared reference.
 */
#include "platform/prefs/in_memory_preference_store.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

TEST(InMemoryPreferenceStoreTest, BehavesLikeTheStoreForGameCodeUnderTest) {
    setPreferences(std::make_unique<InMemoryPreferenceStore>());
    PreferenceStore& p = preferences();
    p.setInt("coins", 5);
    p.setString("coins2", "x");
    p.appendToIntList("cars", 1);
    p.appendToIntList("cars", 4);
    EXPECT_EQ(p.getInt("coins"), 5);
    // coins2 holds a string, so reading it as an int yields the given default, -1.
    EXPECT_EQ(p.getInt("coins2", -1), -1);
    EXPECT_EQ(p.getIntList("cars"), (std::vector<int>{1, 4}));
    p.deleteKey("coins");
    EXPECT_FALSE(p.hasKey("coins"));
    p.deleteAll();
    EXPECT_FALSE(p.hasKey("cars"));
    setPreferences(nullptr);
}

}  // namespace
}  // namespace ks
