#pragma once
// A World is one running engine: the active scene, its clock, timers, input, prefs,
// random numbers and the services (physics, tweens, audio, ...). Tests make a
// headless world, build a scene, feed input and step frames with a fixed frame time.
//
// One frame (step):
//   1. physics: fixed 0.02 s steps for the time accumulated (at most 0.333 s);
//      zone and contact hooks after each step
//   2. onBegin for behaviours that have not begun (enabled, on an active object)
//   3. onFrame          4. timers and routines that are due
//   5. tweens           6. onLateFrame
//   7. end-of-frame destruction, then a pending scene switch
// Drawing (live only) follows, outside step().

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/input/Input.h"
#include "engine/math/Random.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/Scene.h"
#include "engine/time/Clock.h"
#include "engine/time/Timers.h"
#include "engine/world/Service.h"

namespace tap {

struct WorldOptions {
    bool headless = true;
    /// The prefs file; empty keeps prefs in memory only. Changed prefs are saved when a
    /// scene switch is done, when the application quits and when the world goes.
    std::filesystem::path prefsFile{};
    uint64_t seed = 0x7a91;
    /// The project folder: paths that scenes name resolve inside it.
    std::filesystem::path projectFolder{};
    /// false: an editor's world (edit mode), as `tapline command` makes: the game is
    /// not playing, and only behaviours whose type runs in the editor begin.
    bool playing = true;
};

/// Where a hook call failed, for the log line of a missing reference.
enum class Hook { Begin, Frame, LateFrame, ZoneEnter, ZoneStay, ZoneExit, ContactBegin, ContactEnd, Quit, Timer, Routine, Tween, Button, Command };
std::string_view hookName(Hook h);

class World {
public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const WorldOptions& options() const { return options_; }
    bool headless() const { return options_.headless; }
    /// Whether the game is playing; false in the editor (edit mode).
    bool playing() const { return options_.playing; }
    /// In the editor: onBegin for the behaviours whose type runs in the editor, enabled
    /// on active objects, that have not begun. Returns false when one failed (logged
    /// as any hook failure is).
    bool beginEditorBehaviours();

    // --- the scene
    Scene& scene() { return *scene_; }
    const Scene& scene() const { return *scene_; }
    SceneObject create(std::string name, SceneObject parent = {}) { return scene_->create(std::move(name), parent); }
    SceneObject clone(SceneObject original, Vec3 position, Quat rotation, SceneObject parent = {}) {
        return scene_->clone(original, position, rotation, parent);
    }
    template <class T>
    Ref<T> findFirst() const { return scene_->findFirst<T>(); }
    template <class T>
    std::vector<Ref<T>> findAll() const { return scene_->findAll<T>(); }

    /// Replaces the active scene at the end of this frame (step 7) with what `build`
    /// makes. Program-wide state survives; everything of the old scene goes.
    void switchScene(std::function<std::unique_ptr<Scene>(World&)> build);
    /// Replaces the active scene at once (between frames, for tools and tests).
    void setScene(std::unique_ptr<Scene> scene);
    bool sceneSwitchPending() const { return static_cast<bool>(pendingScene_); }

    // --- frame
    /// Runs one frame of `frameTime` seconds of real time.
    void step(float frameTime);
    /// Runs `seconds` at `fps` frames a second; returns the frames run.
    uint64_t run(double seconds, double fps);
    const Clock& clock() const { return clock_; }
    float deltaTime() const { return clock_.deltaTime; }
    double time() const { return clock_.time; }
    uint64_t frame() const { return clock_.frame; }
    void setTimeScale(float s) { clock_.timeScale = s < 0 ? 0 : s; }
    /// Fixed physics step length (seconds) and catch-up limit per frame.
    static constexpr float kFixedStep = 0.02f;
    static constexpr float kMaxCatchUp = 0.3333f;

    // --- services
    Input& input() { return input_; }
    Prefs& prefs() { return *prefs_; }
    Random& random() { return random_; }
    Timers& timers() { return timers_; }
    template <class S>
    S& service() {
        auto it = services_.find(std::type_index(typeid(S)));
        if (it != services_.end()) return static_cast<S&>(*it->second);
        auto s = std::make_unique<S>(*this);
        S& ref = *s;
        services_.emplace(std::type_index(typeid(S)), s.get());
        serviceOrder_.push_back(std::move(s));
        return ref;
    }
    template <class S>
    S* findService() {
        auto it = services_.find(std::type_index(typeid(S)));
        return it == services_.end() ? nullptr : static_cast<S*>(it->second);
    }

    /// Asks the application to quit: onQuit reaches every behaviour, then quitRequested().
    void quit();
    bool quitRequested() const { return quit_; }

    /// Calls `fn`; a MissingReference (or other exception) thrown inside is logged
    /// once per distinct failure and swallowed. Returns false when it failed.
    template <class F>
    bool guard(const Component* c, Hook hook, F&& fn) {
        try {
            fn();
            return true;
        } catch (const std::exception& e) {
            reportFailure(c, hook, e.what());
            return false;
        }
    }
    /// How many times each distinct failure happened ("MainLine on /Line: onFrame: ...").
    const std::map<std::string, uint64_t>& failureCounts() const { return failures_; }


private:
    void reportFailure(const Component* c, Hook hook, const std::string& what);
    void savePrefs();
    void applySceneSwitch();

    WorldOptions options_;
    std::unique_ptr<Prefs> prefs_;
    Input input_;
    Random random_;
    Timers timers_;
    Clock clock_;
    float physicsAccumulator_ = 0;
    std::unique_ptr<Scene> scene_;
    std::function<std::unique_ptr<Scene>(World&)> pendingScene_;
    std::map<std::type_index, WorldService*> services_;
    std::vector<std::unique_ptr<WorldService>> serviceOrder_;
    std::map<std::string, uint64_t> failures_;
    bool quit_ = false;
};

}  // namespace tap
