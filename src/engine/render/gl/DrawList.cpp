#include "engine/render/gl/DrawList.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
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

}  // namespace

size_t DrawList::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<const void*>()(k.mesh);
    h ^= std::hash<const void*>()(k.material) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h ^ static_cast<size_t>(k.receive);
}

const DrawList::Bounds& DrawList::boundsOf(const Mesh& mesh) {
    auto it = bounds_.find(&mesh);
    if (it != bounds_.end()) return it->second;
    Vec3 mn, mx;
    mesh.bounds(mn, mx);
    glm::vec3 c = (toGlm(mn) + toGlm(mx)) * 0.5f;
    return bounds_[&mesh] = {c, glm::length(toGlm(mx) - c)};
}

Batch& DrawList::batchFor(std::vector<Batch>& list, Index& index, const Mesh* mesh, const Material* material,
                          bool receive) {
    Key key{mesh, material, receive};
    auto [it, added] = index.try_emplace(key, list.size());
    if (added) {
        list.push_back({});
        list.back().mesh = mesh;
        list.back().material = material;
        list.back().receiveShadows = receive;
    }
    return list[it->second];
}

void DrawList::dropEmpty(std::vector<Batch>& list, Index& index) {
    if (std::none_of(list.begin(), list.end(), [](const Batch& b) { return b.instances.empty(); })) return;
    std::erase_if(list, [](const Batch& b) { return b.instances.empty(); });
    index.clear();
    for (size_t i = 0; i < list.size(); ++i)
        index[{list[i].mesh, list[i].material, list[i].receiveShadows}] = i;
}

void DrawList::build(const Scene& scene, const View& camera, const View* shadow) {
    // Batches stay from frame to frame so that their instance arrays keep their memory.
    for (auto& b : opaque_) b.instances.clear();
    for (auto& b : casters_) b.instances.clear();
    transparent_.clear();
    considered_ = culled_ = 0;
    if (bounds_.size() > 4096) bounds_.clear();  // meshes made at run time come and go

    static const ComponentType& type = componentTypeOf<MeshRenderer>();
    // The last batch found: neighbours in a scene mostly share their look.
    const void *lastMesh = nullptr, *lastMaterial = nullptr;
    bool lastReceive = false;
    Batch* last = nullptr;
    const void* lastCasterMesh = nullptr;
    size_t lastCaster = 0;
    const Mesh* lastBoundsMesh = nullptr;
    Bounds lastBounds{};

    for (Component* c : scene.findAll(type)) {
        auto* r = static_cast<MeshRenderer*>(c);
        if (!r->enabled() || !r->mesh || r->mesh->indices.empty()) continue;
        ++considered_;
        const ObjectNode& node = r->object().node();
        node.updateWorld();
        if (r->mesh.get() != lastBoundsMesh) {
            lastBounds = boundsOf(*r->mesh);
            lastBoundsMesh = r->mesh.get();
        }
        const Bounds& b = lastBounds;
        Vec3 s = node.worldScale;
        glm::mat3 rot = rotationMatrix(node.worldRotation);
        glm::vec3 center = toGlm(node.worldPosition) + rot * (b.center * toGlm(s));
        float radius = b.radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        bool seen = camera.frustum.intersectsSphere(center, radius);
        bool casts = shadow && r->castShadows && shadow->frustum.intersectsSphere(center, radius);
        if (!seen) ++culled_;
        if (!seen && !casts) continue;

        const Material* m = r->sharedMaterial ? r->sharedMaterial.get() : &defaultMaterial();
        Instance inst = instanceOf(rot, s, node.worldPosition);
        bool transparent = m->alpha() < 0.999f;
        if (seen) {
            if (transparent) {
                transparent_.push_back({r->mesh.get(), m, r->receiveShadows, glm::length(center - camera.position), inst});
            } else {
                if (!last || lastMesh != r->mesh.get() || lastMaterial != m || lastReceive != r->receiveShadows) {
                    last = &batchFor(opaque_, opaqueIndex_, r->mesh.get(), m, r->receiveShadows);
                    lastMesh = r->mesh.get();
                    lastMaterial = m;
                    lastReceive = r->receiveShadows;
                }
                last->instances.push_back(inst);
            }
        }
        // Transparent objects cast no shadow (as in common engines' default transparent look).
        if (casts && !transparent) {
            if (lastCasterMesh != r->mesh.get()) {
                batchFor(casters_, casterIndex_, r->mesh.get(), nullptr, false);
                lastCaster = casterIndex_.at({r->mesh.get(), nullptr, false});
                lastCasterMesh = r->mesh.get();
            }
            casters_[lastCaster].instances.push_back(inst);
        }
    }
    dropEmpty(opaque_, opaqueIndex_);
    dropEmpty(casters_, casterIndex_);
    std::stable_sort(transparent_.begin(), transparent_.end(),
                     [](const TransparentItem& a, const TransparentItem& b) { return a.distance > b.distance; });
}

}  // namespace tap
