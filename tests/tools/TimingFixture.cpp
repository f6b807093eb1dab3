/*
 * Reads the line's test track as JSON, lets a test change it, and steps a world through it by the
 * music's clock. load() keeps the scene and its project folder, and reload() reads both again into
 * the same world, so each load takes the same path and finds line_ anew. A test loads first, then
 * calls start(), and only then taps or waits for music times.
 */
#include "tools/TimingFixture.h"

#include <fstream>
#include <sstream>

#include "engine/audio/MusicClock.h"
#include "engine/io/SceneFile.h"
#include "support/LineFixture.h"
#include "support/TestWorld.h"

namespace tap::test {

TimingFixture::Json TimingFixture::trackJson() {
    std::ifstream in(fixturePath("line/track.json"));
    std::stringstream ss;
    ss << in.rdbuf();
    return Json::parse(ss.str());
}

std::filesystem::path TimingFixture::tempProject(const std::string& stem) {
    const auto dir = uniqueTempDir(stem);
    for (const auto& e : std::filesystem::directory_iterator(fixturePath("line")))
        if (e.path().extension() != ".json") std::filesystem::copy_file(e.path(), dir / e.path().filename());
    return dir;
}

TimingFixture::Json& TimingFixture::lineEntry(Json& scene) {
    // The reference points into `scene` and holds only until its object list changes. The default
    // "" lets entries without an id pass.
    for (auto& o : scene["objects"])
        if (o.value("id", "") == "line") return o;
    throw std::runtime_error("the track has no line");
}

namespace {
using Json = nlohmann::ordered_json;
void dropTrack(Json& scene) {
    auto& objs = scene["objects"];
    // Runs backwards because erase() moves the later entries down; the indices still to visit stay
    // right. Only direct children of the track go.
    for (size_t i = objs.size(); i-- > 0;)
        if (objs[i].value("parent", "") == "track") objs.erase(i);
}
Json box(const std::string& id, std::vector<float> pos, std::vector<float> scale) {
    return {{"id", id}, {"name", id}, {"position", pos}, {"scale", scale},
            {"components", {{{"type", "BoxCollider"}}, {{"type", "MeshRenderer"}, {"mesh", "cube"}, {"sharedMaterial", "groundMat"}}}}};
}
}  // namespace

void TimingFixture::wideFloor(Json& scene) {
    dropTrack(scene);
    scene["objects"].push_back(box("floor", {0, -0.5f, 0}, {80, 1, 80}));
}

void TimingFixture::floorWithDrop(Json& scene) {
    dropTrack(scene);
    // 80 wide and centred at 5.5 - 40, it ends at x = 5.5 with its top at y = 0; the low floor
    // starts there with its top at -1.
    scene["objects"].push_back(box("floor", {5.5f - 40, -0.5f, 0}, {80, 1, 80}));
    scene["objects"].push_back(box("low floor", {5.5f + 40, -1.5f, 0}, {80, 1, 80}));
}

void TimingFixture::load(const Json& scene, WorldOptions options, std::filesystem::path project) {
    scene_ = scene;
    project_ = project.empty() ? fixturePath("line") : project;
    world = makeWorld(std::move(options));
    reload();
}

void TimingFixture::reload() {
    SceneReadOptions ro;
    ro.projectFolder = project_;
    ro.file = project_ / "timing.json";  // where a level maker would keep it
    auto r = loadScene(*world, scene_.dump(), ro);
    ASSERT_TRUE(r.ok()) << problemsText(r.problems);
    world->setScene(std::move(r.scene));
    line_ = world->findFirst<game::MainLine>();
    ASSERT_TRUE(line_);
    line_->recordEvents(true);
}

double TimingFixture::music() { return world->service<MusicClock>().now(); }

void TimingFixture::frames(int n) {
    for (int i = 0; i < n; ++i) world->step(dt);
}

void TimingFixture::runTo(double t) {
    // The guard ends the loop if the music stands still; 1e-9 absorbs rounding, which could
    // otherwise cost a frame.
    for (int guard = 0; music() < t - 1e-9 && guard < 100000; ++guard) frames(1);
}

void TimingFixture::start() {
    frames(3);
    // The tap is only queued here; the frame after it carries it out.
    world->input().tapPointer();
    frames(1);
}

void TimingFixture::tapAt(double t) {
    // Stops one frame short: at 60 fps a tap at 1.0 waits until the music is at about 0.983, so
    // the next frame reaches it.
    for (int guard = 0; music() + dt < t - 1e-9 && guard < 100000; ++guard) frames(1);
    world->input().tapPointerAt(t);
    frames(1);
}

std::vector<double> TimingFixture::turns() {
    std::vector<double> out;
    for (const auto& e : line_->takeEvents())
        if (e.kind == game::LineEvent::Kind::Turn) out.push_back(e.musicTime);
    return out;
}

}  // namespace tap::test
