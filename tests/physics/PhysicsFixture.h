#pragma once
// Small scenes for the physics tests: boxes, a line-like body, and a behaviour that
// writes down every zone and contact hook it hears.

#include <string>
#include <vector>

#include "engine/physics/Physics.h"
#include "engine/scene/Behaviour.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

namespace tap::test {

/// Records hooks as "begin Block 3", "end Block 3", "enter Zone", "stay Zone", "exit Zone".
class HookRecorder : public Behaviour {
    TAP_COMPONENT(HookRecorder)
public:
    std::vector<std::string> events;
    std::vector<Contact> contacts;
    /// When set, called at every hook (to destroy or switch things from inside one).
    std::function<void(const std::string&)> onEvent;

    void onZoneEnter(Collider& other) override { note("enter " + other.object().name()); }
    void onZoneStay(Collider& other) override { note("stay " + other.object().name()); }
    void onZoneExit(Collider& other) override { note("exit " + other.object().name()); }
    void onContactBegin(const Contact& c) override {
        contacts.push_back(c);
        note("begin " + (c.otherObject ? c.otherObject.name() : std::string("?")));
    }
    void onContactEnd(const Contact& c) override {
        contacts.push_back(c);
        note("end " + (c.otherObject ? c.otherObject.name() : std::string("?")));
    }
    /// The events without the stays.
    std::vector<std::string> changes() const {
        std::vector<std::string> out;
        for (auto& e : events)
            if (e.rfind("stay ", 0) != 0) out.push_back(e);
        return out;
    }
    int count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }

private:
    void note(std::string e) {
        events.push_back(e);
        if (onEvent) onEvent(events.back());
    }
};

inline SceneObject makeBox(World& w, std::string name, Vec3 pos, Vec3 scale = {1, 1, 1}, bool zone = false) {
    SceneObject o = w.create(std::move(name));
    o.setPosition(pos);
    o.setLocalScale(scale);
    o.add<BoxCollider>().setTrigger(zone);
    return o;
}

/// A unit box with a rigid body that cannot tip over, as the line is.
inline SceneObject makeBody(World& w, std::string name, Vec3 pos, Vec3 scale = {1, 1, 1}) {
    SceneObject o = makeBox(w, std::move(name), pos, scale);
    o.add<RigidBody>().setFreezeRotation(true);
    o.add<HookRecorder>();
    return o;
}

inline bool groundTest(World& w, SceneObject line) {
    return w.service<Physics>().raycast(line.position(), Vec3::down(), line.localScale().y * 0.5f + 0.1f);
}

}  // namespace tap::test
