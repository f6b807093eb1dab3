#include "engine/world/World.h"

#include <algorithm>
#include <cmath>

#include "engine/log/Log.h"
#include "engine/reflect/ComponentType.h"

namespace tap {

std::string_view hookName(Hook h) {
    switch (h) {
        case Hook::Begin: return "onBegin";
        case Hook::Frame: return "onFrame";
        case Hook::LateFrame: return "onLateFrame";
        case Hook::ZoneEnter: return "onZoneEnter";
        case Hook::ZoneStay: return "onZoneStay";
        case Hook::ZoneExit: return "onZoneExit";
        case Hook::ContactBegin: return "onContactBegin";
        case Hook::ContactEnd: return "onContactEnd";
        case Hook::Quit: return "onQuit";
        case Hook::Timer: return "timer";
        case Hook::Routine: return "routine";
        case Hook::Tween: return "tween";
        case Hook::Button: return "button";
        case Hook::Command: return "command";
    }
    return "hook";
}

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
        for (size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->physicsPhase(kFixedStep);
    }
    if (physicsAccumulator_ < 0) physicsAccumulator_ = 0;

    Scene& sc = *scene_;
    // 2. onBegin. Behaviours made by these calls begin in this pass too.
    for (size_t i = 0; i < sc.behaviours().size(); ++i) {
        Behaviour* b = sc.behaviours()[i];
        if (!b || b->begun_ || !b->activeAndEnabled()) continue;
        b->begun_ = true;
        guard(b, Hook::Begin, [&] { b->onBegin(); });
    }
    // 3. onFrame for behaviours that have begun (those made during it wait for the next frame).
    {
        size_t n = sc.behaviours().size();
        for (size_t i = 0; i < n; ++i) {
            Behaviour* b = sc.behaviours()[i];
            if (!b || !b->begun_ || !b->activeAndEnabled()) continue;
            guard(b, Hook::Frame, [&] { b->onFrame(); });
        }
    }
    // 4. timers and routines.
    timers_.run(clock_.time, clock_.frame);
    // 5. tweens.
    for (size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->tweenPhase(clock_.deltaTime);
    // 6. onLateFrame.
    {
        size_t n = sc.behaviours().size();
        for (size_t i = 0; i < n; ++i) {
            Behaviour* b = sc.behaviours()[i];
            if (!b || !b->begun_ || !b->activeAndEnabled()) continue;
            guard(b, Hook::LateFrame, [&] { b->onLateFrame(); });
        }
    }
    // 7. end of frame.
    sc.endOfFrame();
    if (pendingScene_) applySceneSwitch();
    for (size_t i = 0; i < serviceOrder_.size(); ++i) serviceOrder_[i]->endOfFramePhase();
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

void World::reportFailure(const Component* c, Hook hook, const std::string& what) {
    std::string key = (c ? c->describe() : std::string("scene")) + ": " + std::string(hookName(hook)) + ": " + what;
    uint64_t& n = failures_[key];
    if (n++ == 0) log().error(key);
}

}  // namespace tap
