/*
 * Lets a tester go back to earlier spots of a level run. GameTester reads keys each frame and
 * fills a numbered table of checkpoints, while PracticeMode keeps a plain stack of marker objects
 * and does not pause. In GameTester, count is the last number taken, returned is the entry that
 * Return and Delete work on, and blast is the entry the editor commands work on. Both components
 * find their line in onBegin, so it has to run before the first frame. Positions also go through
 * prefs under keys made from the checkpoint number, from which the editor commands rebuild
 * markers.
 */
#include "game/tools/CheckpointTester.h"

#include <cstddef>
#include <string>

#include "engine/audio/AudioPlayer.h"
#include "engine/audio/MusicClock.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"

namespace tap::game {

namespace {
/// Both testers' tails: every body segment of the line's trail destroyed, oldest first.
void destroyTrail(MainLine& l) {
    // The size is taken once, so segments added to Way during the loop cannot prolong it, and the
    // empty check covers a queue that shrinks meanwhile.
    const size_t n = l.Way.size();
    for (size_t k = 0; k < n && !l.Way.empty(); ++k) {
        SceneObject s = l.Way.front();
        // Popped before the destroy, so Way no longer holds the segment when destroy runs.
        l.Way.pop_front();
        if (s) s.destroy();
    }
}
}  // namespace

namespace {
std::string key(std::string_view prefix, std::string_view k) {
    std::string s(prefix);
    s += k;
    return s;
}
// _Create writes with this key and both Instantiate commands read with it, so a change here loses
// the positions already stored.
std::string testerKey(int32_t n) { return "GameTester:" + std::to_string(n); }

/// The marker's own material, or null when the marker is gone or draws nothing.
Material* markerMaterial(SceneObject marker) {
    if (!marker) return nullptr;
    Ref<MeshRenderer> r = marker.get<MeshRenderer>();
    return r ? &r->material() : nullptr;
}
}  // namespace

// Writes all three parts together, which is why the lookup with a default can take a present x
// entry as proof of a stored vector.
void PrefsAttent::SetVector3(Prefs& prefs, std::string_view k, Vec3 v) {
    prefs.setFloat(key(kX, k), v.x);
    prefs.setFloat(key(kY, k), v.y);
    prefs.setFloat(key(kZ, k), v.z);
}

Vec3 PrefsAttent::GetVector3(const Prefs& prefs, std::string_view k) {
    return {prefs.getFloat(key(kX, k)), prefs.getFloat(key(kY, k)), prefs.getFloat(key(kZ, k))};
}

Vec3 PrefsAttent::GetVector3(const Prefs& prefs, std::string_view k, Vec3 defaultvalue) {
    // Tests the key and not the value, so a stored x of 0 still counts as present.
    if (!prefs.hasKey(key(kX, k))) return defaultvalue;
    return GetVector3(prefs, k);
}

// --- GameTester

CheckPoint* GameTester::point(int32_t n) {
    // Both upper bounds are needed: Points is public and may be shorter or longer than kPoints.
    // The pointer returned is good only until Points is resized.
    if (n < 1 || n >= static_cast<int32_t>(Points.size()) || n >= kPoints) return nullptr;
    return &Points[static_cast<size_t>(n)];
}

namespace {
// An entry is in use as soon as one field differs from its default, so a checkpoint made at the
// origin at music time 0 still counts through its marker.
bool inUse(const CheckPoint& p) {
    return p.Tester || p.Music != 0 || !(p.Position == Vec3{0, 0, 0}) || !(p.Rotation == Vec3{0, 0, 0}) ||
           p.Importance != 0 || p.IsWatched;
}
}  // namespace

std::vector<CheckPoint> GameTester::storedPoints() const {
    // Only the unused tail is cut, because an entry's index is its checkpoint number and gaps must
    // stay. With entries 2 and 5 in use, n falls from 1000 to 6 and entries 0 to 5 are returned.
    size_t n = Points.size();
    while (n > 0 && !inUse(Points[n - 1])) --n;
    return {Points.begin(), Points.begin() + static_cast<std::ptrdiff_t>(n)};
}

void GameTester::setStoredPoints(std::vector<CheckPoint> points) {
    if (points.size() > static_cast<size_t>(kPoints)) points.resize(kPoints);
    // Pads a trimmed table back to full length: 6 stored entries become 1000, the last 994 of them
    // defaults.
    points.resize(kPoints);
    Points = std::move(points);
}

void GameTester::onBegin() {
    line = world().findFirst<MainLine>();
    // A scene may hold a shorter table; the numbers 1..999 are always there.
    if (Points.size() < static_cast<size_t>(kPoints)) Points.resize(kPoints);
    Points[0] = CheckPoint{};
    // The scene must hold a MainLine, as line is used without a check from here on.
    camera = line->Camera.get<Camera>();
    // count is a scene field, so a saved value is dropped here and the first checkpoint of the run
    // is number 1 again.
    count = 0;
    // The string has to match the name given to t.method in the registration below.
    if (AutoMake) invokeRepeating("automake", 1, Timedistance);
    if (SavePositions) {
        // Markers the editor recreated from stored positions do not go into play.
        for (CheckPoint& p : Points)
            if (p.Tester) p.Tester.destroyNow();
    }
}

// Create and Return are read only while the run is not paused; importance and Delete work in both
// states. A Return sets paused_ inside the first branch, so a tap in that same frame cannot resume
// the run at once.
void GameTester::onFrame() {
    Input& in = world().input();
    if (!paused_) {
        if (in.keyDown(Create)) _Create();
        if (in.keyDown(Return) && count > 0) _Return();
    } else if (line->start && (in.pointerDown(0) || in.keyDown(Key::Space))) {
        line->Speed = speed;
        AudioPlayer& music = *line->start_audio;
        // Undoes the setEnabled(false) of _Return; the seek follows once the player has been
        // started.
        music.setEnabled(true);
        music.play();
        world().service<MusicClock>().seek(resumeMusic_);
        paused_ = false;
    }
    if (in.keyDown(AddImportance)) {
        // returned is 0 once the checkpoints down to number 1 are deleted, and point then gives
        // null.
        if (CheckPoint* p = point(returned)) {
            // Steps 0, 1, 2 and back to 0, which keeps the value a valid index into Importances.
            p->Importance = (p->Importance + 1) % 3;
            Colored(p);
        }
    }
    // A blast outside the table gives null, which Colored ignores.
    Colored(point(blast));
    // Comes after Return, so with both keys down in one frame the line goes back first and the
    // checkpoint is deleted afterwards.
    if (in.keyDown(Delete) && count > 0) _Delete();
}

void GameTester::automake() {
    // Timer calls before the run starts or during the pause after a Return make nothing.
    if (!paused_ && line->start) _Create();
}

void GameTester::_Create() {
    if (count >= kPoints - 1) {
        // The table is full: nothing is made and no number is used up.
        if (!fullLogged_) Log::instance().info("GameTester: all 999 checkpoints are in use; delete one to make another");
        // Not cleared again, so a timer that keeps firing on a full table logs the message once.
        fullLogged_ = true;
        return;
    }
    count += 1;
    // Cannot be null: count is 1 to 999 here and onBegin gave the table at least 1000 entries.
    CheckPoint& p = *point(count);
    MainLine& l = *line;
    if (!l.isGrounded()) return;  // in the air: the number is used up, the entry stays as it was
    SceneObject lo = l.object();
    p.Tester = world().clone(TestCube, lo.position(), TestCube.rotation());
    p.Position = lo.position();
    p.Rotation = lo.eulerAngles();
    // The run time serves as music time: _Return passes it on as resumeMusic_ for the seek.
    p.Music = static_cast<float>(l.runTime());
    p.Importance = 0;
    Colored(&p);
    returned = count;
    // One speed is held for the whole table, replaced each time a checkpoint is made on the
    // ground.
    speed = l.Speed;
    // Multiplies the marker's own scale, so its proportions stay: (1, 2, 1) with Tiling 0.5
    // becomes (0.5, 1, 0.5).
    if (p.Tester) p.Tester.setLocalScale(p.Tester.localScale() * Tiling);
    if (SavePositions) PrefsAttent::SetVector3(world().prefs(), testerKey(returned), lo.position());
}

void GameTester::_Return() {
    CheckPoint* p = point(returned);
    if (!p) return;  // every checkpoint made so far was deleted: nowhere to go back to
    MainLine& l = *line;
    // Holds the line in place until onFrame gives it the kept speed back.
    l.Speed = 0;
    SceneObject lo = l.object();
    lo.setPosition(p->Position);
    lo.setEulerAngles(p->Rotation);
    l.NowForward = p->Rotation;
    resumeMusic_ = p->Music;
    l.start_audio->setEnabled(false);
    paused_ = true;
    // The trail belongs to the stretch just given up and would otherwise stay in the level.
    deletetail();
    // Comes after NowForward is set, so the turn starts from the checkpoint's heading and not from
    // the one the line had before.
    l.TurnBlock();
    if (OnlyOnce) _Delete();
}

// Destroys only the marker; the entry keeps its position, rotation and music time until _Create
// takes the number again. With count and returned both 3, both become 2 and the next checkpoint is
// number 3. count has no guard here, so callers check that it is above 0.
void GameTester::_Delete() {
    if (CheckPoint* p = point(returned); p && p->Tester) p->Tester.destroyNow();
    count -= 1;
    if (returned > 0) returned -= 1;
}

void GameTester::deletetail() { destroyTrail(*line); }

void GameTester::Colored(CheckPoint* p) {
    // Importance comes from the scene and may hold any int, so it is checked before it indexes the
    // array.
    if (!p || p->Importance < 0 || p->Importance > 2) return;
    if (Material* m = markerMaterial(p->Tester)) m->setColor(Importances[p->Importance]);
}

// The camera found outside play is not kept, so each call there searches again. The result is
// empty when there is no line or the line has no camera.
Ref<Camera> GameTester::findCamera() {
    if (camera) return camera;
    // Outside play onBegin has not run: take the camera of the scene's line.
    if (Ref<MainLine> l = line ? line : world().findFirst<MainLine>(); l && l->Camera) return l->Camera.get<Camera>();
    return {};
}

void GameTester::Watch() {
    CheckPoint* p = point(blast);
    if (!p || !p->Tester) {
        Log::instance().info("GameTester: checkpoint " + std::to_string(blast) + " has no marker");
        return;
    }
    SceneObject m = p->Tester;
    // Taken before the red below is set, so that DeleteWatch can put the colour back. One field
    // serves all markers.
    if (Material* mat = markerMaterial(m)) testercolor = mat->color();
    // Triple height makes the watched marker stand out: Tiling 2 gives (2, 6, 2).
    m.setLocalScale({Tiling, 3 * Tiling, Tiling});
    if (Ref<Camera> cam = findCamera()) {
        // The camera moves first, because the direction to the marker depends on where it stands.
        cam->object().setPosition(m.position() + Vec3{10, 10, 10});
        cam->lookAt(m);
    }
    if (world().playing())
        if (Material* mat = markerMaterial(m)) mat->setColor({1, 0, 0, 1});
    p->IsWatched = true;
}

void GameTester::DeleteWatch() {
    CheckPoint* p = point(blast);
    if (!p || !p->Tester) {
        Log::instance().info("GameTester: checkpoint " + std::to_string(blast) + " has no marker");
        return;
    }
    p->Tester.setLocalScale({Tiling, Tiling, Tiling});
    if (Material* mat = markerMaterial(p->Tester)) mat->setColor(testercolor);
    p->IsWatched = false;
}

void GameTester::Instantiates() {
    if (world().playing()) return;
    CheckPoint* p = point(blast);
    if (!p) return;
    // The position comes from prefs and not from the table entry; a number that was never stored
    // puts the marker at the origin.
    p->Tester = world().clone(TestCube, PrefsAttent::GetVector3(world().prefs(), testerKey(blast)), TestCube.rotation());
    p->Tester.setLocalScale(Vec3{1, 1, 1} * Tiling);
}

void GameTester::InstantiateAll() {
    const int32_t stored = world().prefs().getInt("GameTesterCount");
    for (int32_t a = 1; a <= stored; ++a) {
        CheckPoint* p = point(a);
        // Ends the loop at the first number the table cannot hold, even if the stored count is
        // larger.
        if (!p) break;
        p->Tester = world().clone(TestCube, PrefsAttent::GetVector3(world().prefs(), testerKey(a)), TestCube.rotation());
    }
}

void GameTester::Add() {
    if (!world().playing()) return;
    CheckPoint* p = point(blast);
    if (!p) return;
    // The same cycle as the AddImportance key, but on entry blast instead of returned.
    p->Importance = (p->Importance + 1) % 3;
    Colored(p);
}

void GameTester::onQuit() { world().prefs().setInt("GameTesterCount", count); }

// --- PracticeMode

void PracticeMode::onBegin() {
    testcube.setTag("line");
    // Taken from this component's own object, whereas GameTester searches the whole world.
    line = object().get<MainLine>();
}

void PracticeMode::onFrame() {
    MainLine& l = *line;
    if (!l.start) return;
    Input& in = world().input();
    SceneObject lo = l.object();
    if (in.keyDown(makekey)) {
        SceneObject m = world().clone(testcube, lo.position(), lo.rotation());
        m.setLocalScale({1, 1, 1});
        CP.push_back(m);
        // One time for the whole stack, that of the marker dropped last.
        music_ = static_cast<float>(l.runTime());
    }
    if (in.keyDown(tpkey) && !CP.empty()) {
        deltailing();
        // The marker was cloned with the line's position and rotation, so it is the only record
        // needed. With both keys down in one frame, this is the marker just dropped.
        SceneObject top = CP.back();
        lo.setPosition(top.position());
        lo.setEulerAngles(top.eulerAngles());
        l.TurnBlock();
        world().service<MusicClock>().seek(music_);
    }
    if (in.keyDown(Destorykey) && !CP.empty()) {
        // Destroyed before the pop, which discards the handle.
        CP.back().destroy();
        CP.pop_back();
    }
}

void PracticeMode::deltailing() { destroyTrail(*line); }

}  // namespace tap::game

using namespace tap::game;

TAP_RECORD(tap::game::CheckPoint, {
    TAP_FIELD(Tester);
    TAP_FIELD(Music);
    TAP_FIELD(Position);
    TAP_FIELD(Rotation);
    TAP_FIELD(Importance);
    TAP_FIELD(IsWatched);
})

TAP_REGISTER(tap::game::GameTester, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/GameTester");
    t.help("Checkpoints for testing a level: Create drops one where the line is, Return puts the line back at the "
           "current one (it waits for a tap, which resumes at the checkpoint's speed and music time), Delete removes "
           "it. Markers are white, yellow or red by importance; positions are kept in prefs under GameTester:<n>.");
    TAP_FIELD(TestCube).help("template of the checkpoint marker");
    TAP_FIELD(Create).help("key that makes a checkpoint");
    TAP_FIELD(Return).help("key that puts the line back at the current checkpoint");
    TAP_FIELD(Delete).help("key that deletes the current checkpoint");
    TAP_FIELD(AutoMake).help("also make a checkpoint every Timedistance seconds of the run");
    TAP_FIELD(Timedistance).help("seconds between automatic checkpoints (above 0 with AutoMake)");
    TAP_FIELD(AddImportance).help("key that cycles the current checkpoint's importance (white, yellow, red)");
    TAP_FIELD(OnlyOnce).help("a checkpoint is deleted when the line is put back at it");
    TAP_FIELD(Tiling).help("scale factor of the markers");
    TAP_FIELD(blast).help("the checkpoint the editor commands work on; its colour is refreshed every frame");
    TAP_FIELD(SavePositions).help("store checkpoint positions in prefs, and remove recreated markers when play starts");
    // Kept with the scene, so that markers the editor recreated are known (and removed) in play.
    t.property("Points", &GameTester::storedPoints, &GameTester::setStoredPoints)
        .help("checkpoints by number (1..999); entry 0 is never used");
    TAP_FIELD(count).hidden();
    TAP_FIELD(returned).hidden();
    t.method("automake", &GameTester::automake);
    t.method("Watch", &GameTester::Watch);
    t.method("DeleteWatch", &GameTester::DeleteWatch);
    t.method("Instantiates", &GameTester::Instantiates);
    t.method("InstantiateAll", &GameTester::InstantiateAll);
    t.method("Add", &GameTester::Add);
    // The first string is the command's name and the second a method registered above; the two
    // must stay in step.
    t.command("ToPoint", "Watch");
    t.command("DeleteWatchPoint", "DeleteWatch");
    t.command("InstantiateInEditMode", "Instantiates");
    t.command("InstantiateAllPoints", "InstantiateAll");
    t.command("AddImportance", "Add");
}

TAP_REGISTER(tap::game::PracticeMode, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/PracticeMode");
    t.help("Practice checkpoints on the line's own object: makekey drops one, tpkey puts the line back at the latest "
           "(music set back, no pause), Destorykey removes the latest.");
    TAP_FIELD(testcube).help("template of the practice marker (tagged \"line\" at start)");
    TAP_FIELD(makekey).help("key that makes a practice checkpoint");
    TAP_FIELD(tpkey).help("key that puts the line back at the latest one");
    TAP_FIELD(Destorykey).help("key that removes the latest one");
}
