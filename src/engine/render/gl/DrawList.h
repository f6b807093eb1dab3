#pragma once
// The CPU half of drawing a scene: every enabled MeshRenderer on an active object is
// sorted into batches of objects that share a mesh, a material and their shadow
// flags; each batch becomes a few instanced draw calls. Transparent objects (alpha
// below 1) are kept apart, back to front, so that they blend over what is behind them.
//
// The instances of every object are kept from frame to frame in one packed array
// (packed()): each batch has a region of it, and inside the region the objects of one
// spatial chunk lie side by side (in chunk order when laid out). A frame only redoes
// what changed: the scene's RendererSet tells which renderers joined, left or moved,
// and the renderers' mesh, material and shadow flags are compared with the last
// frame's for those in chunks a view may see (the others are compared when their
// chunk comes into view). Culling works on chunks: a chunk wholly inside the view is
// drawn straight from the packed array (neighbouring chunks of a batch make one
// range), a chunk cut by the view's edge has its objects tested one by one and the
// seen ones copied to the frame's stream() array.
//
// Objects that come, go or change chunk do not lay the array out anew: a chunk's
// objects grow in place at the end of their batch's region, or move to its end with
// room to grow; a region that is full moves to the end of the array with twice the
// room. Slots that hold nothing are zero matrices, which draw nothing, so a range may
// run over them. The array is laid out anew only when more than half of it is such
// holes. The renderer uploads only the changed spans of it (dirtySpans()).

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/render/gl/View.h"

namespace tap {

class Scene;
class Mesh;
class Material;
class MeshRenderer;
class RendererSet;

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
    /// The changed part of the packed array is kept as at most this many spans (the
    /// smallest gaps between changes are uploaded through when there would be more).
    static constexpr size_t kMaxSpans = 16;

    /// Gathers the scene. `shadow` is the shadow map's view (null: no shadow casters).
    void build(Scene& scene, const View& camera, const View* shadow);
    /// Gathers the scene with the casters of each shadow view (a light's map or one
    /// face of a point light's cube).
    void build(Scene& scene, const View& camera, const std::vector<View>& shadows);

    /// Seen batches that have something to draw.
    const std::vector<Batch>& opaque() const { return opaque_; }
    /// Farthest first.
    const std::vector<TransparentItem>& transparent() const { return transparent_; }
    /// Shadow casters by mesh (depth does not depend on the material), of the first
    /// shadow view and of view `i`; shadowViews() of them.
    const std::vector<Batch>& casters() const { return casters(0); }
    const std::vector<Batch>& casters(size_t i) const { return i < shadowCount_ ? casters_[i] : none_; }
    size_t shadowViews() const { return shadowCount_; }
    /// Renderers seen, and those left out by the camera's frustum.
    size_t considered() const { return considered_; }
    size_t culled() const { return culled_; }

    /// Every cached instance, kept from frame to frame.
    const std::vector<Instance>& packed() const { return packed_; }
    /// The instances of this frame's cut chunks.
    const std::vector<Instance>& stream() const { return stream_; }
    /// Instances first .. last - 1 of packed().
    struct Span {
        size_t first = 0, last = 0;
        size_t size() const { return last - first; }
    };
    /// The parts of packed() written since markUploaded(), in order, apart, at most
    /// kMaxSpans of them.
    const std::vector<Span>& dirtySpans() const { return dirty_; }
    /// How many instances the dirty spans hold.
    size_t dirtyCount() const;
    void markUploaded() { dirty_.clear(); }
    /// The instances a batch draws, in its order, the empty slots it runs over left out
    /// (tests and tools).
    std::vector<Instance> instancesOf(const Batch& b) const;
    /// Slots of packed() that hold nothing, and how often a batch's region moved to
    /// the end of it (tests and benchmarks).
    size_t holes() const { return packed_.size() - live_; }
    /// Chunks and blocks of chunks held, and the chunks the camera's view may see.
    size_t chunkCount() const { return chunks_.size(); }
    size_t blockCount() const { return blocks_.size(); }
    size_t seenChunks() const { return cameraSeen_.chunks.size(); }
    size_t regionMoves() const { return moved_; }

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
        uint32_t offset = 0, cap = 0;  // its slots in packed_ (0 slots: not placed yet)
        uint32_t pos = 0;              // its place in its key's list of groups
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
        uint32_t block = 0;  // the block of chunks it lies in
        std::vector<uint32_t> groups;
    };
    /// A block of kBlockChunks^3 chunks: culled first, so that a view costs what it
    /// sees and the blocks, not every chunk of a long level.
    static constexpr int kBlockChunks = 8;
    struct Block {
        glm::vec3 min{0}, max{0};
        bool boundsDirty = true;
        std::vector<uint32_t> chunks;
    };
    /// What one view sees of the chunks: a state for those it may see (the others are
    /// out), and their list.
    struct Seen {
        std::vector<uint8_t> state;
        std::vector<uint64_t> mark;
        uint64_t pass = 0;
        std::vector<uint32_t> chunks;
        uint8_t of(uint32_t chunk) const { return chunk < mark.size() && mark[chunk] == pass ? state[chunk] : 0; }
    };
    struct KeyEntry {
        Key key;
        std::vector<uint32_t> groups;  // in packed_ order (in chunk order once laid out)
        uint32_t start = 0, cap = 0, used = 0;  // its region of packed_, and the part its groups take
    };
    /// What this list holds for one RendererSet slot.
    struct Slot {
        uint32_t group = kNone, at = 0;
        const void* mesh = nullptr;
        const void* material = nullptr;
        bool cast = false, receive = false, drawable = false;
        bool waiting = false;  // in the set but not drawable: in waiting_
        uint64_t updated = 0;  // the build that last brought it up to date
    };
    static constexpr uint32_t kNone = 0xffffffffu;

    void reset();
    void update(uint32_t slot, const MeshRenderer* r);
    bool fieldsChanged(const Slot& s, const MeshRenderer& r) const;
    void removeFrom(Slot& s);
    uint32_t groupFor(const Key& key, glm::vec3 center);
    void layOut();
    void refreshBounds(Chunk& c);
    void touchBounds(uint32_t chunk);
    void classify(const View& view, Seen& seen);
    void checkSeenFields(const RendererSet& set);
    void gather(const View& view, std::vector<Batch>* casters, const Seen& seen);
    void renumber(KeyEntry& k);
    // Keeping the packed array in place.
    void write(size_t at, const Instance& inst);
    void markDirty(size_t first, size_t last);
    void tidyDirty();
    void makeRoom(Group& g, uint32_t need);
    void moveRegion(KeyEntry& k, uint32_t extra);

    uint64_t setId_ = 0, seen_ = 0;
    std::vector<Slot> slots_;
    std::vector<Group> groups_;
    std::vector<uint32_t> freeGroups_;
    std::unordered_map<uint64_t, uint32_t> groupIndex_;  // (key, chunk) to group
    std::vector<Chunk> chunks_;
    std::unordered_map<uint64_t, uint32_t> chunkIndex_;
    std::vector<Block> blocks_;
    std::vector<uint32_t> boundsToRefresh_;  // chunks whose bounds changed
    std::unordered_map<uint64_t, uint32_t> blockIndex_;
    std::vector<KeyEntry> keys_;
    std::unordered_map<Key, uint32_t, KeyHash> keyIndex_;
    bool layoutDirty_ = true;

    std::vector<Instance> packed_, stream_;
    std::vector<Span> dirty_;
    size_t live_ = 0, moved_ = 0;
    std::vector<Batch> opaque_, none_;
    std::vector<std::vector<Batch>> casters_;  // by shadow view
    size_t shadowCount_ = 0;
    std::vector<TransparentItem> transparent_;
    Seen cameraSeen_;
    std::vector<Seen> shadowSeen_;  // by shadow view
    std::vector<std::vector<uint32_t>> seenByKey_;  // scratch of gather: positions of seen groups
    std::vector<uint32_t> waiting_;  // slots whose renderer has nothing to draw yet
    uint64_t builds_ = 0;
    std::unordered_map<const Mesh*, Bounds> bounds_;
    size_t considered_ = 0, culled_ = 0, updated_ = 0;
    bool relaid_ = false;
};

}  // namespace tap
