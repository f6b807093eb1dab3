#pragma once
// The CPU half of drawing a scene: every enabled MeshRenderer on an active object is
// culled against the camera's frustum (and the shadow map's box) and sorted into
// batches of objects that share a mesh and a material. Each batch becomes one
// instanced draw call. Transparent objects (alpha below 1) are kept apart, back to
// front, so that they blend over what is behind them.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/render/gl/View.h"

namespace tap {

class Scene;
class Mesh;
class Material;

/// One object's world matrix, three rows of a 3 x 4 matrix (the last row is 0 0 0 1).
struct Instance {
    float rows[12];
};

struct Batch {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;  // null for shadow casters
    bool receiveShadows = true;
    std::vector<Instance> instances;
};

struct TransparentItem {
    const Mesh* mesh;
    const Material* material;
    bool receiveShadows;
    float distance;  // from the camera, for the order
    Instance instance;
};

class DrawList {
public:
    /// Gathers the scene. `shadow` is the shadow map's view (null: no shadow casters).
    void build(const Scene& scene, const View& camera, const View* shadow);

    const std::vector<Batch>& opaque() const { return opaque_; }
    /// Farthest first.
    const std::vector<TransparentItem>& transparent() const { return transparent_; }
    /// Casters by mesh only: depth does not depend on the material.
    const std::vector<Batch>& casters() const { return casters_; }
    /// Renderers seen, and those left out by the camera's frustum.
    size_t considered() const { return considered_; }
    size_t culled() const { return culled_; }

private:
    struct Bounds {
        glm::vec3 center;
        float radius;
    };
    const Bounds& boundsOf(const Mesh& mesh);
    struct Key {
        const void* mesh;
        const void* material;
        bool receive;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    using Index = std::unordered_map<Key, size_t, KeyHash>;
    static Batch& batchFor(std::vector<Batch>& list, Index& index, const Mesh* mesh, const Material* material,
                           bool receive);
    static void dropEmpty(std::vector<Batch>& list, Index& index);

    std::vector<Batch> opaque_, casters_;
    std::vector<TransparentItem> transparent_;
    Index opaqueIndex_, casterIndex_;
    std::unordered_map<const Mesh*, Bounds> bounds_;
    size_t considered_ = 0, culled_ = 0;
};

}  // namespace tap
