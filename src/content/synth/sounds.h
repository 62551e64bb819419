#pragma once
// The game's sound library: every clip by resource name, rendered by our own synthesis on first use and
// kept for later uses, the effect pools of the race and the interface (clips and minimum intervals per
// AudioType), and the music streams. Nothing is loaded from files.
//
//   "Sounds/Car/engine_<engineSoundID>"  the engine loops (engine_voices.h)
//   "Sounds/Car/nitro_start", "…/nitro_loop", "…/nitro_end", "Sounds/Car/brake"
//   "Sounds/Effects/<clip>"               race effects (horns, hits, crashes, whooshes, skid, exhaust pops)
//   "Sounds/UI/<clip>"                    interface sounds (clicks, popups, wins, crowds, coin counting)
#include <cstdint>
#include <string>
#include <vector>

#include "content/synth/engine_voices.h"
#include "content/synth/music_stream.h"
#include "data/enums.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_stream.h"

namespace ks::sounds {

/// One effect type's pool as scene data: the resource paths of its variants and the least time between two
/// plays.
struct PoolSetup {
    AudioType type;
    std::string name;
    std::vector<std::string> clips;
    float minInterval;  // seconds
    /// Interface sounds count their interval in real time: buttons pressed while the game stands still
    /// (pause, tutorials) must click every time.
    bool realTimeInterval = false;
};

/// Every AudioType with its clips: the race's pools.
const std::vector<PoolSetup>& racePools();
/// The interface sounds the menus, the prize game and the multiplayer screens play.
const std::vector<PoolSetup>& interfacePools();

inline const std::string nitroStartPath = "Sounds/Car/nitro_start";
inline const std::string nitroLoopPath = "Sounds/Car/nitro_loop";
inline const std::string nitroEndPath = "Sounds/Car/nitro_end";
inline const std::string brakePath = "Sounds/Car/brake";
std::string enginePath(int engineSoundID);

/// Registers every clip above under its resource name (each rendered on its first load).
void registerClips();
/// registerClips() unless it already ran since the library was last cleared.
void ensureClipsRegistered();

/// Music made as it plays: the race's tracks (two, different seeds), the menu's and the prize game's.
constexpr int raceMusicTracks = 2;
AudioStreamPtr raceMusic(int track);
AudioStreamPtr menuMusic();
AudioStreamPtr miniGameMusic();

/// The names of the synthesised clips (the <clip> of the resource paths above).
std::vector<std::string> clipNames();
/// A clip by name as every load shares it (its samples may still be unmade until read).
AudioClipPtr clipByName(const std::string& name);
/// A fresh render of the clip, made now and not kept.
AudioClipPtr renderClip(const std::string& name);

// Ready clips by function, for code that plays one directly.
AudioClipPtr uiClick();
AudioClipPtr horn();
AudioClipPtr crash();
AudioClipPtr whoosh();
AudioClipPtr skid();
AudioClipPtr coinTick();

}  // namespace ks::sounds
