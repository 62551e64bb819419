#pragma once
// Tests that race a streamed level load its bundle as the build wrote it, checked against the build's
// manifest exactly as a download is.
#include <gtest/gtest.h>

#include "data/bundle_cache.h"

namespace ks::testing_support {

inline void loadStreamedLevels() {
    for (const LevelManifest::Entry& e : BundleCache::manifest().levels)
        if (e.tile.streamed) {
            const std::string error =
                BundleCache::loadBundleFile(e.id, LevelManifest::builtFolder() / e.bundle);
            ASSERT_TRUE(error.empty()) << e.id << ": " << error;
        }
}

}  // namespace ks::testing_support
