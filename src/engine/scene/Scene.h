#pragma once
// A scene: its objects, its templates, and the indexes that keep lookups cheap.
// Objects and behaviours are kept in the order in which they came into the scene;
// that order is the order of every hook call in a frame.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/reflect/ComponentType.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ObjectNode.h"
#include "engine/scene/SceneHost.h"
#include "engine/scene/SceneObject.h"

namespace tap {

class World;

class Scene {
public:
    /// A world passes itself as the host: `std::make_unique<Scene>(world, "Next")`.
    Scene(SceneHost& host, std::string name = "Untitled", int buildIndex = -1);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    World& world() const { return *world_; }
    SceneHost& host() const { return *host_; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    /// Its number in the project's scene list, or -1.
    int buildIndex() const { return buildIndex_; }
    void setBuildIndex(int i) { buildIndex_ = i; }

    /// A new, active object at the origin.
    SceneObject create(std::string name, SceneObject parent = {});
    /// A template: kept out of the live scene (no hooks, no lookups), cloned at run time.
    SceneObject createTemplate(std::string name, SceneObject parent = {});
    /// A deep copy of `original` (children, components, field values) placed at a world
    /// position and rotation. References that pointed inside the original point inside
    /// the copy. Cloning an empty handle throws MissingReference.
    SceneObject clone(SceneObject original, Vec3 position, Quat rotation, SceneObject parent = {});
    SceneObject clone(SceneObject original);
    /// Adds an already constructed component (scene files, clones). A component that
    /// holds a reserved handle keeps it.
    Component& attach(SceneObject object, std::unique_ptr<Component> component);
    /// Gives a component that is not attached yet its handle, so that references to
    /// it can be written before it joins the scene (scene files). A component that is
    /// dropped instead of attached must give its handle back with releaseHandle.
    void reserveHandle(Component& component);
    void releaseHandle(Component& component);

    /// The first component of type T (or derived) on an active object, in scene order.
    template <class T>
    Ref<T> findFirst() const {
        return Ref<T>(static_cast<T*>(findFirst(componentTypeOf<T>())));
    }
    template <class T>
    std::vector<Ref<T>> findAll() const {
        std::vector<Ref<T>> out;
        for (Component* c : findAll(componentTypeOf<T>())) out.emplace_back(static_cast<T*>(c));
        return out;
    }
    Component* findFirst(const ComponentType& type) const;
    std::vector<Component*> findAll(const ComponentType& type) const;
    /// Active objects with the tag, in scene order.
    SceneObject findWithTag(std::string_view tag) const;
    std::vector<SceneObject> findAllWithTag(std::string_view tag) const;
    /// An object by name ("Canvas/Over") among live objects, or empty.
    SceneObject find(std::string_view path) const;
    /// Root objects in scene order (templates excluded unless asked).
    std::vector<SceneObject> roots(bool templates = false) const;
    /// Every live object, in scene order.
    std::vector<SceneObject> objects(bool templates = false) const;
    size_t objectCount() const { return liveObjects_; }

    /// Scene-wide data of a service or a file (render settings, the scene's assets):
    /// one value of each type, made on first use, gone with the scene.
    template <class T>
    T& data() {
        auto& p = data_[std::type_index(typeid(T))];
        if (!p) p = std::make_shared<T>();
        return *static_cast<T*>(p.get());
    }
    template <class T>
    const T* findData() const {
        auto it = data_.find(std::type_index(typeid(T)));
        return it == data_.end() ? nullptr : static_cast<const T*>(it->second.get());
    }

    /// Behaviours in scene order; entries of destroyed ones are null.
    const std::vector<Behaviour*>& behaviours() const { return behaviours_; }
    /// Those whose type has its own onFrame (onLateFrame), in scene order; entries of
    /// destroyed ones are null. A frame walks only these.
    const std::vector<Behaviour*>& frameBehaviours() const { return frameBehaviours_; }
    const std::vector<Behaviour*>& lateFrameBehaviours() const { return lateFrameBehaviours_; }
    /// Takes the first behaviour after scene order `after` that is on (enabled, on an
    /// active object) and has not begun, and sets `after` to its order; null when there
    /// is none. Behaviours join this list when they come on, so the begin step of a
    /// frame costs only what came on since the last.
    Behaviour* takeUnbegun(uint64_t& after);

    // --- engine internals
    /// Takes one component off its object at once (the editor's "Remove"): it is
    /// switched off, leaves every lookup and its handle reads empty; its memory goes at
    /// the end of the frame.
    void removeComponent(Component& component);
    void destroyNow(SceneObject object);
    void requestDestroy(SceneObject object);
    /// Runs end-of-frame destruction and frees what was destroyed during the frame.
    void endOfFrame();
    /// Destroys every object (scene unload).
    void clear();
    void componentActivationChanged(Component& c);

private:
    friend class SceneObject;
    friend struct ObjectNode;
    ObjectNode& newNode(std::string name, SceneObject parent, bool isTemplate);
    void destroyTree(ObjectNode& node);
    /// One object whose children are gone already; `leaveParent`: take it out of its
    /// parent's list (the parent stays).
    void destroyOne(ObjectNode& node, bool leaveParent);
    /// What destroying does to one component (its object's list is the caller's).
    void takeOut(Component& c, bool isTemplate);
    void index(Component& c);
    void unindex(Component& c);
    void compact();

    SceneHost* host_;
    World* world_;
    std::string name_;
    int buildIndex_;
    std::vector<std::unique_ptr<ObjectNode>> nodes_;  // scene order; null once destroyed
    size_t liveObjects_ = 0;
    std::vector<Behaviour*> behaviours_;
    std::vector<Behaviour*> frameBehaviours_, lateFrameBehaviours_;
    std::map<uint64_t, Behaviour*> unbegun_;  // by scene order
    std::unordered_map<const ComponentType*, std::vector<Component*>> byType_;
    std::vector<SceneObject> pendingDestroy_;
    std::vector<std::unique_ptr<ObjectNode>> graveyard_;
    std::vector<std::unique_ptr<Component>> componentGraveyard_;
    size_t tombstones_ = 0;
    bool clearing_ = false;
    uint64_t nextOrder_ = 1;
    std::unordered_map<std::type_index, std::shared_ptr<void>> data_;
};

}  // namespace tap

#include "engine/scene/SceneObjectT.h"
