// A whole bot race heard through the real mixer: OpenAL Soft's loopback device captures what a player would
// hear, in step with the game's clock, and the WAV is measured the way a listener would judge it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/levels/level_scenes.h"
#include "content/synth/engine_voices.h"
#include "data/data_controller.h"
#include "platform/audio/audio.h"
#include "platform/engine/log.h"
#include "race/autopilot.h"
#include "race/race_report.h"
#include "tests/game/race/race_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_file.h"
#include "vehicles/ai_controller.h"
#include "vehicles/traffic_controller.h"

namespace ks::testing {
namespace {

using namespace ks::testing_support;

/// What the race told the engine sound at one frame, with the capture's clock.
struct EngineFrame {
    double at;  // seconds into the capture
    int gear;
    float pitch;  // the engine voice's playback rate
    bool steady;  // full volume, normal time, no crash nearby
};

TEST(RaceSoundCapture, ABotRaceCapturedThroughTheRealMixerSoundsLikeARace) {
    const std::filesystem::path folder = makeTempFolder("racesound");
    const std::string wav = (folder / "race.wav").string();
    const int engineID = 3;  // the V12 of the catalogue's "viper_gts"
    std::vector<EngineFrame> frames;
    double crashAt = -1, captureStart = 0;
    {
        HeadlessGame game((registerRaceHooks(), 1.0 / 60.0));
        Log::setEcho(false);
        LevelScenes::registerContent();
        Autopilot::enabledForRaces = true;
        RaceData::setGameType(GameType::ENDLESS);
        RaceData::setLaneType(LaneType::TWOLANES);
        RaceData::setSelectedCar("viper_gts");
        RaceData::setSelectedLevel("desert");
        RaceData::setTickets(1);  // the bot takes a continue after the crash and races on
        RaceData::setTutorialsPending(false);
        RaceScene::setSeed(7);
        // The music is switched off so the engine can be measured; everything else is as a player hears it.
        DataController::instance().setMusicVolume(0);
        RaceReportOptions options;
        options.seconds = 30;
        RaceReport& report = RaceReport::install(options);
        Audio::setBackend(createOpenAlAudioBackend(OpenAlOptions{wav}));
        ASSERT_TRUE(Audio::backend().audible()) << "the capture mixer did not open";
        captureStart = Time::preciseRealtime();
        int gear = 1;
        SubscriptionBag events;
        events.push_back(RaceEvents::gearChanged.subscribe([&gear](int g) { gear = g; }));
        events.push_back(RaceEvents::crash.subscribe([&](CollisionType) {
            if (crashAt < 0) crashAt = Time::preciseRealtime() - captureStart;
        }));
        ASSERT_TRUE(game.loadScene("desert"));
        bool rammed = false;
        for (int i = 0; i < 60 * 60 && !report.written; ++i) {
            game.step();
            Audio::update();  // the app's render step feeds the mixer once a frame
            CarController* car = GameController::carController.get();
            SoundController* sound = SoundController::instance();
            if (car && sound && sound->audioCarEngine.source()) {
                const bool steady = GameController::gameStatus == GameStatus::INGAME &&
                                    Time::timeScale() == 1 && !sound->engineFadedOut &&
                                    !sound->nitroSoundPlaying;
                frames.push_back({Time::preciseRealtime() - captureStart, gear,
                                  sound->audioCarEngine.source()->pitch(), steady});
            }
            // Some seconds in, the bot lets go and the car is driven into the next car ahead in its lane.
            if (rammed || !car || GameController::gameStatus != GameStatus::INGAME || Time::time() < 18)
                continue;
            auto* bot = InputController::instance()->gameObject().getComponent<Autopilot>();
            if (car->carStatus == CarStatus::CRASHED) {
                rammed = true;
                bot->setEnabled(true);
                continue;
            }
            bot->setEnabled(false);
            const float x = car->transform().position().x;
            float aim = x, nearest = 1e9f;
            for (AIController* ai : TrafficController::instance()->activeAI) {
                const float dz = ai->transform().position().z - car->transform().position().z;
                if (dz > 0 && dz < nearest) {
                    nearest = dz;
                    aim = ai->transform().position().x;
                }
            }
            InputController::steeringAngle = clamp((aim - x) * 0.8f, -1.0f, 1.0f);
            InputController::isGasPressed = true;
            InputController::isBrakePressed = false;
        }
        ASSERT_TRUE(report.written) << "the race never ended";
        events.clear();
        frames.push_back({Time::preciseRealtime() - captureStart, 0, 0, false});
        Audio::shutdown();  // closes the capture
        Autopilot::enabledForRaces = false;
    }
    const double ranFor = frames.back().at;
    WavFile w = readWav(wav);
    removeTempFolder(folder);
    ASSERT_EQ(w.channels, 2) << "no capture written";

    // As long as the run, every second of it, though the bot raced far faster than real time.
    EXPECT_GE(ranFor, 30.0);
    EXPECT_NEAR(w.seconds(), ranFor, 1.0 / 60 + 1e-3);
    EXPECT_EQ(w.clippedSamples, 0) << "the mix clipped";
    const size_t rate = static_cast<size_t>(w.sampleRate);
    EXPECT_GT(rmsOf(w.mono, 5 * rate, 20 * rate), 0.03f) << "the race is silent";

    // Within each gear the engine's firing note climbs with the revs.
    const float firing = sounds::engineFiringHz(engineID);
    const size_t window = rate / 5;
    int gearsHeard = 0;
    for (int g = 1; g <= 7; ++g) {
        const EngineFrame *low = nullptr, *high = nullptr;
        for (size_t i = 0; i < frames.size(); ++i) {
            const EngineFrame& f = frames[i];
            if (f.gear != g || !f.steady || f.at < 0.3) continue;
            // The pitch must hold over the window that measures it: frames all in this gear and steady.
            bool held = true;
            for (size_t j = i; j < frames.size() && frames[j].at < f.at + 0.2; ++j)
                held = held && frames[j].gear == g && frames[j].steady &&
                       std::fabs(frames[j].pitch - f.pitch) < 0.04f;
            if (!held) continue;
            if (!low || f.pitch < low->pitch) low = &f;
            if (!high || f.pitch > high->pitch) high = &f;
        }
        if (!low || !high || high->pitch < low->pitch * 1.08f) continue;
        ++gearsHeard;
        auto measure = [&](const EngineFrame& f) {
            const size_t from = static_cast<size_t>((f.at + 0.02) * static_cast<double>(rate));
            const float expect = firing * f.pitch;
            return strongestFrequency(w.mono, from, window, w.sampleRate, expect * 0.7f, expect * 1.35f);
        };
        const float lowHz = measure(*low), highHz = measure(*high);
        EXPECT_NEAR(lowHz, firing * low->pitch, firing * low->pitch * 0.06f) << "gear " << g << " low revs";
        EXPECT_NEAR(highHz, firing * high->pitch, firing * high->pitch * 0.06f)
            << "gear " << g << " high revs";
        EXPECT_GT(highHz, lowHz * 1.04f) << "gear " << g << ": the engine does not climb with the revs";
    }
    EXPECT_GE(gearsHeard, 3) << "too few gears to hear the engine climb";

    // The crash is louder than the engine before it.
    ASSERT_GT(crashAt, 0) << "the car never crashed";
    const auto crash = static_cast<size_t>(crashAt * static_cast<double>(rate));
    const float engineLevel = rmsOf(w.mono, crash - rate, rate * 8 / 10);
    const float crashLevel = rmsOf(w.mono, crash, rate * 3 / 10);
    EXPECT_GT(engineLevel, 0.01f) << "no engine heard before the crash";
    EXPECT_GT(crashLevel, engineLevel * 1.4f) << "the crash is drowned by the engine";
}

}  // namespace
}  // namespace ks::testing
