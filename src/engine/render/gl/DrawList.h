#pragma once
// The CPU half of drawing a scene: every enabled MeshRenderer on an active object is
// sorted into batches of objects that share a mesh, a material and their shadow
// flags; each batch becomes a few instanced draw calls. Transparent objects (alpha
// below 1) are kept apart, back to front, so that they blend over what is behind them.
//
// The instances of every object are kept from frame to frame in one packed array
// (packed()), ordered by batch and, inside a batch, by spatial chunk. A frame only
// rebuilds what changed: the scene's RendererSet tells which renderers joined, left
// or moved, and the renderers' mesh, material and shadow flags are compared with the
// last frame's. Culling works on chunks: a chunk wholly inside the view is drawn
// straight from the packed array (neighbouring chunks of a batch make one range),
// a chunk cut by the view's edge has its objects tested one by one and the seen ones
// copied to the frame's stream() array. The renderer uploads only the changed part
// of the packed array (dirtyRange()).

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/render/gl/View.h"

namespace tap {

class Scene;
class Mesh;
class Material;
class MeshRenderer;

/// One object's world matrix, three rows of a 3 x 4 matrix (the last row is 0 0 0 1).
struct Instance {
    float rows[12];
};

/// Instances first .. first + count - 1 of the packed array or of the stream array.
struct InstanceRange {
    bool stream = false;
    uint32_t first = 0, count = 0;
};

struct Batch {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;  // null for shadow casters
    bool receiveShadows = true;
    std::vector<InstanceRange> ranges;  // one draw call each
    size_t count() const;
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
    /// Side of the cubic chunks that culling works on, in world units.
    static constexpr float kChunkSize = 16;
    /// A batch is drawn with at most this many ranges of the packed array (culled
    /// chunks between two ranges are drawn through when there would be more).
    static constexpr size_t kMaxRanges = 4;

    /// Gathers the scene. `shadow` is the shadow map's view (null: no shadow casters).
    void build(Scene& scene, const View& camera, const View* shadow);

    /// Seen batches that have something to draw.
    const std::vector<Batch>& opaque() const { return opaque_; }
    /// Farthest first.
    const std::vector<TransparentItem>& transparent() const { return transparent_; }
    /// Shadow casters by mesh: depth does not depend on the material.
    const std::vector<Batch>& casters() const { return casters_; }
    /// Renderers seen, and those left out by the camera's frustum.
    size_t considered() const { return considered_; }
    size_t culled() const { return culled_; }

    /// Every cached instance, kept from frame to frame.
    const std::vector<Instance>& packed() const { return packed_; }
    /// The instances of this frame's cut chunks.
    const std::vector<Instance>& stream() const { return stream_; }
    /// The part of packed() written since markUploaded() (first == last: none).
    struct Span {
        size_t first = 0, last = 0;
    };
    Span dirtyRange() const { return dirty_; }
    void markUploaded() { dirty_ = {}; }
    /// The instances a batch draws, in its order (tests and tools).
    std::vector<Instance> instancesOf(const Batch& b) const;

    /// What the last build() had to redo: renderers brought up to date, and whether
    /// the packed array was laid out anew.
    size_t updatedLastBuild() const { return updated_; }
    bool relaidLastBuild() const { return relaid_; }

private:
    struct Bounds {
        glm::vec3 center;
        float radius;
    };
    const Bounds& boundsOf(const Mesh& mesh);

    struct Key {
        const Mesh* mesh;
        const Material* material;
        bool receive, cast;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    struct Sphere {
        glm::vec3 center;
        float radius;
    };
    /// The objects of one batch inside one chunk.
    struct Group {
        uint32_t key = 0, chunk = 0;
        uint32_t offset = 0;  // in packed_
        std::vector<Instance> instances;
        std::vector<Sphere> spheres;
        std::vector<uint32_t> slots;  // RendererSet slots, alongside
    };
    struct Chunk {
        int x = 0, y = 0, z = 0;
        uint64_t order = 0;  // Morton order of the cell, so that near chunks lie near in packed_
        glm::vec3 min{0}, max{0};
        bool boundsDirty = true;
        size_t members = 0;
        std::vector<uint32_t> groups;
    };
    struct KeyEntry {
        Key key;
        std::vector<uint32_t> groups;  // in chunk order once laid out
    };
    /// What this list holds for one RendererSet slot.
    struct Slot {
        uint32_t group = kNone, at = 0;
        const void* mesh = nullptr;
        const void* material = nullptr;
        bool cast = false, receive = false, drawable = false;
    };
    static constexpr uint32_t kNone = 0xffffffffu;

    void reset();
    void update(uint32_t slot, const MeshRenderer* r);
    void removeFrom(Slot& s);
    uint32_t groupFor(const Key& key, glm::vec3 center);
    void layOut();
    void refreshBounds(Chunk& c);
    void gather(const View& view, bool shadowPass);

    uint64_t setId_ = 0, seen_ = 0;
    std::vector<Slot> slots_;
    std::vector<Group> groups_;
    std::vector<uint32_t> freeGroups_;
    std::unordered_map<uint64_t, uint32_t> groupIndex_;  // (key, chunk) to group
    std::vector<Chunk> chunks_;
    std::unordered_map<uint64_t, uint32_t> chunkIndex_;
    std::vector<KeyEntry> keys_;
    std::unordered_map<Key, uint32_t, KeyHash> keyIndex_;
    bool layoutDirty_ = true;

    std::vector<Instance> packed_, stream_;
    Span dirty_;
    std::vector<Batch> opaque_, casters_;
    std::vector<TransparentItem> transparent_;
    std::vector<uint8_t> cellState_;  // per chunk: 0 out, 1 cut, 2 inside
    std::unordered_map<const Mesh*, Bounds> bounds_;
    size_t considered_ = 0, culled_ = 0, updated_ = 0;
    bool relaid_ = false;
};

}  // namespace tap
