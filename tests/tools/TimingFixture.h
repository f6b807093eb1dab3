#pragma once
// The line's test track (tests/fixtures/line/track.json) with the timing tools placed in
// it: the scene's JSON is changed before it is read, so a tool can sit before or after
// the line in scene order, as a level maker would place it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioPlayer.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::test {

class TimingFixture : public ::testing::Test {
protected:
    using Json = nlohmann::ordered_json;
    static constexpr float kDt = 1.f / 60;

    /// The track's scene as JSON.
    static Json trackJson();
    /// A writable project folder holding the track's files.
    static std::filesystem::path tempProject(const std::string& stem);
    /// The line object's entry in `scene`.
    static Json& lineEntry(Json& scene);
    /// Replaces the track by one wide floor (turns never run off it).
    static void wideFloor(Json& scene);
    /// A floor that ends at x = 5.5 and goes on one unit lower: the line heading +x falls.
    static void floorWithDrop(Json& scene);

    /// Loads the scene into a fresh world (prefs in memory unless `options` names a file;
    /// files resolve in `project`, the fixture folder unless given).
    void load(const Json& scene, WorldOptions options = {}, std::filesystem::path project = {});
    /// The same scene again in the same world (prefs and program state kept).
    void reload();

    game::MainLine& line() { return *line_; }
    SceneObject lineObject() { return line_.object(); }
    SceneObject find(std::string_view path) { return world->scene().find(path); }
    /// The music time now (the level's clock).
    double music();
    void frames(int n);
    /// Frames until the music has reached `t`.
    void runTo(double t);
    /// Lets the line settle, then starts the run with a tap.
    void start();
    /// A tap at music time `t`, in the frame whose stretch of music holds it.
    void tapAt(double t);
    /// The music times of the line's turns since the last call.
    std::vector<double> turns();

    std::unique_ptr<World> world;
    /// The frame time frames() and the taps step by.
    float dt = kDt;
    Ref<game::MainLine> line_;
    Json scene_;
    std::filesystem::path project_;
};

}  // namespace tap::test
