#include "engine/world/Timers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/log/Log.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Scene.h"
#include "engine/world/World.h"

namespace tap {

namespace {
const MethodDesc& requireMethod(const Component& owner, std::string_view method) {
    const MethodDesc* m = owner.componentType().method(method);
    if (!m)
        throw std::invalid_argument(owner.componentType().name() + " has no method \"" + std::string(method) +
                                    "\" that a timer can call");
    return *m;
}
}  // namespace

void Timers::invoke(Component& owner, std::string_view method, double now, float delay) {
    timers_.push_back({owner.handle(), &requireMethod(owner, method), now + std::max(0.f, delay), -1, seq_++});
}

void Timers::invokeRepeating(Component& owner, std::string_view method, double now, float delay, float period) {
    timers_.push_back({owner.handle(), &requireMethod(owner, method), now + std::max(0.f, delay),
                       std::max(0.f, period), seq_++});
}

void Timers::cancel(Component& owner, std::string_view method) {
    for (auto& t : timers_)
        if (t.owner == owner.handle() && (method.empty() || t.method->name == method)) t.cancelled = true;
}

bool Timers::isInvoking(const Component& owner, std::string_view method) const {
    for (auto& t : timers_)
        if (!t.cancelled && t.owner == owner.handle() && (method.empty() || t.method->name == method)) return true;
    return false;
}

void Timers::invokeAtMusic(Component& owner, std::string_view method, double musicTime) {
    Timer t{owner.handle(), &requireMethod(owner, method), 0, -1, seq_++};
    t.musicDue = musicTime;
    timers_.push_back(t);
}

void Timers::setWait(Running& r, double now, uint64_t frame) {
    auto& p = r.routine.promise();
    r.due = now + p.waitSeconds;
    r.resumeFrame = p.waitFrame ? frame + 1 : 0;
    r.musicDue = p.waitMusic ? p.waitUntil : kNoMusic;
}

void Timers::start(Component& owner, Routine routine, double now) {
    // A routine runs up to its first wait at once, like a call.
    Running r{owner.handle(), std::move(routine), now, frame_ + 1, seq_++};
    World& w = owner.world();
    bool ok = w.guard(&owner, Hook::Routine, [&] { r.routine.resume(); });
    if (!ok || r.routine.done()) return;
    setWait(r, now, frame_);
    routines_.push_back(std::move(r));
}

void Timers::destroyLater(Handle object, double now, float delay) { destructions_.push_back({object, now + delay}); }

void Timers::run(double now, uint64_t frame) {
    frame_ = frame;
    const double music = musicNow(now);
    // Music-time timers fall due at the game time of the frame that reaches them, so
    // that they take their turn among the others by the order they were started.
    for (auto& t : timers_)
        if (!std::isnan(t.musicDue) && t.musicDue <= music) {
            t.due = now;
            t.musicDue = kNoMusic;
        }
    auto pending = [](const Timer& t) { return !t.cancelled && std::isnan(t.musicDue); };
    // Timers: fire everything due, earliest first (ties in the order they were started).
    // A timer started by a timer with delay 0 fires in this same step.
    for (int guardRounds = 0; guardRounds < 10000; ++guardRounds) {
        Timer* next = nullptr;
        for (auto& t : timers_)
            if (pending(t) && t.due <= now && (!next || t.due < next->due || (t.due == next->due && t.seq < next->seq)))
                next = &t;
        if (!next) break;
        Timer fire = *next;
        Component* c = resolveComponent(fire.owner);
        if (!c) {
            next->cancelled = true;
            continue;
        }
        if (fire.period < 0) {
            next->cancelled = true;
        } else {
            // A period of 0 fires once a frame; otherwise the phase stays fixed.
            next->due = fire.period > 0 ? fire.due + fire.period : now + 1e-9;
            next->seq = seq_++;
        }
        c->world().guard(c, Hook::Timer, [&] { fire.method->call(*c, {}); });
    }
    std::erase_if(timers_, [](const Timer& t) { return t.cancelled || !resolveComponent(t.owner); });

    // Routines.
    for (size_t i = 0; i < routines_.size(); ++i) {
        Running& r = routines_[i];
        Component* c = resolveComponent(r.owner);
        if (!c) {
            r.routine.reset();
            continue;
        }
        bool due = !std::isnan(r.musicDue) ? r.musicDue <= music
                   : r.resumeFrame          ? frame >= r.resumeFrame
                                            : r.due <= now;
        if (!due) continue;
        Routine routine = std::move(r.routine);
        bool ok = c->world().guard(c, Hook::Routine, [&] { routine.resume(); });
        Running& again = routines_[i];  // resume may have started routines (vector grew)
        if (ok && !routine.done()) {
            again.routine = std::move(routine);
            setWait(again, now, frame);
            // A wait of 0 seconds goes on in the next frame.
            auto& p = again.routine.promise();
            if (!p.waitFrame && !p.waitMusic && p.waitSeconds <= 0) again.resumeFrame = frame + 1;
        }
    }
    std::erase_if(routines_, [](const Running& r) { return r.routine.done(); });

    // Delayed destruction.
    for (auto& d : destructions_)
        if (d.due <= now) {
            if (ObjectNode* n = HandleTable<ObjectNode>::instance().get(d.object)) n->scene->requestDestroy(SceneObject(d.object));
            d.object = {};
        }
    std::erase_if(destructions_, [](const Destruction& d) { return !d.object; });
}

void Timers::clear() {
    timers_.clear();
    routines_.clear();
    destructions_.clear();
}

}  // namespace tap
