// Hot reload: a watched scene is read again when its file or an instance's file changes,
// and on F5; a broken save keeps the running scene.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/app/SceneList.h"
#include "engine/app/SceneWatch.h"
#include "engine/io/Project.h"
#include "io/TestComponents.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

namespace fs = std::filesystem;

std::string plainScene(const std::string& name, float x, const std::string& more = "") {
    return R"({"objects": [{"name": ")" + name + R"(", "components": [{"type": "Plain", "x": )" + std::to_string(x) +
           "}]}" + more + "]}";
}

struct Watch : ::testing::Test {
    fs::path dir = uniqueTempDir("tapline-watch-test");
    fs::path level = dir / "level.json";
    std::unique_ptr<World> world = makeWorld();
    SceneWatch& watch = world->service<SceneWatch>();
    double now = 100;  // the watch's wall clock
    // Every write gets a later modification time of its own, however coarse the file
    // system's clock: a change is a change even when the size stays.
    fs::file_time_type stamp = fs::file_time_type::clock::now();

    void SetUp() override { watch.setClock([this] { return now; }); }

    void write(const fs::path& file, const std::string& text) {
        std::ofstream(file, std::ios::trunc) << text;
        stamp += std::chrono::seconds(1);
        fs::last_write_time(file, stamp);
    }
    /// Plays the scene file as `tapline play FILE` does.
    void play(const std::string& text) {
        write(level, text);
        auto r = loadSceneFile(*world, level);
        ASSERT_TRUE(r.ok()) << problemsText(r.problems);
        world->setScene(std::move(r.scene));
        watch.setWatching(true);
    }
    /// Wall time passes, then two frames: one that looks at the files, one whose end
    /// carries out the reload that asked for.
    void later(double seconds = SceneWatch::kPollSeconds) {
        now += seconds;
        world->step(1.f / 60);
        world->step(1.f / 60);
    }
    float x(const char* object) {
        Ref<Plain> p = world->scene().find(object).get<Plain>();
        return p ? p->x : -1;
    }
};

TEST_F(Watch, ASavedSceneFileIsReadAgainAtTheNextLook) {
    play(plainScene("Level", 1));
    write(level, plainScene("Level", 2));
    later(0.1);
    EXPECT_EQ(x("Level"), 1) << "the files are looked at every 0.25 s of wall time, not every frame";
    EXPECT_EQ(watch.reloads(), 0);
    LogCapture log;
    later(0.15);
    EXPECT_EQ(x("Level"), 2) << "the object's field comes from the saved file";
    EXPECT_EQ(watch.reloads(), 1);
    EXPECT_EQ(watch.lastReloadTime(), now);
    EXPECT_EQ(log.count("reloaded " + level.generic_string()), 1);
    later(1);
    EXPECT_EQ(watch.reloads(), 1) << "an unchanged file does not reload again";
}

TEST_F(Watch, ABrokenSaveKeepsTheRunningSceneUntilAGoodOne) {
    play(plainScene("Level", 1));
    SceneObject running = world->scene().find("Level");
    LogCapture log;
    write(level, plainScene("Level", 7).substr(0, 30));  // caught half-written
    later();
    later();
    EXPECT_TRUE(running.alive()) << "the running scene stays";
    EXPECT_EQ(watch.reloads(), 0);
    ASSERT_FALSE(watch.lastProblems().empty());
    EXPECT_EQ(watch.lastProblems()[0].file, level.string());
    EXPECT_EQ(log.count("could not be read"), 1) << "reported once for the change, not at every look";
    EXPECT_EQ(log.count("the running scene stays until the next change"), 1);

    write(level, plainScene("Level", 7));
    later();
    EXPECT_EQ(x("Level"), 7);
    EXPECT_EQ(watch.reloads(), 1);
    EXPECT_TRUE(watch.lastProblems().empty()) << "the good save clears the problems";

    // An editor saves by renaming a new file over the old one: for a moment it is gone.
    fs::rename(level, dir / "level.json.old");
    later();  // seen gone
    later(SceneWatch::kGoneSeconds - 0.01);
    EXPECT_EQ(watch.reloads(), 1);
    EXPECT_FALSE(log.contains("is gone")) << "a file away for a moment is no error";
    later();
    later();
    EXPECT_EQ(log.count("is gone"), 1) << "one that stays gone is reported once";
    write(dir / "level.json.old", plainScene("Level", 8));
    fs::rename(dir / "level.json.old", level);
    later();
    EXPECT_EQ(x("Level"), 8) << "the file is read when it is back";
    EXPECT_EQ(watch.reloads(), 2);

    // A save that places an instance file not written yet fails; writing that file,
    // which the running scene does not place, reloads.
    write(level, plainScene("Level", 9, R"(, {"id": "part", "instance": "part.json"})"));
    later();
    EXPECT_EQ(x("Level"), 8);
    ASSERT_FALSE(watch.lastProblems().empty());
    EXPECT_NE(watch.lastProblems()[0].message.find("missing scene file 'part.json'"), std::string::npos);
    write(dir / "part.json", plainScene("Part", 3));
    later();
    EXPECT_EQ(x("Level"), 9);
    EXPECT_EQ(x("part/Part"), 3);
    EXPECT_EQ(watch.reloads(), 3);
}

TEST_F(Watch, AChangedInstanceFileReloadsTheProjectSceneThatPlacesIt) {
    write(dir / "part.json", plainScene("Part", 1));
    write(dir / "menu.json", plainScene("Menu", 0));
    write(level, plainScene("Level", 5, R"(, {"id": "a", "instance": "part.json"}, {"id": "b", "instance": "part.json"})"));
    write(dir / "project.json", R"({"scenes": ["menu.json", "level.json"]})");
    auto project = readProject(dir / "project.json");
    ASSERT_TRUE(project.project) << problemsText(project.problems);
    auto& loader = world->service<SceneList>();
    loader.setProject(*project.project);
    loader.load(1);
    world->step(1.f / 60);
    watch.setWatching(true);
    ASSERT_EQ(watch.files().size(), 2u) << "the scene's file and its instance's, once however often placed";
    EXPECT_EQ(watch.files()[1].filename(), "part.json");

    LogCapture log;
    write(dir / "part.json", plainScene("Part", 4));
    later();
    EXPECT_EQ(x("a/Part"), 4);
    EXPECT_EQ(x("b/Part"), 4);
    EXPECT_EQ(world->scene().buildIndex(), 1) << "the scene keeps its number in the project";
    EXPECT_EQ(watch.reloads(), 1);
    EXPECT_TRUE(log.contains("part.json changed"));
}

TEST_F(Watch, F5ReloadsAtOnceWithNoChange) {
    play(plainScene("Level", 1));
    world->scene().find("Level").get<Plain>()->x = 99;
    world->input().tapKey(SceneWatch::kReloadKey);
    world->step(1.f / 60);
    world->step(1.f / 60);
    EXPECT_EQ(x("Level"), 1) << "the level starts over from its file, with no wall time passed";
    EXPECT_EQ(watch.reloads(), 1);
}

TEST_F(Watch, NothingReloadsWhileWatchingIsOff) {
    play(plainScene("Level", 1));
    watch.setWatching(false);
    write(level, plainScene("Level", 2));
    world->input().tapKey(SceneWatch::kReloadKey);
    later();
    later();
    EXPECT_EQ(x("Level"), 1);
    EXPECT_EQ(watch.reloads(), 0);
    EXPECT_TRUE(watch.files().empty());

    watch.setWatching(true);
    later();
    EXPECT_EQ(x("Level"), 1) << "what changed before watching began is not a change";
    write(level, plainScene("Level", 3));
    later();
    EXPECT_EQ(x("Level"), 3);
}

}  // namespace
}  // namespace tap::test
