#include "engine/world/World.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "engine/log/Log.h"
#include "engine/reflect/ComponentType.h"

namespace tap {

std::string_view phaseName(Phase p) {
    switch (p) {
        case Phase::Physics: return "physics";
        case Phase::Tweens: return "tweens";
        case Phase::EndOfFrame: return "end of frame";
    }
    return "phase";
}

namespace {
std::string typeName(const std::type_info& t) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(t.name());
}
}  // namespace

World::World(WorldOptions options) : options_(std::move(options)), random_(options_.seed) {
    ComponentRegistry::instance().finishAll();
    prefs_ = options_.prefsFile.empty() ? std::make_unique<Prefs>() : std::make_unique<Prefs>(options_.prefsFile);
    scene_ = std::make_unique<Scene>(*this);
}

World::~World() {
    savePrefs();
    for (auto& s : serviceOrder_) s->sceneUnloading(*scene_);
    scene_->clear();
    scene_->endOfFrame();
    timers_.clear();
    scene_.reset();
    // Services go last, in the reverse of the order they came.
    while (!serviceOrder_.empty()) serviceOrder_.pop_back();
}

void World::switchScene(std::function<std::unique_ptr<Scene>(World&)> build) { pendingScene_ = std::move(build); }

void World::setScene(std::unique_ptr<Scene> scene) {
    for (size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->sceneUnloading(*scene_);
    timers_.clear();
    scene_->clear();
    scene_->endOfFrame();
    scene_ = std::move(scene);
    physicsAccumulator_ = 0;
    for (size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->sceneLoaded(*scene_);
}

void World::applySceneSwitch() {
    auto build = std::move(pendingScene_);
    pendingScene_ = nullptr;
    std::unique_ptr<Scene> next;
    bool ok = guard(nullptr, Hook::Command, [&] { next = build(*this); });
    if (!ok || !next) {
        log().error("scene switch failed: the current scene stays");
        return;
    }
    setScene(std::move(next));
    savePrefs();  // a level left is a good moment to keep its results
}

void World::savePrefs() {
    if (prefs_ && prefs_->dirty() && !prefs_->file().empty()) prefs_->save();
}

void World::step(float frameTime) {
    if (!(frameTime >= 0)) frameTime = 0;  // NaN and negative frame times count as 0
    clock_.frame++;
    clock_.unscaledDeltaTime = frameTime;
    clock_.deltaTime = frameTime * clock_.timeScale;
    clock_.unscaledTime += frameTime;
    clock_.time += clock_.deltaTime;

    // Input first: a tap is seen in the frame it arrives.
    input_.beginFrame();

    // 1. physics in fixed steps.
    physicsAccumulator_ = std::min(physicsAccumulator_ + clock_.deltaTime, kMaxCatchUp);
    while (physicsAccumulator_ >= kFixedStep - 1e-6f) {
        physicsAccumulator_ -= kFixedStep;
        runPhase(Phase::Physics, kFixedStep);
    }
    if (physicsAccumulator_ < 0) physicsAccumulator_ = 0;

    Scene& sc = *scene_;
    // 2. onBegin, in scene order. Behaviours that come on during these calls begin in
    // this pass too when they come later in scene order (those made by them always do).
    for (uint64_t after = 0; Behaviour* b = sc.takeUnbegun(after);) {
        b->begun_ = true;
        guard(b, Hook::Begin, [&] { b->onBegin(); });
    }
    // 3. onFrame for behaviours that have begun (those made during it wait for the next
    // frame). Only types with an onFrame of their own are walked.
    {
        const auto& list = sc.frameBehaviours();
        size_t n = list.size();
        for (size_t i = 0; i < n; ++i) {
            Behaviour* b = list[i];
            if (!b || !b->begun_ || !b->activeAndEnabled()) continue;
            guard(b, Hook::Frame, [&] { b->onFrame(); });
        }
    }
    // 4. timers and routines.
    timers_.run(clock_.time, clock_.frame);
    // 5. tweens.
    runPhase(Phase::Tweens, clock_.deltaTime);
    // 6. onLateFrame.
    {
        const auto& list = sc.lateFrameBehaviours();
        size_t n = list.size();
        for (size_t i = 0; i < n; ++i) {
            Behaviour* b = list[i];
            if (!b || !b->begun_ || !b->activeAndEnabled()) continue;
            guard(b, Hook::LateFrame, [&] { b->onLateFrame(); });
        }
    }
    // 7. end of frame.
    sc.endOfFrame();
    if (pendingScene_) applySceneSwitch();
    runPhase(Phase::EndOfFrame, 0);
    // A stored value that changed in this frame (a best result) is on the disk before
    // the next frame: a crash or a kill later loses nothing. A save that failed is
    // tried again at the next change, not every frame (and at scene switches and quit).
    if (prefs_->dirty() && prefs_->changes() != prefsTriedAt_) {
        prefsTriedAt_ = prefs_->changes();
        savePrefs();
    }
}

bool World::beginEditorBehaviours() {
    bool ok = true;
    Scene& sc = *scene_;
    for (size_t i = 0; i < sc.behaviours().size(); ++i) {
        Behaviour* b = sc.behaviours()[i];
        if (!b || b->begun_ || !b->activeAndEnabled() || !b->componentType().runsInEditor()) continue;
        b->begun_ = true;
        ok = guard(b, Hook::Begin, [&] { b->onBegin(); }) && ok;
    }
    return ok;
}

uint64_t World::run(double seconds, double fps) {
    if (!(fps > 0) || !(seconds > 0)) return 0;
    uint64_t frames = static_cast<uint64_t>(std::llround(seconds * fps));
    float dt = static_cast<float>(1.0 / fps);
    for (uint64_t i = 0; i < frames && !quit_; ++i) step(dt);
    return frames;
}

void World::quit() {
    if (quit_) return;
    auto& list = scene_->behaviours();
    for (size_t i = 0; i < list.size(); ++i) {
        Behaviour* b = list[i];
        if (!b || !b->object().activeInScene()) continue;
        guard(b, Hook::Quit, [&] { b->onQuit(); });
    }
    quit_ = true;
    savePrefs();
}

void World::checkPlaces(std::span<const PhasePlace> places, const std::type_info& type) const {
    for (const PhasePlace& p : places)
        for (const Placed& other : phases_[static_cast<size_t>(p.phase)])
            if (other.order == p.order)
                throw std::logic_error(typeName(type) + " and " + typeName(*other.type) + " both take place " +
                                       std::to_string(p.order) + " of the " + std::string(phaseName(p.phase)) +
                                       " phase (FRAME.md lists the places)");
}

void World::place(WorldService& service, std::span<const PhasePlace> places, const std::type_info& type) {
    for (const PhasePlace& p : places) {
        auto& list = phases_[static_cast<size_t>(p.phase)];
        auto at = std::find_if(list.begin(), list.end(), [&](const Placed& q) { return q.order > p.order; });
        list.insert(at, Placed{p.order, &service, &type});
    }
    ++placements_;
}

void World::runPhase(Phase phase, float dt) {
    const auto& list = phases_[static_cast<size_t>(phase)];
    for (size_t i = 0; i < list.size(); ++i) {
        WorldService* s = list[i].service;
        const uint64_t placements = placements_;
        switch (phase) {
            case Phase::Physics: s->physicsPhase(dt); break;
            case Phase::Tweens: s->tweenPhase(dt); break;
            case Phase::EndOfFrame: s->endOfFramePhase(); break;
        }
        // A service made during the call took its place: find this one again, so that
        // those placed after it still run in this pass and none runs twice.
        if (placements_ != placements)
            for (size_t k = 0; k < list.size(); ++k)
                if (list[k].service == s) i = k;
    }
}

void World::invoke(Component& owner, std::string_view method, float delay, float period) {
    if (period < 0)
        timers_.invoke(owner, method, clock_.time, delay);
    else
        timers_.invokeRepeating(owner, method, clock_.time, delay, period);
}

void World::cancelInvoke(Component& owner, std::string_view method) { timers_.cancel(owner, method); }

bool World::isInvoking(const Component& owner, std::string_view method) const {
    return timers_.isInvoking(owner, method);
}

void World::invokeAtMusic(Component& owner, std::string_view method, double musicTime) {
    timers_.invokeAtMusic(owner, method, musicTime);
}

void World::startRoutine(Component& owner, Routine routine) { timers_.start(owner, std::move(routine), clock_.time); }

void World::destroyLater(Handle object, float delay) { timers_.destroyLater(object, clock_.time, delay); }

World::FailureWatch World::setFailureWatch(FailureWatch watch) {
    std::swap(watch, failureWatch_);
    return watch;
}

void World::reportFailure(const Component* c, Hook hook, const std::string& what, bool missingReference) {
    std::string key = (c ? c->describe() : std::string("scene")) + ": " + std::string(hookName(hook)) + ": " + what;
    uint64_t& n = failures_[key];
    if (n++ == 0) log().error(key);
    if (failureWatch_) failureWatch_(Failure{c, hook, what, missingReference});
}

}  // namespace tap
