#pragma once
// A World is one running engine: the active scene, its clock, timers, input, prefs,
// random numbers and the services (physics, tweens, audio, ...). Tests make a
// headless world, build a scene, feed input and step frames with a fixed frame time.
//
// One frame (step); FRAME.md beside this file has the services of each phase in
// their declared order:
//   1. physics: fixed 0.02 s steps for the time accumulated (at most 0.333 s);
//      zone and contact hooks after each step               (Phase::Physics)
//   2. onBegin for behaviours that have not begun (enabled, on an active object)
//   3. onFrame          4. timers and routines that are due
//   5. tweens, then animation players                       (Phase::Tweens)
//   6. onLateFrame
//   7. end-of-frame destruction, then a pending scene switch;
//      then audio and background loads                      (Phase::EndOfFrame);
//      then prefs that changed in the frame are saved
// Drawing (live only) follows, outside step().

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/input/Input.h"
#include "engine/math/Random.h"
#include "engine/prefs/Prefs.h"
#include "engine/scene/Hook.h"
#include "engine/scene/MissingReference.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneHost.h"
#include "engine/time/Clock.h"
#include "engine/world/Service.h"
#include "engine/world/Timers.h"

namespace tap {

struct WorldOptions {
    bool headless = true;
    /// The prefs file; empty keeps prefs in memory only. Prefs that changed are saved at
    /// the end of the frame that changed them, when a scene switch is done, when the
    /// application quits and when the world goes.
    std::filesystem::path prefsFile{};
    uint64_t seed = 0x7a91;
    /// The project folder: paths that scenes name resolve inside it.
    std::filesystem::path projectFolder{};
    /// false: an editor's world (edit mode), as `tapline command` makes: the game is
    /// not playing, and only behaviours whose type runs in the editor begin.
    bool playing = true;
};

/// A failure that World::guard swallowed.
struct Failure {
    const Component* component;  // null for a scene switch
    Hook hook;
    std::string what;
    bool missingReference;  // the call met an empty handle (the one failure hooks may meet)
};

class World final : public SceneHost {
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
    /// The service S, made on first use; it runs in the frame at the places S::kPhases
    /// declares (Service.h).
    template <class S>
    S& service() {
        static_assert(detail::placesMatchHooks<S>(),
                      "a service has one place (S::kPhases) in each phase whose hook it overrides, and no other");
        auto it = services_.find(std::type_index(typeid(S)));
        if (it != services_.end()) return static_cast<S&>(*it->second);
        checkPlaces(std::span<const PhasePlace>(S::kPhases), typeid(S));
        auto s = std::make_unique<S>(*this);
        S& ref = *s;
        services_.emplace(std::type_index(typeid(S)), s.get());
        place(ref, std::span<const PhasePlace>(S::kPhases), typeid(S));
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
        } catch (const MissingReference& e) {
            reportFailure(c, hook, e.what(), true);
        } catch (const std::exception& e) {
            reportFailure(c, hook, e.what(), false);
        }
        return false;
    }
    /// How many times each distinct failure happened ("MainLine on /Line: onFrame: ...").
    const std::map<std::string, uint64_t>& failureCounts() const { return failures_; }
    /// Called with every failure that guard swallows, after it is counted and logged;
    /// test worlds fail the test on anything but a missing reference this way.
    /// Returns the watch it replaces.
    using FailureWatch = std::function<void(const Failure&)>;
    FailureWatch setFailureWatch(FailureWatch watch);

private:
    // --- SceneHost: what the scene's objects and components ask of their world
    World& world() override { return *this; }
    void invoke(Component& owner, std::string_view method, float delay, float period) override;
    void invokeAtMusic(Component& owner, std::string_view method, double musicTime) override;
    void cancelInvoke(Component& owner, std::string_view method) override;
    bool isInvoking(const Component& owner, std::string_view method) const override;
    void startRoutine(Component& owner, Routine routine) override;
    void destroyLater(Handle object, float delay) override;

    void checkPlaces(std::span<const PhasePlace> places, const std::type_info& type) const;
    void place(WorldService& service, std::span<const PhasePlace> places, const std::type_info& type);
    void runPhase(Phase phase, float dt);
    void reportFailure(const Component* c, Hook hook, const std::string& what, bool missingReference);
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
    std::vector<std::unique_ptr<WorldService>> serviceOrder_;  // the order they were made
    struct Placed {
        int order;
        WorldService* service;
        const std::type_info* type;
    };
    std::array<std::vector<Placed>, kPhaseCount> phases_;  // each by ascending order
    uint64_t placements_ = 0;  // bumped whenever a service takes a place
    std::map<std::string, uint64_t> failures_;
    FailureWatch failureWatch_;
    uint64_t prefsTriedAt_ = 0;  // the prefs' change count at the last save tried at a frame's end
    bool quit_ = false;
};

}  // namespace tap
