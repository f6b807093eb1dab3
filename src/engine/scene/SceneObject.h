#pragma once
// SceneObject: a handle to an object of a scene. It names the object by slot and
// generation, so a handle to a destroyed object reads as empty and never dangles.
// Every use of an empty handle throws MissingReference (see MissingReference.h),
// except the queries alive(), operator bool and ==.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Rotation.h"
#include "engine/math/Vec.h"
#include "engine/scene/Handle.h"

namespace tap {

class Component;
class ComponentType;
class Scene;
class World;
struct ObjectNode;
template <class T>
class Ref;

enum class Space { Self, World };

/// Layers: colliders on kIgnoreRaycastLayer are not seen by ray casts.
inline constexpr int kDefaultLayer = 0;
inline constexpr int kIgnoreRaycastLayer = 2;

class SceneObject {
public:
    SceneObject() = default;
    explicit SceneObject(Handle h) : h_(h) {}

    bool alive() const;
    explicit operator bool() const { return alive(); }
    bool operator==(const SceneObject& o) const { return h_ == o.h_; }
    Handle handle() const { return h_; }

    // --- identity
    const std::string& name() const;
    void setName(std::string name) const;
    const std::string& tag() const;
    void setTag(std::string tag) const;
    bool compareTag(std::string_view tag) const { return this->tag() == tag; }
    int layer() const;
    void setLayer(int layer) const;
    /// "/Track/Block 3": the names from the root down, for log lines.
    std::string path() const;
    /// True for objects that are templates (not part of the live scene).
    bool isTemplate() const;

    // --- active flags
    bool activeSelf() const;
    /// Active itself and every parent active.
    bool activeInScene() const;
    void setActive(bool active) const;

    // --- transform (world unless named local)
    Vec3 position() const;
    void setPosition(Vec3 p) const;
    Vec3 localPosition() const;
    void setLocalPosition(Vec3 p) const;
    Quat rotation() const;
    void setRotation(Quat q) const;
    Quat localRotation() const;
    void setLocalRotation(Quat q) const;
    /// Euler angles in degrees (about z, then x, then y), each read back in [0, 360).
    Vec3 eulerAngles() const;
    void setEulerAngles(Vec3 degrees) const;
    Vec3 localEulerAngles() const;
    void setLocalEulerAngles(Vec3 degrees) const;
    Vec3 localScale() const;
    void setLocalScale(Vec3 s) const;
    /// Product of the local scales up the parent chain (rotation of parents ignored).
    Vec3 worldScale() const;
    Vec3 forward() const;
    Vec3 right() const;
    Vec3 up() const;
    /// Moves by `offset`; in Space::Self the world rotation is applied to it (scale ignored).
    void translate(Vec3 offset, Space space = Space::Self) const;
    /// Turns by Euler angles; in Space::Self about its own axes.
    void rotate(Vec3 degrees, Space space = Space::Self) const;
    /// A spin's turn: about its own axes by `step`, as rotate() in Space::Self. What is
    /// drawn of it and everything under it turn with it; its own colliders keep the
    /// rotation it had before its spin began (placedRotation()), so what touches them
    /// does not depend on how many turns it has had.
    void spin(Quat step) const;
    /// Its world rotation less the turns of its spin: rotation() for an object that
    /// has not been spun since its rotation was last set.
    Quat placedRotation() const;
    /// World position of a point given in this object's own axes and scale.
    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;

    // --- hierarchy
    SceneObject parent() const;
    /// keepWorld true keeps the world placement; false keeps the local values.
    void setParent(SceneObject parent, bool keepWorld = true) const;
    const std::vector<SceneObject>& children() const;
    int childCount() const;
    SceneObject child(int index) const;
    /// A child (or deeper: "A/B") by name, or empty.
    SceneObject findChild(std::string_view path) const;

    // --- components
    /// The first component of type T (or derived from T); an empty Ref when none.
    template <class T>
    Ref<T> get() const;
    template <class T>
    std::vector<Ref<T>> getAll() const;
    template <class T>
    bool has() const { return firstOfType(typeOf<T>()) != nullptr; }
    /// Adds a component of type T, default-constructed, and returns it.
    template <class T>
    T& add() const;
    Component& addComponent(const ComponentType& type) const;
    Component* firstOfType(const ComponentType& type) const;
    std::vector<Component*> components() const;

    Scene& scene() const;
    World& world() const;

    // --- lifetime
    /// Destroyed at the end of this frame (with its children).
    void destroy() const;
    /// Destroyed after `seconds` of game time (0: at the end of this frame).
    void destroyAfter(float seconds) const;
    /// Destroyed at once: handles read empty immediately.
    void destroyNow() const;

    ObjectNode& node() const;  // throws MissingReference when empty
    ObjectNode* tryNode() const;

private:
    /// Sets the world rotation from a unit quaternion.
    void assignRotation(Quat unit) const;
    template <class T>
    static const ComponentType& typeOf();
    Handle h_{};
};

}  // namespace tap
