/*
 * Caches the instances of a scene's renderers and turns them into batches for the camera and the
 * shadow views. Each drawable renderer belongs to a group, one for each pair of key (mesh,
 * material, shadow flags) and chunk of space in use, and a key's groups lie together in one region
 * of packed_. build() applies the renderers' changes, lays out or patches packed_, refreshes
 * bounds, sorts chunks by visibility, rechecks the fields of visible renderers and then gathers
 * ranges. That order matters, because gather() trusts the offsets, places and bounds the earlier
 * steps settle. Changed slots of packed_ are noted as spans in dirty_.
 */
#include "engine/render/gl/DrawList.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RendererSet.h"
#include "engine/scene/ObjectNode.h"
#include "engine/scene/Scene.h"

namespace tap {

namespace {

// One object for the whole run, so all renderers without a material share its address and
// therefore one key.
const Material& defaultMaterial() {
    static const Material white;
    return white;
}

Instance instanceOf(const glm::mat3& r, Vec3 s, Vec3 p) {
    // Columns of the model matrix are the rotated, scaled axes; stored by rows.
    glm::vec3 x = r[0] * s.x, y = r[1] * s.y, z = r[2] * s.z;
    // With no rotation, scale 2 and position (5, 6, 7) the rows are 2 0 0 5, 0 2 0 6 and 0 0 2 7.
    return {{x.x, y.x, z.x, p.x, x.y, y.y, z.y, p.y, x.z, y.z, z.z, p.z}};
}

// kOut is 0 so that it can be compared with what Seen::of() gives for a chunk no view has reached.
constexpr uint8_t kOut = 0, kCut = 1, kInside = 2;

/// Where a box lies against a frustum: wholly outside one plane, wholly inside all, or cut.
uint8_t classifyBox(const Frustum& f, glm::vec3 mn, glm::vec3 mx) {
    glm::vec3 c = (mn + mx) * 0.5f, e = (mx - mn) * 0.5f;
    uint8_t state = kInside;
    for (const auto& p : f.planes) {
        // d is the signed distance of the box's centre from the plane, r how far the box reaches
        // along the plane's normal. With r = 2, d = -3 is outside, d = 1 is cut and d = 2 is
        // inside. A box near a corner of the frustum may count as cut though it lies outside,
        // which costs work but loses nothing.
        float d = p.x * c.x + p.y * c.y + p.z * c.z + p.w;
        float r = std::fabs(p.x) * e.x + std::fabs(p.y) * e.y + std::fabs(p.z) * e.z;
        if (d < -r) return kOut;
        if (d < r) state = kCut;
    }
    return state;
}

/// Interleaves the bits of three cell coordinates (21 bits each, biased to be positive).
uint64_t morton(int x, int y, int z) {
    auto spread = [](int v) {
        // The bias maps -1048576 .. 1048575 to 0 .. 2097151. Each step below then halves the block
        // of bits that stays together, until two zero bits follow every bit: binary 11 becomes
        // 1001.
        uint64_t u = static_cast<uint64_t>(static_cast<uint32_t>(v + (1 << 20))) & 0x1fffff;
        u = (u | u << 32) & 0x1f00000000ffffull;
        u = (u | u << 16) & 0x1f0000ff0000ffull;
        u = (u | u << 8) & 0x100f00f00f00f00full;
        u = (u | u << 4) & 0x10c30c30c30c30c3ull;
        u = (u | u << 2) & 0x1249249249249249ull;
        return u;
    };
    // Cells close in space mostly get close numbers, so sorting groups by this value lets the
    // chunks of one view form long runs.
    return spread(x) | spread(y) << 1 | spread(z) << 2;
}

uint64_t cellKey(int x, int y, int z) {
    // Uses morton()'s bias and places the three 21-bit fields side by side. Keys are distinct
    // while every coordinate stays within -1048576 .. 1048575.
    auto b = [](int v) { return static_cast<uint64_t>(static_cast<uint32_t>(v + (1 << 20))) & 0x1fffff; };
    return b(x) | b(y) << 21 | b(z) << 42;
}

// Key index in the high half, chunk index in the low half: key 2 in chunk 5 gives 0x200000005.
// Both are positions in vectors, so a new layout that renumbers keys must rebuild groupIndex_.
uint64_t groupKey(uint32_t key, uint32_t chunk) { return static_cast<uint64_t>(key) << 32 | chunk; }

}  // namespace

// Counts slots, including emptied ones that a range runs through, so it can exceed the size of
// instancesOf().
size_t Batch::count() const {
    size_t n = 0;
    for (const auto& r : ranges) n += r.count;
    return n;
}

size_t DrawList::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<const void*>()(k.mesh);
    h ^= std::hash<const void*>()(k.material) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    // The two flags take separate low bits, so the four variants of one mesh and material hash
    // differently.
    return h ^ (static_cast<size_t>(k.receive) | static_cast<size_t>(k.cast) << 1);
}

const DrawList::Bounds& DrawList::boundsOf(const Mesh& mesh) {
    auto it = bounds_.find(&mesh);
    if (it != bounds_.end()) return it->second;
    Vec3 mn, mx;
    mesh.bounds(mn, mx);
    // A sphere around the box's centre, reaching its corners: a box from (0, 0, 0) to (2, 4, 4)
    // gives centre (1, 2, 2) and radius 3. It is computed once per mesh address and stays until
    // bounds_ is cleared.
    glm::vec3 c = (toGlm(mn) + toGlm(mx)) * 0.5f;
    return bounds_[&mesh] = {c, glm::length(toGlm(mx) - c)};
}

std::vector<Instance> DrawList::instancesOf(const Batch& b) const {
    std::vector<Instance> out;
    for (const auto& r : b.ranges) {
        // An all-zero matrix marks an empty slot and is skipped. On the GPU it collapses the mesh
        // to a point, which is why ranges may run across such slots.
        const auto& from = r.stream ? stream_ : packed_;
        for (size_t i = r.first; i < r.first + r.count; ++i)
            if (!std::all_of(std::begin(from[i].rows), std::end(from[i].rows), [](float v) { return v == 0; }))
                out.push_back(from[i]);
    }
    return out;
}

// After build() the spans no longer overlap, so this is the number of slots to upload, unchanged
// ones inside merged gaps included.
size_t DrawList::dirtyCount() const {
    size_t n = 0;
    for (const Span& d : dirty_) n += d.size();
    return n;
}

void DrawList::reset() {
    slots_.clear();
    groups_.clear();
    freeGroups_.clear();
    groupIndex_.clear();
    chunks_.clear();
    chunkIndex_.clear();
    blocks_.clear();
    blockIndex_.clear();
    boundsToRefresh_.clear();
    keys_.clear();
    keyIndex_.clear();
    packed_.clear();
    dirty_.clear();
    waiting_.clear();
    live_ = 0;
    bounds_.clear();
    // Until layOut() has run there are no regions to patch, so updates change the groups only.
    layoutDirty_ = true;
    // Zero makes the next build go over every entry instead of asking the set for its changes.
    seen_ = 0;
}

// Finds or makes the group for a key in the chunk that holds the centre. A new group has no room
// in packed_ yet (cap 0) and is not in its key's list until makeRoom() or layOut() puts it there.
uint32_t DrawList::groupFor(const Key& key, glm::vec3 center) {
    auto [kit, newKey] = keyIndex_.try_emplace(key, static_cast<uint32_t>(keys_.size()));
    if (newKey) keys_.push_back({key, {}});
    int cx = static_cast<int>(std::floor(center.x / kChunkSize));
    int cy = static_cast<int>(std::floor(center.y / kChunkSize));
    int cz = static_cast<int>(std::floor(center.z / kChunkSize));
    auto [cit, newChunk] = chunkIndex_.try_emplace(cellKey(cx, cy, cz), static_cast<uint32_t>(chunks_.size()));
    if (newChunk) {
        Chunk& c = chunks_.emplace_back();
        c.x = cx, c.y = cy, c.z = cz;
        c.order = morton(cx, cy, cz);
        // Division that rounds down for negative cells too: plain division would put cell -1 in
        // block 0, while this gives -((1 - 1) / n) - 1 = -1.
        auto down = [](int v) { return v >= 0 ? v / kBlockChunks : -((-v - 1) / kBlockChunks) - 1; };
        auto [bit, newBlock] =
            blockIndex_.try_emplace(cellKey(down(cx), down(cy), down(cz)), static_cast<uint32_t>(blocks_.size()));
        if (newBlock) blocks_.emplace_back();
        c.block = bit->second;
        blocks_[bit->second].chunks.push_back(cit->second);
        boundsToRefresh_.push_back(cit->second);
    }
    auto [git, newGroup] = groupIndex_.try_emplace(groupKey(kit->second, cit->second), 0);
    if (newGroup) {
        uint32_t g;
        // Takes an index left by an emptied group first, so groups_ does not grow as objects
        // wander between chunks.
        if (!freeGroups_.empty()) {
            g = freeGroups_.back();
            freeGroups_.pop_back();
        } else {
            g = static_cast<uint32_t>(groups_.size());
            groups_.emplace_back();
        }
        Group& gr = groups_[g];
        gr.key = kit->second;
        gr.chunk = cit->second;
        gr.offset = gr.cap = 0;
        chunks_[cit->second].groups.push_back(g);
        git->second = g;
    }
    return git->second;
}

// ------------------------------------------------------------------ the packed array in place

void DrawList::markDirty(size_t first, size_t last) {
    if (first >= last) return;
    // Compares with the latest span only, which is cheap and catches the usual runs: writing slots
    // 5, 6 and 7 in turn leaves the single span 5 .. 8.
    if (!dirty_.empty() && first <= dirty_.back().last && last >= dirty_.back().first) {
        dirty_.back().first = std::min(dirty_.back().first, first);
        dirty_.back().last = std::max(dirty_.back().last, last);
        return;
    }
    dirty_.push_back({first, last});
    // Tidying only at four times the limit spreads the cost of the sort over many writes.
    if (dirty_.size() > 4 * kMaxSpans) tidyDirty();
}

void DrawList::tidyDirty() {
    if (dirty_.size() < 2) return;
    std::sort(dirty_.begin(), dirty_.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    // Joins overlapping and touching spans in place, n being the last one kept: 0 .. 4, 3 .. 6 and
    // 10 .. 12 become 0 .. 6 and 10 .. 12.
    size_t n = 0;
    for (size_t i = 1; i < dirty_.size(); ++i) {
        if (dirty_[i].first <= dirty_[n].last) dirty_[n].last = std::max(dirty_[n].last, dirty_[i].last);
        else dirty_[++n] = dirty_[i];
    }
    dirty_.resize(n + 1);
    // Too many: upload through the smallest gaps.
    while (dirty_.size() > kMaxSpans) {
        size_t best = 0, bestGap = SIZE_MAX;
        for (size_t i = 0; i + 1 < dirty_.size(); ++i)
            if (size_t gap = dirty_[i + 1].first - dirty_[i].last; gap < bestGap) bestGap = gap, best = i;
        // The slots in the gap are uploaded unchanged, which is harmless since packed_ holds their
        // current values.
        dirty_[best].last = dirty_[best + 1].last;
        dirty_.erase(dirty_.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
}

void DrawList::write(size_t at, const Instance& inst) {
    packed_[at] = inst;
    markDirty(at, at + 1);
}

// A region that is full moves to the end of the array, its groups packed tight, with
// room for `extra` more and as much again. The old region is left as it is: no range
// of any batch reaches into it any more.
void DrawList::moveRegion(KeyEntry& k, uint32_t extra) {
    uint32_t live = 0;
    for (uint32_t gi : k.groups) live += static_cast<uint32_t>(groups_[gi].instances.size());
    // With 40 live objects and 8 extra the region gets max(64, 96) = 96 slots, 40 of them used.
    // That the space asked for fits afterwards is what makeRoom() relies on.
    const uint32_t cap = std::max<uint32_t>(64, 2 * (live + extra));
    const auto start = static_cast<uint32_t>(packed_.size());
    packed_.resize(packed_.size() + cap, Instance{});
    uint32_t at = start;
    for (uint32_t gi : k.groups) {
        Group& g = groups_[gi];
        std::copy(g.instances.begin(), g.instances.end(), packed_.begin() + at);
        g.offset = at;
        // No group keeps spare room here, so only the last one can grow in place after the move.
        g.cap = static_cast<uint32_t>(g.instances.size());
        at += g.cap;
    }
    k.start = start;
    k.cap = cap;
    k.used = at - start;
    markDirty(start, at);
    ++moved_;
}

// Room in the group's slots for `need` objects: in place at the end of its region, or
// at the end of the region with room to grow (its old slots emptied).
void DrawList::makeRoom(Group& g, uint32_t need) {
    if (need <= g.cap) return;
    KeyEntry& k = keys_[g.key];
    // Doubling keeps moves rare as a group fills: a full group of 4 that needs 5 gets 8 slots.
    const uint32_t want = std::max({need, g.cap * 2, 4u});
    auto growInPlace = [&] {
        // Only a group that ends where the used part of its region ends can grow, as any other
        // would run into its neighbour. A group with cap 0 has no place to grow from.
        if (g.cap == 0 || g.offset + g.cap != k.start + k.used || k.used - g.cap + want > k.cap) return false;
        k.used += want - g.cap;
        g.cap = want;
        return true;
    };
    if (growInPlace()) return;
    if (k.used + want > k.cap) {
        // packed_ is resized in here, but groups_ and keys_ are not, so g and k stay valid. The
        // move may also have made this group the last, hence the second try.
        moveRegion(k, want);
        if (need <= g.cap || growInPlace()) return;
    }
    // Say the region starts at 100 with 20 slots used, and a full group of 4 lies at 108. It moves
    // to 120 with 8 slots, its old 4 are zeroed and used becomes 28.
    const uint32_t to = k.start + k.used;
    const auto size = static_cast<uint32_t>(g.instances.size());
    // Recovers the group's index from its address, so g must be an element of groups_.
    const auto self = static_cast<uint32_t>(&g - groups_.data());
    std::copy(g.instances.begin(), g.instances.end(), packed_.begin() + to);
    markDirty(to, to + size);
    if (g.cap > 0) {
        std::fill(packed_.begin() + g.offset, packed_.begin() + g.offset + size, Instance{});
        markDirty(g.offset, g.offset + size);
        k.groups.erase(k.groups.begin() + g.pos);
        renumber(k);
    }
    g.offset = to;
    g.cap = want;
    k.used += want;
    // Appending to both the region and the list keeps k.groups ordered by offset, which gather()
    // needs to measure gaps between groups.
    g.pos = static_cast<uint32_t>(k.groups.size());
    k.groups.push_back(self);
}

// pos must mirror the order of k.groups at all times: gather() takes it as the group's place in
// that list.
void DrawList::renumber(KeyEntry& k) {
    for (uint32_t i = 0; i < k.groups.size(); ++i) groups_[k.groups[i]].pos = i;
}

// Takes the object out of its group by moving the last one into its place, so a group has no
// holes. Does nothing for a slot that is in no group.
void DrawList::removeFrom(Slot& s) {
    if (s.group == kNone) return;
    Group& g = groups_[s.group];
    uint32_t last = static_cast<uint32_t>(g.instances.size() - 1);
    if (s.at != last) {
        g.instances[s.at] = g.instances[last];
        g.spheres[s.at] = g.spheres[last];
        g.slots[s.at] = g.slots[last];
        // The moved object's slot must learn its new position, or its next update would overwrite
        // another object's instance. Removing position 1 of 4 moves position 3 into 1 and empties
        // slot 3.
        slots_[g.slots[s.at]].at = s.at;
        if (!layoutDirty_) write(g.offset + s.at, g.instances[s.at]);
    }
    if (!layoutDirty_) write(g.offset + last, Instance{});
    --live_;
    g.instances.pop_back();
    g.spheres.pop_back();
    g.slots.pop_back();
    Chunk& c = chunks_[g.chunk];
    --c.members;
    touchBounds(g.chunk);
    if (g.instances.empty()) {
        std::erase(c.groups, s.group);
        // A group that never got room is not in its key's list, and its pos means nothing.
        if (g.cap > 0) {
            KeyEntry& k = keys_[g.key];
            k.groups.erase(k.groups.begin() + g.pos);
            renumber(k);
        }
        groupIndex_.erase(groupKey(g.key, g.chunk));
        // kNone marks the entry as free, so layOut() passes over it until groupFor() hands it out
        // again.
        g.key = kNone;
        freeGroups_.push_back(s.group);
    }
    s.group = kNone;
}

// Compares the raw fields, among them a null material, which is why update() stores them as they
// are and puts the default material into the key only.
bool DrawList::fieldsChanged(const Slot& s, const MeshRenderer& r) const {
    return s.mesh != r.mesh.get() || s.material != r.sharedMaterial.get() || s.cast != r.castShadows ||
           s.receive != r.receiveShadows || s.drawable != (r.mesh && !r.mesh->indices.empty());
}

void DrawList::update(uint32_t index, const MeshRenderer* r) {
    ++updated_;
    Slot& s = slots_[index];
    // Stamped with the number of this build, so that build() does not update a renderer again when
    // the log lists it more than once.
    s.updated = builds_;
    if (!r) {
        removeFrom(s);
        s = {};
        return;
    }
    s.mesh = r->mesh.get();
    s.material = r->sharedMaterial.get();
    s.cast = r->castShadows;
    s.receive = r->receiveShadows;
    s.drawable = r->mesh && !r->mesh->indices.empty();
    if (!s.drawable) {
        removeFrom(s);
        // The flag keeps a slot from entering waiting_ twice while it goes on having nothing to
        // draw.
        if (!s.waiting) {
            s.waiting = true;
            waiting_.push_back(index);
        }
        return;
    }
    const ObjectNode& node = r->object().node();
    node.updateWorld();
    const Bounds& b = boundsOf(*r->mesh);
    Vec3 scale = node.worldScale;
    glm::mat3 rot = rotationMatrix(node.worldRotation);
    // The mesh's sphere carried into the world. The radius takes the largest scale by size, so it
    // still encloses an unevenly scaled or mirrored mesh: radius 3 at scale (1, -3, 2) becomes 9.
    Sphere sphere{toGlm(node.worldPosition) + rot * (b.center * toGlm(scale)),
                  b.radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)})};
    Instance inst = instanceOf(rot, scale, node.worldPosition);
    const Material* m = r->sharedMaterial ? r->sharedMaterial.get() : &defaultMaterial();

    // The chunk is chosen by the sphere's centre, so an object may reach beyond its cell.
    // refreshBounds() therefore builds a chunk's box from the spheres and not from the cell.
    uint32_t target = groupFor({r->mesh.get(), m, s.receive, s.cast}, sphere.center);
    if (target == s.group) {
        // Moved inside its chunk: the same place in the packed array.
        Group& g = groups_[target];
        g.instances[s.at] = inst;
        g.spheres[s.at] = sphere;
        touchBounds(g.chunk);
        if (!layoutDirty_) write(g.offset + s.at, inst);
        return;
    }
    // The object leaves its old group before makeRoom(), which counts only what the target holds.
    // Room must exist before the instance is added, since write() expects its slot in packed_.
    removeFrom(s);
    if (!layoutDirty_) makeRoom(groups_[target], static_cast<uint32_t>(groups_[target].instances.size() + 1));
    Group& g = groups_[target];
    s.group = target;
    s.at = static_cast<uint32_t>(g.instances.size());
    g.instances.push_back(inst);
    g.spheres.push_back(sphere);
    g.slots.push_back(index);
    if (!layoutDirty_) write(g.offset + s.at, inst);
    ++live_;
    ++chunks_[g.chunk].members;
    touchBounds(g.chunk);
}

void DrawList::layOut() {
    // Keys without objects go (their mesh or material may be gone); the rest are
    // ordered by mesh first, so that casters of one mesh lie side by side.
    std::vector<std::vector<uint32_t>> byKey(keys_.size());
    for (uint32_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].key != kNone) byKey[groups_[i].key].push_back(i);
    std::vector<uint32_t> order;
    for (uint32_t k = 0; k < keys_.size(); ++k)
        if (!byKey[k].empty()) order.push_back(k);
    // A mesh or material ranks by the first key that names it (keys keep the order they
    // came in, and each layout keeps the order of the last), never by where it lies in
    // memory: the same scene draws in the same order, so gives the same picture, in
    // every run.
    std::unordered_map<const void*, uint32_t> firstSeen;
    for (uint32_t k : order) {
        // Meshes and materials draw numbers from one counter; only their order matters. If keys
        // name A with m, B with m and A with n, then A, m, B and n get 0 to 3, and the keys of A
        // come out side by side.
        firstSeen.try_emplace(keys_[k].key.mesh, static_cast<uint32_t>(firstSeen.size()));
        firstSeen.try_emplace(keys_[k].key.material, static_cast<uint32_t>(firstSeen.size()));
    }
    auto rank = [&](const Key& k) {
        return std::make_tuple(firstSeen[k.mesh], firstSeen[k.material], k.receive, k.cast);
    };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return rank(keys_[a].key) < rank(keys_[b].key); });
    std::vector<KeyEntry> keys;
    keyIndex_.clear();
    groupIndex_.clear();
    packed_.clear();
    for (uint32_t k : order) {
        auto newIndex = static_cast<uint32_t>(keys.size());
        // The group list is moved out of byKey, which was filled from the old key numbers before
        // any g.key is rewritten below.
        keys.push_back({keys_[k].key, std::move(byKey[k])});
        KeyEntry& entry = keys.back();
        keyIndex_[entry.key] = newIndex;
        auto& groups = entry.groups;
        std::sort(groups.begin(), groups.end(),
                  [&](uint32_t a, uint32_t b) { return chunks_[groups_[a].chunk].order < chunks_[groups_[b].chunk].order; });
        entry.start = static_cast<uint32_t>(packed_.size());
        for (uint32_t place = 0; place < groups.size(); ++place) {
            const uint32_t gi = groups[place];
            Group& g = groups_[gi];
            g.pos = place;
            g.key = newIndex;
            g.offset = static_cast<uint32_t>(packed_.size());
            g.cap = static_cast<uint32_t>(g.instances.size());
            groupIndex_[groupKey(newIndex, g.chunk)] = gi;
            packed_.insert(packed_.end(), g.instances.begin(), g.instances.end());
        }
        // Room at the end of the region for objects to come.
        entry.used = static_cast<uint32_t>(packed_.size()) - entry.start;
        // A region of 200 used slots gets 50 spare ones, one of 8 gets 16. Groups get none of
        // their own, so the first to grow moves into this space.
        entry.cap = entry.used + std::max<uint32_t>(16, entry.used / 4);
        packed_.resize(entry.start + entry.cap, Instance{});
    }
    keys_ = std::move(keys);
    live_ = 0;
    for (const KeyEntry& k : keys_)
        for (uint32_t gi : k.groups) live_ += groups_[gi].instances.size();
    // Every offset may have changed, so the whole array counts as dirty and earlier spans no
    // longer matter.
    dirty_.assign(1, {0, packed_.size()});
    layoutDirty_ = false;
    relaid_ = true;
}

void DrawList::touchBounds(uint32_t chunk) {
    Chunk& c = chunks_[chunk];
    // A chunk already marked is not queued again, however many of its objects move in one build.
    if (c.boundsDirty) return;
    c.boundsDirty = true;
    boundsToRefresh_.push_back(chunk);
}

void DrawList::refreshBounds(Chunk& c) {
    glm::vec3 mn(INFINITY), mx(-INFINITY);
    for (uint32_t gi : c.groups)
        for (const Sphere& s : groups_[gi].spheres) {
            mn = glm::min(mn, s.center - glm::vec3(s.radius));
            mx = glm::max(mx, s.center + glm::vec3(s.radius));
        }
    c.min = mn;
    c.max = mx;
    c.boundsDirty = false;
    // The block's box is built from its chunks' boxes, so it is only marked here and recomputed in
    // classify(), once they are all fresh.
    blocks_[c.block].boundsDirty = true;
}

void DrawList::classify(const View& view, Seen& seen) {
    // Each pass stamps the chunks it reaches with its own number, so marks of earlier passes need
    // no clearing.
    ++seen.pass;
    seen.state.resize(chunks_.size());
    seen.mark.resize(chunks_.size(), 0);
    seen.chunks.clear();
    // The box around the view's eight corners: most blocks of a long level lie wholly
    // outside it, which six comparisons tell.
    const glm::mat4 inv = glm::inverse(view.viewProjection);
    glm::vec3 lo(INFINITY), hi(-INFINITY);
    for (int i = 0; i < 8; ++i) {
        glm::vec4 p = inv * glm::vec4(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1, 1);
        glm::vec3 q = glm::vec3(p) / p.w;
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
    }
    // An endless or degenerate projection can give corners that are not finite. The box test is
    // then left out and the planes decide alone.
    const bool boxed = std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(lo.z) && std::isfinite(hi.x) &&
                       std::isfinite(hi.y) && std::isfinite(hi.z);
    for (Block& b : blocks_) {
        if (b.boundsDirty) {
            b.min = glm::vec3(INFINITY);
            b.max = glm::vec3(-INFINITY);
            for (uint32_t ci : b.chunks)
                if (chunks_[ci].members) {
                    b.min = glm::min(b.min, chunks_[ci].min);
                    b.max = glm::max(b.max, chunks_[ci].max);
                }
            b.boundsDirty = false;
        }
        // A block without members keeps its inverted box, from infinity to minus infinity, and
        // fails this test.
        if (!(b.min.x <= b.max.x)) continue;  // empty
        if (boxed && (b.min.x > hi.x || b.max.x < lo.x || b.min.y > hi.y || b.max.y < lo.y || b.min.z > hi.z || b.max.z < lo.z))
            continue;
        const uint8_t whole = classifyBox(view.frustum, b.min, b.max);
        if (whole == kOut) continue;
        for (uint32_t ci : b.chunks) {
            const Chunk& c = chunks_[ci];
            if (!c.members) continue;
            // A block wholly inside spares its chunks the plane tests; only a cut block has them
            // tested one by one.
            const uint8_t st = whole == kInside ? kInside : classifyBox(view.frustum, c.min, c.max);
            if (st == kOut) continue;
            seen.state[ci] = st;
            seen.mark[ci] = seen.pass;
            seen.chunks.push_back(ci);
        }
    }
}

// Makes the batches of one view: with casters null for the camera, into opaque_ and transparent_,
// else for a shadow view into *casters. classify() must have filled `seen` for the same view.
void DrawList::gather(const View& view, std::vector<Batch>* casters, const Seen& seen) {
    const bool shadowPass = casters != nullptr;
    std::vector<Batch>& out = shadowPass ? *casters : opaque_;
    // The groups each key has in the chunks the view may see, by their place in the key's list.
    seenByKey_.resize(keys_.size());
    for (auto& v : seenByKey_) v.clear();
    size_t seenMembers = 0;
    for (uint32_t ci : seen.chunks) {
        seenMembers += chunks_[ci].members;
        for (uint32_t gi : chunks_[ci].groups) seenByKey_[groups_[gi].key].push_back(groups_[gi].pos);
    }
    if (!shadowPass) {
        // Only the camera's pass counts. Objects in chunks it does not see are culled at once
        // here, those in cut chunks one by one below.
        considered_ += live_;
        culled_ += live_ - seenMembers;
    }
    struct Run {
        uint32_t from, to;  // places from .. to - 1 in the key's list, drawn whole
    };
    std::vector<Run> runs;
    for (uint32_t ki = 0; ki < keys_.size(); ++ki) {
        const KeyEntry& k = keys_[ki];
        std::vector<uint32_t>& places = seenByKey_[ki];
        if (places.empty()) continue;
        bool transparent = k.key.material->alpha() < 0.999f;
        // Transparent objects cast no shadow (as in common engines' default transparent look).
        if (shadowPass && (transparent || !k.key.cast)) continue;
        // The chunks came in the order of their blocks, while joining runs needs the places in the
        // order of the packed array.
        std::sort(places.begin(), places.end());

        if (transparent) {
            for (uint32_t place : places) {
                const Group& g = groups_[k.groups[place]];
                const uint8_t state = seen.of(g.chunk);
                for (size_t i = 0; i < g.instances.size(); ++i) {
                    const Sphere& s = g.spheres[i];
                    if (state == kCut && !view.frustum.intersectsSphere(s.center, s.radius)) {
                        ++culled_;
                        continue;
                    }
                    // Kept object by object and not as ranges, because blending needs them sorted
                    // by distance across all keys.
                    transparent_.push_back(
                        {k.key.mesh, k.key.material, k.key.receive, glm::length(s.center - view.position), g.instances[i]});
                }
            }
            continue;
        }

        // Whole chunks first: neighbouring groups lie side by side in the packed array.
        runs.clear();
        for (uint32_t place : places) {
            if (seen.of(groups_[k.groups[place]].chunk) != kInside) continue;
            // Places 2, 3, 4 and 7 give the runs 2 .. 5 and 7 .. 8. Spare slots between joined
            // groups are all zero and draw nothing.
            if (!runs.empty() && runs.back().to == place) runs.back().to = place + 1;
            else runs.push_back({place, place + 1});
        }
        // Too many ranges: draw through the smallest gaps (what lies in them is off
        // screen, cut or empty, and drawing it is harmless).
        auto endOf = [&](uint32_t place) {
            const Group& g = groups_[k.groups[place]];
            return g.offset + static_cast<uint32_t>(g.instances.size());
        };
        while (runs.size() > kMaxRanges) {
            size_t best = 0, bestGap = SIZE_MAX;
            for (size_t r = 0; r + 1 < runs.size(); ++r) {
                // The gap runs from the last object of one run to the first slot of the next.
                // Offsets rise along the list, so the subtraction does not wrap.
                size_t gap = groups_[k.groups[runs[r + 1].from]].offset - endOf(runs[r].to - 1);
                if (gap < bestGap) bestGap = gap, best = r;
            }
            runs[best].to = runs[best + 1].to;
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        }
        Batch b;
        b.mesh = k.key.mesh;
        // Without material and receive flag, the batches of keys that differ only in those can be
        // joined below.
        b.material = shadowPass ? nullptr : k.key.material;
        b.receiveShadows = shadowPass ? false : k.key.receive;
        for (const Run& r : runs) {
            const uint32_t first = groups_[k.groups[r.from]].offset;
            b.ranges.push_back({false, first, endOf(r.to - 1) - first});
        }
        // Cut chunks not drawn through: object by object, into the frame's stream.
        auto streamFirst = static_cast<uint32_t>(stream_.size());
        size_t run = 0;
        for (uint32_t place : places) {
            while (run < runs.size() && runs[run].to <= place) ++run;
            // A range that was widened over a gap already holds this group; streaming its objects
            // too would draw them twice.
            if (run < runs.size() && runs[run].from <= place) continue;  // drawn with a range
            const Group& g = groups_[k.groups[place]];
            if (seen.of(g.chunk) != kCut) continue;
            for (size_t j = 0; j < g.instances.size(); ++j) {
                const Sphere& s = g.spheres[j];
                if (view.frustum.intersectsSphere(s.center, s.radius)) stream_.push_back(g.instances[j]);
                else if (!shadowPass) ++culled_;
            }
        }
        if (stream_.size() > streamFirst)
            b.ranges.push_back({true, streamFirst, static_cast<uint32_t>(stream_.size() - streamFirst)});
        if (b.ranges.empty()) continue;
        // Casters of one mesh from neighbouring keys share a batch, and touching ranges a call.
        if (shadowPass && !out.empty() && out.back().mesh == b.mesh) {
            // Streamed ranges of successive keys touch: first 0, count 5 followed by first 5,
            // count 3 becomes first 0, count 8.
            for (const InstanceRange& r : b.ranges) {
                InstanceRange* prev = nullptr;
                for (auto& q : out.back().ranges)
                    if (q.stream == r.stream && q.first + q.count == r.first) prev = &q;
                if (prev) prev->count += r.count;
                else out.back().ranges.push_back(r);
            }
        } else {
            out.push_back(std::move(b));
        }
    }
}

// Renderers in chunks that a view may see have their fields compared with what the
// list holds; those in chunks no view sees are compared once their chunk comes into
// view. Renderers with nothing to draw yet are compared every frame.
void DrawList::checkSeenFields(const RendererSet& set) {
    const auto& entries = set.entries();
    // Gathered first and applied at the end, since update() changes the very group and waiting
    // lists walked here.
    std::vector<uint32_t> changed;
    auto check = [&](uint32_t ci) {
        for (uint32_t gi : chunks_[ci].groups)
            for (uint32_t slot : groups_[gi].slots) {
                const MeshRenderer* r = entries[slot].renderer;
                if (r && fieldsChanged(slots_[slot], *r)) changed.push_back(slot);
            }
    };
    for (uint32_t ci : cameraSeen_.chunks) check(ci);
    for (size_t i = 0; i < shadowCount_; ++i) {
        const Seen& shadow = shadowSeen_[i];
        for (uint32_t ci : shadow.chunks) {
            // A chunk that several views see is compared once, by the first of them: the camera,
            // then the shadow views in order.
            bool checked = cameraSeen_.of(ci) != kOut;
            for (size_t j = 0; j < i && !checked; ++j) checked = shadowSeen_[j].of(ci) != kOut;
            if (!checked) check(ci);
        }
    }
    for (size_t i = 0; i < waiting_.size();) {
        const uint32_t slot = waiting_[i];
        Slot& st = slots_[slot];
        const MeshRenderer* r = slot < entries.size() ? entries[slot].renderer : nullptr;
        if (!r || st.drawable || st.group != kNone) {
            st.waiting = false;
            // The last entry takes the removed one's place, so i stays where it is to look at that
            // entry next.
            waiting_[i] = waiting_.back();
            waiting_.pop_back();
            continue;
        }
        if (fieldsChanged(st, *r)) changed.push_back(slot);
        ++i;
    }
    for (uint32_t slot : changed) update(slot, entries[slot].renderer);
}

void DrawList::build(Scene& scene, const View& camera, const View* shadow) {
    // Kept between calls to save an allocation in each frame. A null shadow leaves it empty, so no
    // shadow pass runs.
    static thread_local std::vector<View> one;
    one.clear();
    if (shadow) one.push_back(*shadow);
    build(scene, camera, one);
}

void DrawList::build(Scene& scene, const View& camera, const std::vector<View>& shadows) {
    shadowCount_ = shadows.size();
    // These arrays only grow, so shadowCount_ and not their size tells how many views are in use
    // in this frame.
    if (shadowSeen_.size() < shadowCount_) shadowSeen_.resize(shadowCount_);
    if (casters_.size() < shadowCount_) casters_.resize(shadowCount_);
    RendererSet& set = RendererSet::of(scene);
    // Slots are positions in one set's entries and mean nothing for another set, so a change of
    // set starts afresh.
    if (set.id() != setId_) {
        reset();
        setId_ = set.id();
    }
    if (bounds_.size() > 4096) bounds_.clear();  // meshes made at run time come and go
    updated_ = 0;
    relaid_ = false;
    ++builds_;

    // Bring the cache up to date: renderers that joined, left or moved since the last
    // build (the set's log of changes, or every stamp when it forgot that far back).
    const auto& entries = set.entries();
    if (slots_.size() < entries.size()) slots_.resize(entries.size());
    const uint32_t* changes = nullptr;
    size_t changeCount = 0;
    // seen_ is 0 on the first build and after a reset; every entry is then looked at.
    if (seen_ > 0 && set.changedSince(seen_, changes, changeCount)) {
        for (size_t i = 0; i < changeCount; ++i) {
            const uint32_t slot = changes[i];
            if (slots_[slot].updated != builds_ && entries[slot].stamp > seen_) update(slot, entries[slot].renderer);
        }
    } else {
        for (uint32_t i = 0; i < entries.size(); ++i)
            if (entries[i].stamp > seen_) update(i, entries[i].renderer);
    }
    seen_ = set.version();
    auto settle = [&] {
        // More than half the array empty: lay it out anew.
        if (!layoutDirty_ && packed_.size() > 4096 && (packed_.size() - live_) * 2 > packed_.size()) layoutDirty_ = true;
        // The layout comes first because it needs no bounds; the bounds must then be fresh before
        // any view is classified.
        if (layoutDirty_) layOut();
        for (uint32_t ci : boundsToRefresh_) {
            Chunk& c = chunks_[ci];
            if (c.members) refreshBounds(c);
            else c.boundsDirty = false, blocks_[c.block].boundsDirty = true;
        }
        boundsToRefresh_.clear();
        classify(camera, cameraSeen_);
        for (size_t i = 0; i < shadowCount_; ++i) classify(shadows[i], shadowSeen_[i]);
    };
    settle();
    const size_t before = updated_;
    checkSeenFields(set);
    // The updates may have added chunks, moved objects or emptied groups, so layout, bounds and
    // visibility are settled again before gathering.
    if (updated_ != before) settle();
    // Runs after the last write of the build, so that the spans left for the upload are sorted,
    // disjoint and at most kMaxSpans.
    tidyDirty();

    opaque_.clear();
    for (auto& c : casters_) c.clear();
    transparent_.clear();
    // Cleared once for all views: the camera and the shadow passes append to the same stream, and
    // their ranges index into it.
    stream_.clear();
    considered_ = culled_ = 0;
    gather(camera, nullptr, cameraSeen_);
    for (size_t i = 0; i < shadowCount_; ++i) gather(shadows[i], &casters_[i], shadowSeen_[i]);
    // Farthest first, so nearer surfaces blend over those behind. The stable sort keeps the
    // gathered order for equal distances, so ties do not flicker from frame to frame.
    std::stable_sort(transparent_.begin(), transparent_.end(),
                     [](const TransparentItem& a, const TransparentItem& b) { return a.distance > b.distance; });
}

}  // namespace tap
