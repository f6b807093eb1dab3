#pragma once
// Template members of SceneObject that need the component types.

#include "engine/reflect/ComponentType.h"
// Included at the end of Scene.h.

namespace tap {

template <class T>
const ComponentType& SceneObject::typeOf() {
    return componentTypeOf<T>();
}

template <class T>
Ref<T> SceneObject::get() const {
    return Ref<T>(static_cast<T*>(firstOfType(componentTypeOf<T>())));
}

template <class T>
std::vector<Ref<T>> SceneObject::getAll() const {
    std::vector<Ref<T>> out;
    const ComponentType& t = componentTypeOf<T>();
    for (Component* c : components())
        if (c->componentType().derivesFrom(t)) out.emplace_back(static_cast<T*>(c));
    return out;
}

template <class T>
T& SceneObject::add() const {
    return static_cast<T&>(node().scene->attach(*this, std::unique_ptr<Component>(new T())));
}

}  // namespace tap
