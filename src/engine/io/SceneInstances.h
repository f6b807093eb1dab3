#pragma once
// The scene files a scene placed as instances, kept with the scene so that writing it
// back writes each instance as the file it came from and what differs from that file as
// overrides (docs/scene-format.md, "Instances").
//
// Every object, component and asset read from an instance's file remembers that
// instance and its id in that file; each instance keeps the state of everything inside
// it as its file (with its own overrides) gave it, before the placing file's overrides.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/Rotation.h"
#include "engine/math/Vec.h"
#include "engine/scene/Handle.h"
#include "engine/scene/SceneObject.h"

namespace tap {

struct Asset;
class Component;
class ComponentType;

struct SceneInstances {
    /// What was inside an instance: the innermost instance whose file listed it, and its
    /// id in that file (empty when the file gave it none).
    struct Member {
        int instance = -1;
        std::string id;
    };
    struct ComponentState {
        Handle handle;
        bool enabled = true;
        /// A detached copy holding the field values.
        std::shared_ptr<Component> values;
    };
    struct ObjectState {
        SceneObject object;
        std::string name, tag;
        bool active = true;
        int layer = 0;
        Vec3 position, scale{1, 1, 1};
        Quat rotation;
        SceneObject parent;
        std::vector<ComponentState> components;
    };
    struct Instance {
        SceneObject root;
        /// The scene file, as the placing file named it (relative to the project folder).
        std::string file;
        /// The instance whose file placed this one, or -1 for the scene's own file.
        int parent = -1;
        /// Every object inside, nested instances' included, in scene order.
        std::vector<ObjectState> state;
    };

    std::vector<Instance> list;
    std::unordered_map<uint64_t, Member> objects, components;  // by SceneIds::key
    std::unordered_map<const Asset*, Member> assets;
};

}  // namespace tap
