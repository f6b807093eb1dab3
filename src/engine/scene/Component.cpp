#include "engine/scene/Component.h"

#include "engine/reflect/ComponentType.h"
#include "engine/scene/Scene.h"
#include "engine/world/World.h"

namespace tap {

Component::~Component() = default;

Component* resolveComponent(Handle h) { return HandleTable<Component>::instance().get(h); }

std::string missingComponentText(const ComponentType& type) { return "Ref<" + type.name() + "> (not set or destroyed)"; }

World& Component::world() const { return object_.world(); }

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (ObjectNode* n = object_.tryNode()) n->scene->componentActivationChanged(*this);
}

bool Component::activeAndEnabled() const {
    ObjectNode* n = object_.tryNode();
    return enabled_ && n && n->activeInScene;
}

void Component::invoke(std::string_view method, float delay) {
    World& w = world();
    w.timers().invoke(*this, method, w.time(), delay);
}

void Component::invokeRepeating(std::string_view method, float delay, float period) {
    World& w = world();
    w.timers().invokeRepeating(*this, method, w.time(), delay, period);
}

void Component::invokeAtMusic(std::string_view method, double musicTime) {
    world().timers().invokeAtMusic(*this, method, musicTime);
}

void Component::cancelInvoke(std::string_view method) { world().timers().cancel(*this, method); }

bool Component::isInvoking(std::string_view method) const { return world().timers().isInvoking(*this, method); }

void Component::startRoutine(Routine routine) {
    World& w = world();
    w.timers().start(*this, std::move(routine), w.time());
}

std::string Component::describe() const { return componentType().name() + " on " + object_.path(); }

}  // namespace tap
