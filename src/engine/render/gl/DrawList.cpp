#include "engine/render/gl/DrawList.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RendererSet.h"
#include "engine/scene/ObjectNode.h"
#include "engine/scene/Scene.h"

namespace tap {

namespace {

const Material& defaultMaterial() {
    static const Material white;
    return white;
}

Instance instanceOf(const glm::mat3& r, Vec3 s, Vec3 p) {
    // Columns of the model matrix are the rotated, scaled axes; stored by rows.
    glm::vec3 x = r[0] * s.x, y = r[1] * s.y, z = r[2] * s.z;
    return {{x.x, y.x, z.x, p.x, x.y, y.y, z.y, p.y, x.z, y.z, z.z, p.z}};
}

constexpr uint8_t kOut = 0, kCut = 1, kInside = 2;

/// Where a box lies against a frustum: wholly outside one plane, wholly inside all, or cut.
uint8_t classify(const Frustum& f, glm::vec3 mn, glm::vec3 mx) {
    glm::vec3 c = (mn + mx) * 0.5f, e = (mx - mn) * 0.5f;
    uint8_t state = kInside;
    for (const auto& p : f.planes) {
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
        uint64_t u = static_cast<uint64_t>(static_cast<uint32_t>(v + (1 << 20))) & 0x1fffff;
        u = (u | u << 32) & 0x1f00000000ffffull;
        u = (u | u << 16) & 0x1f0000ff0000ffull;
        u = (u | u << 8) & 0x100f00f00f00f00full;
        u = (u | u << 4) & 0x10c30c30c30c30c3ull;
        u = (u | u << 2) & 0x1249249249249249ull;
        return u;
    };
    return spread(x) | spread(y) << 1 | spread(z) << 2;
}

uint64_t cellKey(int x, int y, int z) {
    auto b = [](int v) { return static_cast<uint64_t>(static_cast<uint32_t>(v + (1 << 20))) & 0x1fffff; };
    return b(x) | b(y) << 21 | b(z) << 42;
}

uint64_t groupKey(uint32_t key, uint32_t chunk) { return static_cast<uint64_t>(key) << 32 | chunk; }

}  // namespace

size_t Batch::count() const {
    size_t n = 0;
    for (const auto& r : ranges) n += r.count;
    return n;
}

size_t DrawList::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<const void*>()(k.mesh);
    h ^= std::hash<const void*>()(k.material) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h ^ (static_cast<size_t>(k.receive) | static_cast<size_t>(k.cast) << 1);
}

const DrawList::Bounds& DrawList::boundsOf(const Mesh& mesh) {
    auto it = bounds_.find(&mesh);
    if (it != bounds_.end()) return it->second;
    Vec3 mn, mx;
    mesh.bounds(mn, mx);
    glm::vec3 c = (toGlm(mn) + toGlm(mx)) * 0.5f;
    return bounds_[&mesh] = {c, glm::length(toGlm(mx) - c)};
}

std::vector<Instance> DrawList::instancesOf(const Batch& b) const {
    std::vector<Instance> out;
    for (const auto& r : b.ranges) {
        const auto& from = r.stream ? stream_ : packed_;
        out.insert(out.end(), from.begin() + r.first, from.begin() + r.first + r.count);
    }
    return out;
}

void DrawList::reset() {
    slots_.clear();
    groups_.clear();
    freeGroups_.clear();
    groupIndex_.clear();
    chunks_.clear();
    chunkIndex_.clear();
    keys_.clear();
    keyIndex_.clear();
    packed_.clear();
    bounds_.clear();
    layoutDirty_ = true;
    seen_ = 0;
}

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
    }
    auto [git, newGroup] = groupIndex_.try_emplace(groupKey(kit->second, cit->second), 0);
    if (newGroup) {
        uint32_t g;
        if (!freeGroups_.empty()) {
            g = freeGroups_.back();
            freeGroups_.pop_back();
        } else {
            g = static_cast<uint32_t>(groups_.size());
            groups_.emplace_back();
        }
        groups_[g].key = kit->second;
        groups_[g].chunk = cit->second;
        chunks_[cit->second].groups.push_back(g);
        git->second = g;
    }
    return git->second;
}

void DrawList::removeFrom(Slot& s) {
    if (s.group == kNone) return;
    Group& g = groups_[s.group];
    uint32_t last = static_cast<uint32_t>(g.instances.size() - 1);
    if (s.at != last) {
        g.instances[s.at] = g.instances[last];
        g.spheres[s.at] = g.spheres[last];
        g.slots[s.at] = g.slots[last];
        slots_[g.slots[s.at]].at = s.at;
    }
    g.instances.pop_back();
    g.spheres.pop_back();
    g.slots.pop_back();
    Chunk& c = chunks_[g.chunk];
    --c.members;
    c.boundsDirty = true;
    if (g.instances.empty()) {
        std::erase(c.groups, s.group);
        groupIndex_.erase(groupKey(g.key, g.chunk));
        g.key = kNone;
        freeGroups_.push_back(s.group);
    }
    layoutDirty_ = true;
    s.group = kNone;
}

void DrawList::update(uint32_t index, const MeshRenderer* r) {
    ++updated_;
    Slot& s = slots_[index];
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
        return;
    }
    const ObjectNode& node = r->object().node();
    node.updateWorld();
    const Bounds& b = boundsOf(*r->mesh);
    Vec3 scale = node.worldScale;
    glm::mat3 rot = rotationMatrix(node.worldRotation);
    Sphere sphere{toGlm(node.worldPosition) + rot * (b.center * toGlm(scale)),
                  b.radius * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)})};
    Instance inst = instanceOf(rot, scale, node.worldPosition);
    const Material* m = r->sharedMaterial ? r->sharedMaterial.get() : &defaultMaterial();

    uint32_t target = groupFor({r->mesh.get(), m, s.receive, s.cast}, sphere.center);
    if (target == s.group) {
        // Moved inside its chunk: the same place in the packed array.
        Group& g = groups_[target];
        g.instances[s.at] = inst;
        g.spheres[s.at] = sphere;
        chunks_[g.chunk].boundsDirty = true;
        if (!layoutDirty_) {
            size_t at = g.offset + s.at;
            packed_[at] = inst;
            if (dirty_.first == dirty_.last) dirty_ = {at, at + 1};
            else dirty_ = {std::min(dirty_.first, at), std::max(dirty_.last, at + 1)};
        }
        return;
    }
    removeFrom(s);
    Group& g = groups_[target];
    s.group = target;
    s.at = static_cast<uint32_t>(g.instances.size());
    g.instances.push_back(inst);
    g.spheres.push_back(sphere);
    g.slots.push_back(index);
    Chunk& c = chunks_[g.chunk];
    ++c.members;
    c.boundsDirty = true;
    layoutDirty_ = true;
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
    auto rank = [](const Key& k) {
        return std::make_tuple(reinterpret_cast<uintptr_t>(k.mesh), reinterpret_cast<uintptr_t>(k.material), k.receive,
                               k.cast);
    };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return rank(keys_[a].key) < rank(keys_[b].key); });
    std::vector<KeyEntry> keys;
    keyIndex_.clear();
    groupIndex_.clear();
    packed_.clear();
    for (uint32_t k : order) {
        auto newIndex = static_cast<uint32_t>(keys.size());
        keys.push_back({keys_[k].key, std::move(byKey[k])});
        keyIndex_[keys.back().key] = newIndex;
        auto& groups = keys.back().groups;
        std::sort(groups.begin(), groups.end(),
                  [&](uint32_t a, uint32_t b) { return chunks_[groups_[a].chunk].order < chunks_[groups_[b].chunk].order; });
        for (uint32_t gi : groups) {
            Group& g = groups_[gi];
            g.key = newIndex;
            g.offset = static_cast<uint32_t>(packed_.size());
            groupIndex_[groupKey(newIndex, g.chunk)] = gi;
            packed_.insert(packed_.end(), g.instances.begin(), g.instances.end());
        }
    }
    keys_ = std::move(keys);
    dirty_ = {0, packed_.size()};
    layoutDirty_ = false;
    relaid_ = true;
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
}

void DrawList::gather(const View& view, bool shadowPass) {
    cellState_.resize(chunks_.size());
    for (size_t i = 0; i < chunks_.size(); ++i)
        cellState_[i] = chunks_[i].members ? classify(view.frustum, chunks_[i].min, chunks_[i].max) : kOut;

    std::vector<Batch>& out = shadowPass ? casters_ : opaque_;
    struct Run {
        size_t from, to;  // groups from .. to - 1 of the key, drawn whole
    };
    std::vector<Run> runs;
    std::vector<uint8_t> covered;
    for (const KeyEntry& k : keys_) {
        bool transparent = k.key.material->alpha() < 0.999f;
        if (!shadowPass) {
            for (uint32_t gi : k.groups) considered_ += groups_[gi].instances.size();
        }
        // Transparent objects cast no shadow (as in common engines' default transparent look).
        if (shadowPass && (transparent || !k.key.cast)) continue;

        if (transparent) {
            for (uint32_t gi : k.groups) {
                const Group& g = groups_[gi];
                uint8_t state = cellState_[g.chunk];
                for (size_t i = 0; i < g.instances.size(); ++i) {
                    const Sphere& s = g.spheres[i];
                    if (state == kOut || (state == kCut && !view.frustum.intersectsSphere(s.center, s.radius))) {
                        ++culled_;
                        continue;
                    }
                    transparent_.push_back(
                        {k.key.mesh, k.key.material, k.key.receive, glm::length(s.center - view.position), g.instances[i]});
                }
            }
            continue;
        }

        // Whole chunks first: neighbouring groups lie side by side in the packed array.
        runs.clear();
        for (size_t i = 0; i < k.groups.size(); ++i) {
            if (cellState_[groups_[k.groups[i]].chunk] != kInside) continue;
            if (!runs.empty() && runs.back().to == i) runs.back().to = i + 1;
            else runs.push_back({i, i + 1});
        }
        // Too many ranges: draw through the smallest gaps (what lies in them is off
        // screen or cut, and drawing it is harmless).
        while (runs.size() > kMaxRanges) {
            size_t best = 0, bestGap = SIZE_MAX;
            for (size_t r = 0; r + 1 < runs.size(); ++r) {
                size_t gap = groups_[k.groups[runs[r + 1].from]].offset -
                             (groups_[k.groups[runs[r].to - 1]].offset + groups_[k.groups[runs[r].to - 1]].instances.size());
                if (gap < bestGap) bestGap = gap, best = r;
            }
            runs[best].to = runs[best + 1].to;
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(best) + 1);
        }
        Batch b;
        b.mesh = k.key.mesh;
        b.material = shadowPass ? nullptr : k.key.material;
        b.receiveShadows = shadowPass ? false : k.key.receive;
        covered.assign(k.groups.size(), 0);
        for (const Run& r : runs) {
            std::fill(covered.begin() + static_cast<std::ptrdiff_t>(r.from), covered.begin() + static_cast<std::ptrdiff_t>(r.to), 1);
            const Group& first = groups_[k.groups[r.from]];
            const Group& last = groups_[k.groups[r.to - 1]];
            b.ranges.push_back({false, first.offset, static_cast<uint32_t>(last.offset + last.instances.size() - first.offset)});
        }
        // Cut chunks: object by object, into the frame's stream.
        auto streamFirst = static_cast<uint32_t>(stream_.size());
        for (size_t i = 0; i < k.groups.size(); ++i) {
            if (covered[i]) continue;
            const Group& g = groups_[k.groups[i]];
            uint8_t state = cellState_[g.chunk];
            if (state == kOut) {
                if (!shadowPass) culled_ += g.instances.size();
                continue;
            }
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

void DrawList::build(Scene& scene, const View& camera, const View* shadow) {
    RendererSet& set = RendererSet::of(scene);
    if (set.id() != setId_) {
        reset();
        setId_ = set.id();
    }
    if (bounds_.size() > 4096) bounds_.clear();  // meshes made at run time come and go
    updated_ = 0;
    relaid_ = false;

    // Bring the cache up to date: renderers that joined, left or moved (by their
    // stamps), and those whose mesh, material or shadow flags were set since.
    const auto& entries = set.entries();
    if (slots_.size() < entries.size()) slots_.resize(entries.size());
    // The renderers lie apart in memory and are mostly out of the cache after the
    // driver's frame: fetch a few ahead.
    constexpr uint32_t kAhead = 12;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        if (i + kAhead < entries.size())
            if (const MeshRenderer* ahead = entries[i + kAhead].renderer) __builtin_prefetch(&ahead->mesh);
        const RendererSet::Entry& e = entries[i];
        if (e.stamp > seen_) {
            update(i, e.renderer);
            continue;
        }
        const MeshRenderer* r = e.renderer;
        if (!r) continue;
        const Slot& s = slots_[i];
        if (s.mesh != r->mesh.get() || s.material != r->sharedMaterial.get() || s.cast != r->castShadows ||
            s.receive != r->receiveShadows || s.drawable != (r->mesh && !r->mesh->indices.empty()))
            update(i, r);
    }
    seen_ = set.version();
    if (layoutDirty_) layOut();
    for (Chunk& c : chunks_)
        if (c.boundsDirty && c.members) refreshBounds(c);

    opaque_.clear();
    casters_.clear();
    transparent_.clear();
    stream_.clear();
    considered_ = culled_ = 0;
    gather(camera, false);
    if (shadow) gather(*shadow, true);
    std::stable_sort(transparent_.begin(), transparent_.end(),
                     [](const TransparentItem& a, const TransparentItem& b) { return a.distance > b.distance; });
}

}  // namespace tap
