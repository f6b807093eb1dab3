// An hour-long level made by the level tool (the first level's plan played 57 times
// end to end, 61 minutes of music) is won at 60 frames a second. Playing the whole hour
// in CI would take minutes, so its last minute is played: the line is put where the
// run has it at 59 minutes of music, as a revival puts it, and resumes with a tap. The
// track around that minute is where an hour of the line's and the track's arithmetic
// has put it; a float summed over the run leaves line and track apart there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/audio/AudioPlayer.h"
#include "engine/base/JsonText.h"
#include "engine/io/SceneFile.h"
#include "game/line/MainLine.h"
#include "studio/HeadlessRun.h"
#include "studio/TrackBuilder.h"
#include "level/LevelFiles.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

constexpr int kRounds = 57;
constexpr double kResumeNear = 59 * 60;

struct LongLevel {
    game::LevelPlan plan;
    nlohmann::ordered_json scene;
};

LongLevel buildHourLevel() {
    LongLevel l;
    game::PlanReadResult read = game::readLevelPlan(kLevel / "plan.json");
    EXPECT_TRUE(read.plan) << problemsText(read.problems);
    if (!read.plan) return l;
    std::string text, error;
    EXPECT_TRUE(readTextFile(read.baseFile, text, error)) << error;
    l.plan = game::repeatedPlan(*read.plan, kRounds);
    game::BuiltLevel built = game::buildLevel({read.baseInProject, nlohmann::ordered_json::parse(text)}, l.plan);
    EXPECT_TRUE(built.problems.empty()) << problemsText(built.problems);
    l.scene = std::move(built.scene);
    return l;
}

/// The built level without what lies far from the line's way from `from` on: the track
/// of the first 58 minutes is not needed to play the last few.
nlohmann::ordered_json aroundTheEnd(const LongLevel& l, double from) {
    game::TrackPath path(l.plan);
    std::vector<Vec3> way;
    for (double t = from - 2; t < l.plan.end + l.plan.runOut + 2; t += 0.5) way.push_back(path.at(t));
    auto near = [&](const nlohmann::ordered_json& pos) {
        Vec3 p{pos[0].get<float>(), 0, pos[2].get<float>()};
        for (Vec3 w : way)
            if (std::hypot(w.x - p.x, w.z - p.z) < 40) return true;
        return false;
    };
    nlohmann::ordered_json out = l.scene;
    nlohmann::ordered_json objects = nlohmann::ordered_json::array();
    std::set<std::string> kept;
    for (const auto& o : l.scene["objects"]) {
        const std::string id = o.value("id", "");
        const std::string parent = o.value("parent", "");
        const bool placed = id.rfind("track-", 0) == 0 && id.rfind("track-gate", 0) != 0 && id != "track-out" &&
                            id != "track-ground" && (parent.empty() || parent == "track");
        if (placed && !near(o["position"])) continue;
        if (!parent.empty() && parent != "track" && parent.rfind("track-", 0) == 0 && !kept.count(parent)) continue;
        kept.insert(id);
        objects.push_back(o);
    }
    out["objects"] = std::move(objects);
    return out;
}

TEST(HourLevel, ItsLastMinuteFromFiftyNineMinutesOfMusicIsWonAt60FramesASecond) {
    LongLevel level = buildHourLevel();
    ASSERT_GT(level.plan.end, 3600.f) << "an hour of music";
    game::TrackPath path(level.plan);
    // Resume half way between two taps, so that no tap falls on the resume itself.
    const auto& taps = level.plan.taps;
    auto after = std::upper_bound(taps.begin(), taps.end(), kResumeNear);
    ASSERT_TRUE(after != taps.begin() && after != taps.end());
    const double resume = (*(after - 1) + *after) / 2;
    const nlohmann::ordered_json scene = aroundTheEnd(level, resume);
    ASSERT_LT(scene["objects"].size(), level.scene["objects"].size() / 10);

    // Other frame rates keep to the same turns (LineRun.AnHourIntoALongLevel...).
    for (double fps : {60.0}) {
        SCOPED_TRACE(std::to_string(fps) + " frames a second");
        auto world = makeWorld();
        SceneReadOptions so;
        so.projectFolder = kContent;
        auto loaded = loadScene(*world, jsonText(scene), so);
        ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
        world->setScene(std::move(loaded.scene));
        auto line = world->findFirst<game::MainLine>();
        ASSERT_TRUE(line);
        AudioPlayer& music = *line->start_audio;
        music.setClip(AudioClip::fromSamples(1000, 1, std::vector<float>(static_cast<size_t>(level.plan.end + 10) * 1000, 0.f)));
        world->step(1.f / 60);  // the line begins
        // Where the run has the line at that music time, as a revival puts it there.
        SceneObject lo = line.object();
        const Vec3 at = path.at(resume);
        lo.setPosition({at.x, path.levelAt(resume), at.z});
        line->NowForward = {0, path.headingAt(resume), 0};
        lo.setLocalEulerAngles(line->NowForward);
        line->Over = false;
        line->start = false;
        line->Is_Stop = true;
        music.setTime(static_cast<float>(resume));
        ASSERT_NEAR(music.preciseTime(), resume, 1e-3);

        game::HeadlessRunOptions o;
        o.fps = fps;
        o.maxSeconds = level.plan.end - resume + 10;
        game::RunSummary s = game::playHeadless(*world, game::TapList{taps}, o);
        EXPECT_TRUE(s.won()) << s.text();
        EXPECT_GT(s.musicTime, level.plan.end);
    }
}

}  // namespace
}  // namespace tap::test
