#pragma once
// A player profile on a real preference store in a private KESTRUNE_HOME (CTest runs cases as parallel
// processes, so every case gets its own folder). restart() does what quitting and relaunching the game does:
// the store is closed and reopened from its files and the profile object is built anew.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/achievements.h"
#include "data/car_catalogue.h"
#include "data/data_controller.h"
#include "platform/device/device_facts.h"
#include "platform/engine/log.h"
#include "platform/prefs/sqlite_preference_store.h"
#include "support/mid_range_desktop.h"
#include "support/temp_folder.h"

namespace ks::data_testing {

using testing_support::midRangeDesktop;

/// A small catalogue built in code, so the rules under test do not shift when the authored cars change.
inline std::vector<CarData> testCatalogue() {
    auto make = [](std::string model, int price, int items) {
        CarData car;
        car.model = std::move(model);
        car.price = price;
        car.maxSpeed = 150;
        car.braking = 100;
        car.handling = 120;
        car.acceleration = 30;
        car.nitro = 3;
        for (int i = 0; i < items; ++i) {
            CarColor c;
            c.price = i * 1000;
            car.availableColors.push_back(c);
            CarDecal d;
            d.price = i * 1500;
            d.folder = "decal" + std::to_string(i);
            car.availableDecals.push_back(d);
            CarTire t;
            t.price = i * 2000;
            t.folder = "rim" + std::to_string(i);
            car.availableTires.push_back(t);
        }
        return car;
    };
    std::vector<CarData> cars = {make("golf_r4", 8000, 4), make("viper_gts", 50000, 3),
                                 make("cheap", 0, 3),      make("mid_a", 20000, 3),
                                 make("mid_b", 30000, 3),  make("mid_c", 40000, 3),
                                 make("top_a", 90000, 3),  make("top_b", 120000, 3),
                                 make("top_c", 150000, 3), make("top_d", 200000, 3)};
    CarCatalogue::assignIndices(cars);
    return cars;
}

class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = testing_support::makeTempFolder("kestrune-data-");
        ::setenv("KESTRUNE_HOME", home_.c_str(), 1);
        Log::setEcho(false);  // every case opens a fresh store, which notes its new key
        setDeviceFacts(midRangeDesktop());
        Achievements::pendingAchievements.clear();
        Achievements::isSignedIn = nullptr;
        Achievements::reportProgress = nullptr;
        DataController::setCatalogue(nullptr);
        openStore();
    }
    void TearDown() override {
        DataController::resetInstance();
        DataController::setCatalogue(nullptr);
        setPreferences(nullptr);
        Achievements::pendingAchievements.clear();
        Achievements::isSignedIn = nullptr;
        Achievements::reportProgress = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
        ::unsetenv("KESTRUNE_HOME");
        Log::setEcho(true);
    }

    void openStore() {
        auto store = std::make_unique<SqlitePreferenceStore>(home_ / "data");
        store_ = store.get();
        setPreferences(std::move(store));
        DataController::resetInstance();
    }
    /// Quit and relaunch: the store is reopened from disk and the profile reads everything again.
    void restart() {
        setPreferences(nullptr);
        openStore();
    }
    void useCatalogue() {
        cars_ = testCatalogue();
        DataController::setCatalogue(&cars_);
    }
    CarData& car(const std::string& model) {
        for (auto& c : cars_)
            if (c.model == model) return c;
        throw std::runtime_error("no test car " + model);
    }

    DataController& profile() { return DataController::instance(); }
    PreferenceStore& store() { return *store_; }

    std::filesystem::path home_;
    SqlitePreferenceStore* store_ = nullptr;
    std::vector<CarData> cars_;
};

}  // namespace ks::data_testing
