#pragma once
// Testing a level section by section.
//
// PrefsAttent keeps a Vec3 in prefs as three floats, under "%swdyq1*/ #0", "#1" and
// "#2" (x, y, z) followed by the key: the x of GameTester:5 is "%swdyq1*/ #0GameTester:5".
//
// GameTester: during a test run the Create key (or the "automake" timer) drops a
// checkpoint where the line is, Return puts the line back at the current one, where it
// waits silent, heading switched, until a tap resumes the run with the checkpoint's
// speed and music time (the line takes that tap as a turn, which brings the stored
// heading back). Delete removes the current checkpoint and frees its number. Each
// marker is white, yellow or red by its importance. Positions go to prefs under
// "GameTester:<n>" so the editor can recreate the markers; "GameTesterCount" holds the
// count at quit. Numbers run 1..999: when all are in use a create does nothing.
//
// PracticeMode: a stack of markers; one key drops one, another puts the line back at
// the latest without pausing, a third removes the latest.

#include <string>
#include <string_view>
#include <vector>

#include "engine/input/KeyType.h"
#include "engine/reflect/ComponentType.h"

namespace tap {
class Camera;
class Prefs;
}  // namespace tap

namespace tap::game {

class MainLine;

struct PrefsAttent {
    static constexpr std::string_view kX = "%swdyq1*/ #0";
    static constexpr std::string_view kY = "%swdyq1*/ #1";
    static constexpr std::string_view kZ = "%swdyq1*/ #2";
    static void SetVector3(Prefs& prefs, std::string_view key, Vec3 vector);
    /// Each missing entry reads 0.
    static Vec3 GetVector3(const Prefs& prefs, std::string_view key);
    /// `defaultvalue` when the x entry is missing.
    static Vec3 GetVector3(const Prefs& prefs, std::string_view key, Vec3 defaultvalue);
};

struct CheckPoint {
    SceneObject Tester;
    float Music = 0;
    Vec3 Position{0, 0, 0};
    Vec3 Rotation{0, 0, 0};
    /// 0, 1 or 2; kept as a 32-bit int because scenes store ints.
    int32_t Importance = 0;
    bool IsWatched = false;
};

class GameTester : public Behaviour {
    TAP_COMPONENT(GameTester)
public:
    static constexpr int kPoints = 1000;

    SceneObject TestCube;
    Key Create = Key::A;
    Key Return = Key::S;
    Key Delete = Key::D;
    bool AutoMake = false;
    float Timedistance = 0;
    Key AddImportance = Key::UpArrow;
    bool OnlyOnce = false;
    float Tiling = 1;
    int32_t blast = 1;
    bool SavePositions = true;
    std::vector<CheckPoint> Points = std::vector<CheckPoint>(kPoints);
    int32_t count = 0;
    int32_t returned = 1;

    void onBegin() override;
    void onFrame() override;
    void onQuit() override;
    void automake();

    // Editor commands.
    void Watch();          // "ToPoint"
    void DeleteWatch();    // "DeleteWatchPoint"
    void Instantiates();   // "InstantiateInEditMode"
    void InstantiateAll(); // "InstantiateAllPoints"
    void Add();            // "AddImportance"

    bool paused() const { return paused_; }
    /// Checkpoint `n`, or null outside 1..999 (entry 0 is never a checkpoint).
    CheckPoint* point(int32_t n);
    /// The table as a scene keeps it: up to its last entry in use (a scene holds the
    /// markers the editor recreated, not 1000 empty entries); read back, it is 1000 long.
    std::vector<CheckPoint> storedPoints() const;
    void setStoredPoints(std::vector<CheckPoint> points);

private:
    void _Create();
    void _Return();
    void _Delete();
    void deletetail();
    void Colored(CheckPoint* point);
    Ref<Camera> findCamera();

    Ref<game::MainLine> line;
    float speed = 0;
    bool paused_ = false;
    Rgba Importances[3] = {{1, 1, 1, 1}, {1, 235 / 255.f, 4 / 255.f, 1}, {1, 0, 0, 1}};
    Ref<Camera> camera;
    Rgba testercolor{1, 1, 1, 1};
    /// The music time of the checkpoint the line was put back to, for the resume (a
    /// delete under OnlyOnce has moved `returned` on by then).
    float resumeMusic_ = 0;
    bool fullLogged_ = false;
};

class PracticeMode : public Behaviour {
    TAP_COMPONENT(PracticeMode)
public:
    SceneObject testcube;
    Key makekey = Key::S;
    Key tpkey = Key::W;
    Key Destorykey = Key::D;

    void onBegin() override;
    void onFrame() override;
    void deltailing();

    const std::vector<SceneObject>& markers() const { return CP; }
    float music() const { return music_; }

private:
    Ref<game::MainLine> line;
    std::vector<SceneObject> CP;  // a stack: the latest on top (back)
    float music_ = 0;
};

}  // namespace tap::game
