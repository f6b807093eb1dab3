// Loading scenes by number and name, at once and in the background.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/app/SceneList.h"
#include "engine/render/Quality.h"
#include "io/TestComponents.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

// The project lists four scenes, and a scene's number is its place in that list from 0: menu is 0,
// one is 1, broken is 2 and big is 3. The tests load by these numbers, so reordering the list in
// project.json breaks them.
struct Loader : ::testing::Test {
    fs::path dir = uniqueTempDir("tapline-loader-test");
    std::unique_ptr<World> world;
    SceneList* loader = nullptr;

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Menu's x is 1 and One's is 2, so plainX() tells which of the two is running.
        write("menu.json", R"({"objects": [{"name": "Menu", "components": [{"type": "Plain", "x": 1}]}]})");
        write("one.json", R"({"objects": [{"name": "One", "components": [{"type": "Plain", "x": 2}]}]})");
        // Valid JSON with a misspelled component type, so the failure comes from the type lookup
        // and not from parsing.
        write("broken.json", R"({"objects": [{"name": "Broken", "components": [{"type": "Plian"}]}]})");
        std::string big = R"({"objects": [)";
        // The comma goes before every object but the first, which keeps the array valid JSON.
        for (int i = 0; i < 2000; ++i) big += std::string(i ? "," : "") + R"({"name": "B", "components": [{"type": "Plain"}]})";
        write("big.json", big + "]}");
        write("project.json", R"({"scenes": ["menu.json", "one.json", "broken.json", "big.json"]})");
        auto p = readProject(dir / "project.json");
        ASSERT_TRUE(p.project) << problemsText(p.problems);
        world = makeWorld();
        loader = &world->service<SceneList>();
        loader->setProject(*p.project);
    }
    void TearDown() override {
        // The world goes before the folder its scenes were read from; loader must not be used
        // after this.
        world.reset();
        fs::remove_all(dir);
    }
    void write(const char* name, const std::string& text) { std::ofstream(dir / name) << text; }
    // The result is not checked for null, so call it only while the scene holds a Plain.
    float plainX() { return world->findFirst<Plain>()->x; }
};

TEST_F(Loader, LoadByNumberReplacesTheSceneAtTheEndOfTheFrame) {
    ASSERT_TRUE(loader->load(1));
    EXPECT_EQ(world->scene().name(), "Untitled") << "nothing changes before the frame ends";
    world->step(1.f / 60);
    EXPECT_EQ(world->scene().name(), "one");
    EXPECT_EQ(world->scene().buildIndex(), 1);
    EXPECT_EQ(plainX(), 2);
    ASSERT_TRUE(loader->load("menu"));
    world->step(1.f / 60);
    EXPECT_EQ(world->scene().name(), "menu");
    // Valid numbers end at 3, so 9 is refused by the return value at once, with no frame stepped;
    // an unlisted name is too.
    EXPECT_FALSE(loader->load(9));
    EXPECT_FALSE(loader->load("nine"));
}

TEST_F(Loader, ReloadBuildsTheActiveSceneAfreshAndProgramStateSurvives) {
    loader->load(1);
    world->step(1.f / 60);
    world->service<Quality>().setLevel(1);
    // This handle is held across the reload to show that the old object is destroyed, not reset in
    // place.
    SceneObject before = world->scene().find("One");
    // The file says 2, so reading 2 after the reload proves that 99 was not carried over.
    world->findFirst<Plain>()->x = 99;
    ASSERT_TRUE(loader->reload());
    world->step(1.f / 60);
    EXPECT_FALSE(before.alive()) << "the old scene's objects are gone";
    EXPECT_EQ(plainX(), 2) << "values come from the file again";
    EXPECT_EQ(world->service<Quality>().level(), 1) << "program-wide state stays";
    EXPECT_EQ(world->service<Quality>().name(5), "Ultra");
}

TEST_F(Loader, ASceneWithProblemsKeepsTheCurrentOne) {
    // A good scene has to be running first, or there would be nothing to keep.
    loader->load(0);
    world->step(1.f / 60);
    LogCapture log;
    loader->load(2);
    world->step(1.f / 60);
    EXPECT_EQ(world->scene().name(), "menu");
    ASSERT_EQ(loader->lastProblems().size(), 1u);
    EXPECT_TRUE(log.contains("unknown component type 'Plian' (did you mean 'Plain'?)"));
}

TEST_F(Loader, BackgroundLoadSwapsInAtAFrameBoundary) {
    loader->load(0);
    world->step(1.f / 60);
    ASSERT_TRUE(loader->loadInBackground(3));
    EXPECT_TRUE(loader->loading());
    int frames = 0;
    // The deadline is wall time, so a load that never finishes fails the assertion below instead
    // of hanging the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (loader->loading() && std::chrono::steady_clock::now() < deadline) {
        // The old scene keeps running, whole, until the swap.
        EXPECT_EQ(world->scene().name(), "menu");
        world->step(1.f / 60);
        ++frames;
        // A step advances game time by 1/60 s but may take far less real time; the pause leaves
        // the load room to work.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(loader->loading());
    EXPECT_EQ(world->scene().name(), "big");
    EXPECT_EQ(world->scene().objectCount(), 2000u);
    EXPECT_EQ(world->findAll<Plain>().size(), 2000u);
    // loading() has to stay true until a step has run, because the swap waits for the end of a
    // frame.
    EXPECT_GE(frames, 1);
}

TEST_F(Loader, BackgroundLoadOfABrokenSceneReportsAndKeepsTheScene) {
    loader->load(0);
    world->step(1.f / 60);
    LogCapture log;
    loader->loadInBackground(2);
    // At 200 µs or more a round, 20000 rounds give the load at least 4 s before the test gives up.
    for (int i = 0; i < 20000 && loader->loading(); ++i) {
        world->step(1.f / 60);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(loader->loading());
    EXPECT_EQ(world->scene().name(), "menu");
    EXPECT_TRUE(log.contains("Plian"));
}

}  // namespace
}  // namespace tap::test
