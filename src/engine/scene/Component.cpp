/*
 * Connects a component to its scene through object_: timers and routines go to the scene's host,
 * and changes of the enabled flag go to the scene, which decides whether the active state really
 * changed. Flag handling tolerates an object that is gone.
 */
#include "engine/scene/Component.h"

#include "engine/reflect/ComponentType.h"
#include "engine/scene/Scene.h"
#include "engine/time/Routine.h"

namespace tap {

Component::~Component() = default;

Component* resolveComponent(Handle h) { return HandleTable<Component>::instance().get(h); }

std::string missingComponentText(const ComponentType& type) { return "Ref<" + type.name() + "> (not set or destroyed)"; }

World& Component::world() const { return object_.world(); }

// Without a live node only the flag is stored; Scene::attach works out the active state later.
void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (ObjectNode* n = object_.tryNode()) n->scene->componentActivationChanged(*this);
}

bool Component::activeAndEnabled() const {
    ObjectNode* n = object_.tryNode();
    return enabled_ && n && n->activeInScene;
}

void Component::invoke(std::string_view method, float delay) { object_.scene().host().invoke(*this, method, delay, -1); }

void Component::invokeRepeating(std::string_view method, float delay, float period) {
    // A negative period is raised to 0 because invoke passes -1 to ask for a single call.
    object_.scene().host().invoke(*this, method, delay, period < 0 ? 0 : period);
}

void Component::invokeAtMusic(std::string_view method, double musicTime) {
    object_.scene().host().invokeAtMusic(*this, method, musicTime);
}

void Component::cancelInvoke(std::string_view method) { object_.scene().host().cancelInvoke(*this, method); }

bool Component::isInvoking(std::string_view method) const { return object_.scene().host().isInvoking(*this, method); }

void Component::startRoutine(Routine routine) { object_.scene().host().startRoutine(*this, std::move(routine)); }

std::string Component::describe() const { return componentType().name() + " on " + object_.path(); }

}  // namespace tap
