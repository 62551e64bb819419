#pragma once
// The bundle cache: downloaded level bundles, kept across runs under version 1 of the bundle format
// (<data>/bundles/v1/<id>.kslevel). Nothing enters the cache unchecked: a download lands in a temporary file
// of the cache folder, is checked against the manifest (size, then SHA-256) and only then renamed into
// place, so a cached bundle is whole or absent. A cached bundle is checked again every time it is loaded:
// a copy damaged on disk, or left by another build of the game, is deleted rather than raced.
#include <filesystem>
#include <string>

#include "data/level_bundle.h"

namespace ks {

class BundleCache {
  public:
    static constexpr int version = 1;

    /// The manifest the game ships with (LevelManifest::builtFile()), read once; an unreadable manifest is
    /// logged and lists no level.
    static const LevelManifest& manifest();
    /// Tests hand in a manifest of their own; reset() goes back to the shipped one.
    static void useManifest(LevelManifest m);
    static void reset();

    static std::filesystem::path folder();
    static std::filesystem::path cachedFile(const std::string& id);
    /// A fresh temporary file for a download of `id`, in the cache folder so the rename is atomic.
    static std::filesystem::path temporaryFile(const std::string& id);

    /// The manifest's entry when the level is streamed, else nullptr.
    static const LevelManifest::Entry* streamed(const std::string& id);
    /// Whether the level's bundle is in the cache (not checked: that happens on load).
    static bool isCached(const std::string& id);

    // The calls below answer with an empty text on success, else with the term that tells the player why
    // ("bundlecutshort", "bundletoolarge", "bundledamaged", "bundleunreadable", "bundlenotdownloaded",
    // "bundlenotsaved", "bundleunknown"); the figures behind it go to the log.

    /// Checks a finished download against the manifest and moves it into the cache. The temporary file is
    /// gone afterwards either way.
    static std::string acceptDownload(const std::string& id, const std::filesystem::path& temporary);
    /// Makes a streamed level raceable from its cached bundle, checked against the manifest first; a bundle
    /// that fails is deleted. Built-in and already loaded levels need nothing. Empty when the level can be
    /// raced.
    static std::string ensureLoaded(const std::string& id);
    /// Loads a bundle file from anywhere (the build's own bundles, for tests and tools), checked the same
    /// way.
    static std::string loadBundleFile(const std::string& id, const std::filesystem::path& file);
    /// Deletes temporary files a download left behind when the game quit in the middle of it.
    static void removeLeftovers();
};

}  // namespace ks
