#pragma once
// Components and the handles that reach them.
//
// Component: anything attached to a scene object (renderers, colliders, players).
// Behaviour: a component whose hooks the engine calls every frame (Behaviour.h).
// Ref<T>: a handle to a component, empty once the component or its object is gone;
// using an empty Ref throws MissingReference.

#include <string>
#include <string_view>

#include "engine/scene/Handle.h"
#include "engine/scene/MissingReference.h"
#include "engine/scene/SceneObject.h"

namespace tap {

class ComponentType;
class World;
class Routine;
struct ObjectNode;

template <class T>
const ComponentType& componentTypeOf();

class Component {
public:
    Component() = default;
    virtual ~Component();
    // Components are copied only through their reflected fields (clone, scene files).
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual const ComponentType& componentType() const = 0;

    SceneObject object() const { return object_; }
    Handle handle() const { return handle_; }
    World& world() const;
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    /// Enabled, and its object active in the scene.
    bool activeAndEnabled() const;
    bool begun() const { return begun_; }

    /// Calls the registered method `method` once after `delay` seconds of game time.
    /// A delay of 0 fires in this frame's timer step.
    void invoke(std::string_view method, float delay);
    /// Calls `method` first after `delay`, then every `period` seconds.
    void invokeRepeating(std::string_view method, float delay, float period);
    /// Calls `method` once when the music clock reaches `musicTime` (seconds of music).
    void invokeAtMusic(std::string_view method, double musicTime);
    /// Stops this component's timers that call `method` (all of them when empty).
    void cancelInvoke(std::string_view method = {});
    bool isInvoking(std::string_view method = {}) const;
    /// Starts a timed routine owned by this component (see Routine.h).
    void startRoutine(Routine routine);

    /// "MainLine on /Line": for log lines.
    std::string describe() const;

protected:
    // Engine components override these to keep their service (physics, audio,
    // renderer) in step with the scene. They are not hooks of the game.
    virtual void attached() {}
    virtual void detached() {}
    /// activeAndEnabled() changed.
    virtual void activationChanged(bool /*now*/) {}
    /// The object's world transform changed (called once per change).
    virtual void transformChanged() {}

private:
    friend class Scene;
    friend class SceneObject;
    friend class World;
    friend struct ObjectNode;
    SceneObject object_;
    Handle handle_{};
    bool enabled_ = true;
    bool begun_ = false;
    bool lastActive_ = false;
    bool watchesTransform_ = false;
    bool followsSpin_ = true;
    uint64_t order_ = 0;  // when it came into the scene
protected:
    /// Engine components that need transformChanged() call this in their constructor.
    /// followsSpin false: a spin of its own object (SceneObject::spin) changes nothing
    /// it keeps, and it is not told of one.
    void watchTransform(bool followsSpin = true) {
        watchesTransform_ = true;
        followsSpin_ = followsSpin;
    }
};

Component* resolveComponent(Handle h);
std::string missingComponentText(const ComponentType& type);

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* c) : h_(c ? static_cast<const Component*>(c)->handle() : Handle{}) {}
    Ref(T& c) : h_(static_cast<const Component&>(c).handle()) {}
    template <class U>
        requires std::is_base_of_v<T, U>
    Ref(const Ref<U>& o) : h_(o.handle()) {}
    static Ref fromHandle(Handle h) {
        Ref r;
        r.h_ = h;
        return r;
    }

    /// The component, or nullptr when it is gone.
    T* get() const { return static_cast<T*>(resolveComponent(h_)); }
    bool alive() const { return get() != nullptr; }
    explicit operator bool() const { return alive(); }
    T& operator*() const { return require(); }
    T* operator->() const { return &require(); }
    T& require() const {
        T* c = get();
        if (!c) throw MissingReference(missingComponentText(componentTypeOf<T>()));
        return *c;
    }
    /// The component's object (throws when the component is gone).
    SceneObject object() const { return require().object(); }
    Handle handle() const { return h_; }
    bool operator==(const Ref& o) const { return h_ == o.h_; }
    bool operator==(const T* c) const { return get() == c; }

private:
    Handle h_{};
};

}  // namespace tap
