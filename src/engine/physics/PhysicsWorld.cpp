#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <unordered_map>

#include "engine/log/Log.h"
#include "engine/scene/ObjectNode.h"
#include "engine/scene/Scene.h"
#include "engine/world/World.h"

namespace tap {

namespace {

// Bullet's collision filter groups: static colliders only ever meet moving ones.
constexpr int kMovingGroup = 1;
constexpr int kStaticGroup = 2;


// Static colliders join the world when a rigid body comes this near (plus what it may
// travel in one step) and leave when no body was near for kEvictSteps.
constexpr float kNearMargin = 1.0f;
constexpr uint64_t kEvictSteps = 50;

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 tapVec(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat tapQuat(const btQuaternion& q) { return Quat{float(q.w()), float(q.x()), float(q.y()), float(q.z())}; }
Vec3 absVec(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
bool positive(Vec3 v) { return v.isFinite() && v.x > 0 && v.y > 0 && v.z > 0; }

std::string text(Vec3 v) {
    std::ostringstream s;
    s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return s.str();
}

uint64_t pairKey(const PhysicsEntry& a, const PhysicsEntry& b) { return (uint64_t(a.seq) << 32) | b.seq; }

// The width of a box across direction u.
float widthAlong(const PhysicsEntry& e, Vec3 u) {
    Vec3 ax = e.rot.rotate({1, 0, 0}), ay = e.rot.rotate({0, 1, 0}), az = e.rot.rotate({0, 0, 1});
    return 2 * (std::fabs(dot(ax, u)) * e.half.x + std::fabs(dot(ay, u)) * e.half.y + std::fabs(dot(az, u)) * e.half.z);
}

// Whether the manifold's points span a patch that is more than a sliver: at least a
// tenth of the smaller box's width each way. A box sunk a little into one box of a
// track also grazes the side of the next one along a thin strip; that is no contact.
bool spansPatch(const btPersistentManifold& m, const btVector3& normal, const PhysicsEntry& a, const PhysicsEntry& b) {
    int n = std::min(m.getNumContacts(), 4);
    if (n < 2) return false;
    btVector3 p[4];
    for (int i = 0; i < n; ++i) {
        btVector3 q = m.getContactPoint(i).getPositionWorldOnB();
        p[i] = q - normal * normal.dot(q);
    }
    // The farthest pair gives the long way across; the short way is across it.
    int i0 = 0, i1 = 1;
    btScalar best = -1;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (btScalar d = (p[i] - p[j]).length2(); d > best) best = d, i0 = i, i1 = j;
    if (best < kPatchSize * kPatchSize) return false;
    btVector3 u1 = (p[i1] - p[i0]).normalized();
    btVector3 u2 = normal.cross(u1);
    btScalar lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        btScalar t = u2.dot(p[i] - p[i0]);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    auto need = [&](const btVector3& u) {
        Vec3 d = tapVec(u);
        return std::max(kPatchSize, 0.1f * std::min(widthAlong(a, d), widthAlong(b, d)));
    };
    return std::sqrt(best) >= need(u1) && hi - lo >= need(u2);
}

void boundsOf(PhysicsEntry& e) {
    // The world bounds of the rotated box.
    Vec3 ax = e.rot.rotate({1, 0, 0}), ay = e.rot.rotate({0, 1, 0}), az = e.rot.rotate({0, 0, 1});
    Vec3 ext{std::fabs(ax.x) * e.half.x + std::fabs(ay.x) * e.half.y + std::fabs(az.x) * e.half.z,
             std::fabs(ax.y) * e.half.x + std::fabs(ay.y) * e.half.y + std::fabs(az.y) * e.half.z,
             std::fabs(ax.z) * e.half.x + std::fabs(ay.z) * e.half.y + std::fabs(az.z) * e.half.z};
    e.lo = e.pos - ext;
    e.hi = e.pos + ext;
    auto onAxis = [](Vec3 v) {
        const float m = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
        return m > 1 - 1e-6f;
    };
    e.aligned = onAxis(ax) && onAxis(ay) && onAxis(az);
}

}  // namespace

Physics::Impl::Impl(World& w) : world(w) {
    bullet.setGravity({0, 0, 0});  // gravity is applied by kick()
    bullet.setForceUpdateAllAabbs(false);
}

Physics::Impl::~Impl() {
    for (auto& e : all) {
        // Only when the service goes before its scene; components still point here.
        if (e->box) e->box->entry_ = nullptr;
        if (e->inWorld) leaveWorld(*e);
    }
    all.clear();
}

// ------------------------------------------------------------------ entries

PhysicsEntry& Physics::Impl::newEntry() {
    auto e = std::make_unique<PhysicsEntry>();
    e->seq = nextSeq++;
    e->allIndex = all.size();
    all.push_back(std::move(e));
    return *all.back();
}

void Physics::Impl::addCollider(BoxCollider& c) {
    if (c.entry_) return;
    PhysicsEntry& e = newEntry();
    e.box = &c;
    e.object = c.object();
    c.entry_ = &e;
    e.valid = computeBox(e);
    if (e.valid) place(e);
    if (hasRigidBody(e.object)) refreshObject(e.object);
}

namespace {
uint64_t objectKey(SceneObject o) { return (uint64_t(o.handle().slot) << 32) | o.handle().gen; }
}  // namespace

bool Physics::Impl::hasRigidBody(SceneObject object) const { return rigidBodiesOn.count(objectKey(object)) != 0; }

void Physics::Impl::rigidBodyAttached(SceneObject object, int change) {
    auto it = rigidBodiesOn.try_emplace(objectKey(object), 0).first;
    it->second += change;
    if (it->second <= 0) rigidBodiesOn.erase(it);
}

void Physics::Impl::removeCollider(Collider& c) {
    PhysicsEntry* e = c.entry_;
    if (!e) return;
    SceneObject object = e->object;
    c.entry_ = nullptr;
    // Without a body every collider of the object is static: the others stay as they are.
    const bool carried = e->role != EntryRole::Static || hasRigidBody(object);
    destroyEntry(*e);
    if (carried && object.alive()) refreshObject(object);
}

void Physics::Impl::destroyEntry(PhysicsEntry& e) {
    if (e.body && e.body->entry_ == &e) {
        if (btRigidBody* rb = e.rigid()) e.body->velocity_ = tapVec(rb->getLinearVelocity());
        e.body->entry_ = nullptr;
    }
    unplace(e);
    erasePairsOf(e);
    if (e.dirty) std::erase(dirty, &e);
    if (syncing) std::replace(syncing->begin(), syncing->end(), &e, static_cast<PhysicsEntry*>(nullptr));
    if (writing == &e) writing = nullptr;
    if (e.exact) std::erase(exactBodies, &e);
    size_t i = e.allIndex;
    std::swap(all[i], all.back());
    all[i]->allIndex = i;
    all.pop_back();
}

void Physics::Impl::erasePairsOf(PhysicsEntry& e) {
    if (pairs.empty()) return;
    std::erase_if(pairs, [&](const auto& kv) { return kv.second.a == &e || kv.second.b == &e; });
}

void Physics::Impl::removeFromList(std::vector<PhysicsEntry*>& list, PhysicsEntry& e) {
    size_t i = e.listIndex;
    if (i >= list.size() || list[i] != &e) return;
    list[i] = list.back();
    list[i]->listIndex = i;
    list.pop_back();
}

// The first enabled, valid collider of an object with a rigid body carries the body;
// the object's other colliders stay static. A rigid body without one is an orphan.
void Physics::Impl::refreshObject(SceneObject object) {
    if (!object.alive()) return;
    RigidBody* rb = nullptr;
    for (auto& r : object.getAll<RigidBody>())
        if (r.get() && r->live_) {
            rb = r.get();
            break;
        }
    PhysicsEntry* carrier = nullptr;
    std::vector<PhysicsEntry*> entries;
    for (auto& c : object.getAll<BoxCollider>()) {
        PhysicsEntry* e = c.get() ? c->entry_ : nullptr;
        if (!e) continue;
        entries.push_back(e);
        if (!carrier && e->valid && rb) carrier = e;
    }
    // The orphan entry, if this object has one.
    PhysicsEntry* orphan = nullptr;
    for (PhysicsEntry* b : bodies)
        if (b->role == EntryRole::Orphan && b->object == object) orphan = b;

    for (PhysicsEntry* e : entries) {
        EntryRole want = e == carrier ? EntryRole::Body : EntryRole::Static;
        RigidBody* wantBody = e == carrier ? rb : nullptr;
        if (e->role != want || e->body != wantBody) setRole(*e, want, wantBody);
    }
    if (rb && !carrier) {
        if (orphan && orphan->body != rb) {
            destroyEntry(*orphan);
            orphan = nullptr;
        }
        if (!orphan) {
            PhysicsEntry& o = newEntry();
            o.object = object;
            o.role = EntryRole::Orphan;
            o.body = rb;
            o.valid = computeBox(o);
            if (o.valid) place(o);
            orphan = &o;
        }
        rb->entry_ = orphan;
    } else {
        if (orphan) destroyEntry(*orphan);
        if (rb) rb->entry_ = carrier;
    }
}

void Physics::Impl::setRole(PhysicsEntry& e, EntryRole role, RigidBody* rb) {
    if (e.body && e.body->entry_ == &e) {
        if (btRigidBody* r = e.rigid()) e.body->velocity_ = tapVec(r->getLinearVelocity());
        e.body->entry_ = nullptr;
    }
    unplace(e);
    e.co.reset();
    e.role = role;
    e.body = rb;
    if (rb) rb->entry_ = &e;
    if (e.valid) place(e);
}

bool Physics::Impl::computeBox(PhysicsEntry& e) {
    const SceneObject& o = e.object;
    Vec3 scale = absVec(o.worldScale());
    Vec3 size = e.box ? e.box->size() : Vec3{0.1f, 0.1f, 0.1f};
    Vec3 center = e.box ? e.box->center() : Vec3{};
    Quat rot = o.placedRotation();  // a spin does not turn it
    Vec3 pos = o.position() + rot.rotate(scaled(center, scale));
    e.center = center;
    e.scale = scale;
    e.objectPos = o.position();
    e.size = size;
    e.zone = e.box && e.box->isTrigger();
    Vec3 full = e.box ? scaled(size, scale) : size;
    bool ok = positive(size) && positive(full) && pos.isFinite() && rot.isFinite();
    if (!ok) {
        if (!e.reported) {
            std::string what = !positive(size)    ? "size " + text(size) + " is not positive"
                               : !positive(full)  ? "size " + text(size) + " times scale " + text(scale) + " is not positive"
                                                  : "position " + text(pos) + " is not a number";
            log().warning("BoxCollider on " + o.path() + ": " + what + "; left out of physics");
            e.reported = true;
        }
        return false;
    }
    e.reported = false;
    e.pos = pos;
    e.rot = rot.normalized();
    e.half = full * 0.5f;
    boundsOf(e);
    return true;
}

void Physics::Impl::place(PhysicsEntry& e) {
    if (e.placed) return;
    e.placed = true;
    if (e.role == EntryRole::Static) {
        e.cells = StaticGrid::rangeOf(e.lo, e.hi);
        e.turning = false;
        e.big = e.cells.count() > StaticGrid::kMaxCells;
        if (e.big) {
            e.listIndex = bigs.size();
            bigs.push_back(&e);
            enterWorld(e);
        } else {
            grid.insert(&e, e.cells);
            // A collider switched on next to a body joins now; the body need not move.
            if (nearBody(e.cells)) join(e);
        }
    } else {
        e.listIndex = bodies.size();
        bodies.push_back(&e);
        enterWorld(e);
    }
}

void Physics::Impl::unplace(PhysicsEntry& e) {
    if (!e.placed) return;
    e.placed = false;
    leaveWorld(e);
    if (e.role == EntryRole::Static) {
        if (e.big) removeFromList(bigs, e);
        else grid.remove(&e, e.cells);
    } else {
        removeFromList(bodies, e);
    }
}

void Physics::Impl::buildObject(PhysicsEntry& e) {
    if (!e.shape) {
        if (e.role == EntryRole::Orphan) e.shape = std::make_unique<btSphereShape>(0.05f);
        else e.shape = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
    }
    applyShape(e);
    btTransform t(bt(e.rot), bt(e.pos));
    if (e.role == EntryRole::Static) {
        auto co = std::make_unique<btCollisionObject>();
        co->setCollisionShape(e.shape.get());
        co->setWorldTransform(t);
        co->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                              (e.zone ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
        // Not active: Bullet then leaves its bounds alone until we move it.
        co->forceActivationState(ISLAND_SLEEPING);
        co->setUserPointer(&e);
        e.co = std::move(co);
    } else {
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, e.shape.get());
        auto rb = std::make_unique<btRigidBody>(info);
        rb->setWorldTransform(t);
        rb->setInterpolationWorldTransform(t);
        rb->setUserPointer(&e);
        rb->forceActivationState(DISABLE_DEACTIVATION);
        rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb->setGravity({0, 0, 0});
        e.co = std::move(rb);
        applyBodySettings(e, true);
        if (e.body) e.rigid()->setLinearVelocity(bt(e.body->velocity_));
    }
}

// Sends size and zone flag to the shape and the object.
void Physics::Impl::applyShape(PhysicsEntry& e) {
    if (e.role != EntryRole::Orphan) {
        auto* box = static_cast<btBoxShape*>(e.shape.get());
        btVector3 full = bt(e.half * 2.f);
        if (!(box->getLocalScaling() == full)) {
            float minHalf = std::min({e.half.x, e.half.y, e.half.z});
            box->setLocalScaling(full);
            box->setMargin(std::min(0.04f, minHalf * 0.5f));
        }
    }
    if (e.co) {
        int flags = e.co->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if (e.zone || e.role == EntryRole::Orphan) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        e.co->setCollisionFlags(flags);
    }
}

void Physics::Impl::applyBodySettings(PhysicsEntry& e, bool force) {
    btRigidBody* r = e.rigid();
    RigidBody* rb = e.body;
    if (!r || !rb) return;
    float mass = rb->mass;
    if (!(std::isfinite(mass) && mass > 0)) mass = 1;  // reported once below
    bool freeze[3] = {rb->freezeRotationX, rb->freezeRotationY, rb->freezeRotationZ};
    bool kinematic = rb->isKinematic;
    bool changed = force || mass != e.mass || kinematic != e.kinematic || rb->useGravity != e.gravity ||
                   freeze[0] != e.freeze[0] || freeze[1] != e.freeze[1] || freeze[2] != e.freeze[2];
    if (!changed) return;
    if (mass != rb->mass && (force || rb->mass != e.mass))
        log().warning("RigidBody on " + e.object.path() + ": mass " + std::to_string(rb->mass) + " is not positive; 1 is used");
    bool kinematicChanged = kinematic != e.kinematic;
    bool wasIn = e.inWorld;
    // Switching between kinematic and dynamic needs the body out of the world.
    if (kinematicChanged && wasIn) bullet.removeRigidBody(r);
    e.mass = mass;
    e.kinematic = kinematic;
    e.gravity = rb->useGravity;
    std::copy(freeze, freeze + 3, e.freeze);
    if (kinematic) {
        r->setMassProps(0, {0, 0, 0});
        r->setCollisionFlags(r->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        r->setLinearVelocity({0, 0, 0});
        r->setAngularVelocity({0, 0, 0});
    } else {
        btVector3 inertia(0, 0, 0);
        e.shape->calculateLocalInertia(mass, inertia);
        r->setMassProps(mass, inertia);
        r->setCollisionFlags(r->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        if (kinematicChanged) {
            // Held still while kinematic: it starts again from rest.
            r->setLinearVelocity({0, 0, 0});
            r->setAngularVelocity({0, 0, 0});
        }
    }
    r->setAngularFactor(btVector3(freeze[0] ? 0 : 1, freeze[1] ? 0 : 1, freeze[2] ? 0 : 1));
    r->updateInertiaTensor();
    if (kinematicChanged && wasIn)
        bullet.addRigidBody(r, kMovingGroup, e.role == EntryRole::Orphan ? 0 : (kMovingGroup | kStaticGroup));
    r->activate(true);
}

void Physics::Impl::enterWorld(PhysicsEntry& e) {
    if (e.inWorld) return;
    if (e.poseStale) {
        // A zone that turned while no body was near: where it stands now.
        e.poseStale = false;
        e.valid = computeBox(e);
        if (e.co) e.co->setWorldTransform(btTransform(bt(e.rot), bt(e.pos)));
    }
    if (!e.co) buildObject(e);
    if (e.role == EntryRole::Static) {
        bullet.addCollisionObject(e.co.get(), kStaticGroup, kMovingGroup);
        if (!e.big) {
            e.listIndex = residents.size();
            residents.push_back(&e);
        }
    } else {
        bullet.addRigidBody(e.rigid(), kMovingGroup, e.role == EntryRole::Orphan ? 0 : (kMovingGroup | kStaticGroup));
    }
    e.inWorld = true;
}

void Physics::Impl::leaveWorld(PhysicsEntry& e) {
    if (!e.inWorld) return;
    if (e.role == EntryRole::Static) {
        bullet.removeCollisionObject(e.co.get());
        if (!e.big) removeFromList(residents, e);
    } else {
        bullet.removeRigidBody(e.rigid());
    }
    e.inWorld = false;
}

// ------------------------------------------------------------------ keeping in step

void Physics::Impl::colliderMoved(PhysicsEntry& e) {
    if (e.dirty) return;
    e.dirty = true;
    dirty.push_back(&e);
}

void Physics::Impl::shapeChanged(PhysicsEntry& e) { colliderMoved(e); }

void Physics::Impl::bodyChanged(SceneObject object) { refreshObject(object); }

void Physics::Impl::sendPose(PhysicsEntry& e) {
    if (!e.co) return;
    btTransform t(bt(e.rot), bt(e.pos));
    if (btRigidBody* r = e.rigid()) {
        r->setWorldTransform(t);
        // A kinematic body's velocity comes from the difference; a dynamic one keeps its own.
        if (!e.kinematic) r->setInterpolationWorldTransform(t);
        r->activate(true);
    } else {
        e.co->setWorldTransform(t);
        if (e.inWorld) bullet.updateSingleAabb(e.co.get());
    }
}

// Whether only the rotation of a static zone's object changed (its centre on the
// object's origin): it then spins in place, and its sphere of cells still holds it.
bool Physics::Impl::onlyTurned(const PhysicsEntry& e) const {
    if (e.role != EntryRole::Static || !e.zone || !e.valid || !e.placed || e.big || !e.box) return false;
    const Vec3 zero{};
    const Vec3 c = e.box->center(), sz = e.box->size(), p = e.object.position(), sc = absVec(e.object.worldScale());
    return c.x == zero.x && c.y == zero.y && c.z == zero.z && e.center.x == 0 && e.center.y == 0 && e.center.z == 0 &&
           e.box->isTrigger() && sz.x == e.size.x && sz.y == e.size.y && sz.z == e.size.z && p.x == e.objectPos.x &&
           p.y == e.objectPos.y && p.z == e.objectPos.z && sc.x == e.scale.x && sc.y == e.scale.y && sc.z == e.scale.z;
}

void Physics::Impl::sync(PhysicsEntry& e) {
    if (!e.inWorld && onlyTurned(e)) {
        if (!e.turning) {
            // File it once by its bounding sphere, which no turn changes.
            const float r = e.half.length();
            const CellRange cells = StaticGrid::rangeOf(e.pos - Vec3{r, r, r}, e.pos + Vec3{r, r, r});
            if (cells.count() <= StaticGrid::kMaxCells) {
                grid.remove(&e, e.cells);
                e.cells = cells;
                grid.insert(&e, e.cells);
                e.turning = true;
            }
        }
        if (e.turning) {
            e.poseStale = true;
            if (nearBody(e.cells)) join(e);
            return;
        }
    }
    if (e.poseStale) e.poseStale = false;
    bool wasValid = e.valid;
    Vec3 oldHalf = e.half;
    bool oldZone = e.zone;
    CellRange oldCells = e.cells;
    e.valid = computeBox(e);
    if (!e.valid) {
        if (wasValid) {
            unplace(e);
            refreshObject(e.object);
        }
        return;
    }
    if (!wasValid) {
        place(e);
        refreshObject(e.object);
        return;
    }
    if (!e.placed) return;
    bool shapeDiff = !(oldHalf == e.half) || oldZone != e.zone;
    if (e.role == EntryRole::Static) {
        CellRange cells = StaticGrid::rangeOf(e.lo, e.hi);
        e.turning = false;
        bool big = cells.count() > StaticGrid::kMaxCells;
        if (big != e.big) {
            // Moves between the grid and the big list.
            unplace(e);  // still holds the old cells
            place(e);
        } else if (!big && !(cells == oldCells)) {
            grid.remove(&e, oldCells);
            e.cells = cells;
            grid.insert(&e, cells);
        }
        if (!e.big && !e.inWorld && nearBody(e.cells)) join(e);
    }
    if (e.co) {
        if (shapeDiff) {
            applyShape(e);
            forgetContactPoints(e);
            if (e.rigid()) applyBodySettings(e, true);
        }
        sendPose(e);
    }
}

// Bullet keeps contact points in each body's own frame; a box that changed size would
// keep its old points. They are dropped and found afresh in the next step.
void Physics::Impl::forgetContactPoints(PhysicsEntry& e) {
    if (!e.inWorld) return;
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (m->getBody0() == e.co.get() || m->getBody1() == e.co.get()) m->clearManifold();
    }
}

void Physics::Impl::syncDirty() {
    // Syncing may mark more entries dirty (an object's carrier changes); go until done.
    while (!dirty.empty()) {
        auto list = std::move(dirty);
        dirty.clear();
        for (PhysicsEntry* e : list) e->dirty = false;
        syncing = &list;
        for (PhysicsEntry* e : list)
            if (e) sync(*e);  // null: destroyed by an earlier sync
        syncing = nullptr;
    }
}

// A collider's size, centre and zone flag are properties: their setters mark the
// entry. A rigid body's settings are plain fields, compared here for the few bodies.
void Physics::Impl::applyBodyFields() {
    for (PhysicsEntry* e : bodies) applyBodySettings(*e, false);
}

bool Physics::Impl::nearBody(const CellRange& r) const {
    for (PhysicsEntry* b : bodies) {
        if (b->role != EntryRole::Body || !b->inWorld) continue;
        const CellRange& q = b->reach;
        if (r.lo[0] <= q.hi[0] && r.hi[0] >= q.lo[0] && r.lo[1] <= q.hi[1] && r.hi[1] >= q.lo[1] &&
            r.lo[2] <= q.hi[2] && r.hi[2] >= q.lo[2])
            return true;
    }
    return false;
}

void Physics::Impl::join(PhysicsEntry& e) {
    e.lastNeeded = steps;
    if (e.inWorld) return;
    if (e.valid && e.placed && !e.inWorld) enterWorld(e);
}

// Static colliders in the grid cells around each body (what it may reach in a step,
// and a margin) join the world; the grid is walked only when a body enters new cells.
void Physics::Impl::activateNear() {
    for (PhysicsEntry* b : bodies) {
        if (b->role != EntryRole::Body || !b->inWorld) continue;
        float reach = kNearMargin + float(b->rigid()->getLinearVelocity().length()) * World::kFixedStep * 2;
        CellRange r = StaticGrid::rangeOf(b->lo - Vec3{reach, reach, reach}, b->hi + Vec3{reach, reach, reach});
        if (r == b->reach && b->reachKnown) continue;
        b->reach = r;
        b->reachKnown = true;
        ++visitMark;
        grid.forEach(r, [&](PhysicsEntry* e) {
            if (e->visit == visitMark) return;
            e->visit = visitMark;
            join(*e);
        });
    }
    // Far ones leave once no body was near for a while; from the back, since leaving
    // swaps the last one in.
    for (size_t i = residents.size(); i-- > 0;) {
        PhysicsEntry* e = residents[i];
        if (nearBody(e->cells)) e->lastNeeded = steps;
        else if (steps - e->lastNeeded > kEvictSteps) leaveWorld(*e);
    }
}

// Gravity is added before the step, as Bullet does; a body that flew freely through
// the step (no contact changed its velocity) is then put where the exact parabola
// has it, half a step's gravity back, so that a jump of v reaches v^2 / 2g (plain
// steps fall short by v dt / 2). A body at rest keeps a velocity of zero.
void Physics::Impl::kick(float dt) {
    btVector3 dv = bt(gravity * dt);
    for (PhysicsEntry* e : bodies) {
        if (!e->inWorld || e->kinematic || !e->gravity) continue;
        btRigidBody* r = e->rigid();
        e->flightVelocity = r->getLinearVelocity() + dv;
        r->setLinearVelocity(e->flightVelocity);
    }
}

void Physics::Impl::correctFlights(float dt) {
    btVector3 back = bt(gravity * (-0.5f * dt * dt));
    for (PhysicsEntry* e : bodies) {
        if (!e->inWorld || e->kinematic || !e->gravity) continue;
        btRigidBody* r = e->rigid();
        if ((r->getLinearVelocity() - e->flightVelocity).length2() > 1e-12f) continue;
        btTransform t = r->getWorldTransform();
        t.setOrigin(t.getOrigin() + back);
        r->setWorldTransform(t);
        r->setInterpolationWorldTransform(t);
    }
}

void Physics::Impl::writeBack() {
    for (size_t i = 0; i < bodies.size(); ++i) {
        PhysicsEntry& e = *bodies[i];
        if (!e.inWorld || e.kinematic) continue;
        const btTransform& t = e.rigid()->getWorldTransform();
        Vec3 pos = tapVec(t.getOrigin());
        Quat rot = tapQuat(t.getRotation()).normalized();
        bool moved = !(pos.x == e.pos.x && pos.y == e.pos.y && pos.z == e.pos.z);
        bool turned = !rot.sameAs(e.rot, 1e-7f);
        if (!moved && !turned) continue;
        e.pos = pos;
        if (turned) e.rot = rot;
        boundsOf(e);
        SceneObject o = e.object;
        Vec3 offset = e.box ? e.rot.rotate(scaled(e.center, e.scale)) : Vec3{};
        writing = &e;
        if (turned) o.setRotation(e.rot);
        o.setPosition(pos - offset);
        writing = nullptr;
    }
}

// ------------------------------------------------------------------ pairs and hooks

void Physics::Impl::collectPairs() {
    events.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int np = m->getNumContacts();
        if (np == 0) continue;
        auto* e0 = static_cast<PhysicsEntry*>(m->getBody0()->getUserPointer());
        auto* e1 = static_cast<PhysicsEntry*>(m->getBody1()->getUserPointer());
        if (!e0 || !e1 || !e0->box || !e1->box) continue;
        if (e0->role != EntryRole::Body && e1->role != EntryRole::Body) continue;
        // An exact body's static zones are decided by the boxes (exactPairs).
        if ((e0->exact && e1->zone && e1->role == EntryRole::Static) || (e1->exact && e0->zone && e0->role == EntryRole::Static))
            continue;
        bool flip = e0->seq > e1->seq;
        PhysicsEntry* a = flip ? e1 : e0;
        PhysicsEntry* b = flip ? e0 : e1;
        uint64_t key = pairKey(*a, *b);
        auto it = pairs.find(key);
        if (it != pairs.end() && it->second.seen == steps) continue;  // a second manifold of the pair
        float minDist = 1e30f;
        btVector3 point(0, 0, 0), normal(0, 0, 0);
        for (int k = 0; k < np; ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            minDist = std::min(minDist, float(p.getDistance()));
            point += (p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f;
            normal += p.m_normalWorldOnB;
        }
        if (normal.length2() > 0) normal.normalize();
        bool touching = it != pairs.end() ? minDist <= kKeepDistance
                                          : minDist < kDeepDistance || (minDist <= kBeginDistance && spansPatch(*m, normal, *a, *b));
        if (!touching) continue;
        // Bullet's normal points from body 1 toward body 0; ours from b toward a.
        Vec3 nrm = tapVec(normal) * (flip ? -1.f : 1.f);
        Vec3 pt = tapVec(point / btScalar(np));
        bool zone = a->zone || b->zone;
        Ref<Collider> ra(a->box), rb(b->box);
        if (it == pairs.end()) {
            pairs.emplace(key, Pair{a, b, zone, steps, pt, nrm});
            events.push_back({zone ? EventKind::ZoneEnter : EventKind::ContactBegin, key, ra, rb, pt, nrm});
        } else {
            Pair& p = it->second;
            if (p.zone != zone) {
                // The zone flag flipped under a live pair: the old kind ends, the new begins.
                events.push_back({p.zone ? EventKind::ZoneExit : EventKind::ContactEnd, key, ra, rb, p.point, p.normal});
                events.push_back({zone ? EventKind::ZoneEnter : EventKind::ContactBegin, key, ra, rb, pt, nrm});
                p.zone = zone;
            }
            p.seen = steps;
            p.point = pt;
            p.normal = nrm;
        }
    }
    exactPairs();
    for (auto it = pairs.begin(); it != pairs.end();) {
        Pair& p = it->second;
        Ref<Collider> ra(p.a->box), rb(p.b->box);
        if (p.seen != steps) {
            events.push_back({p.zone ? EventKind::ZoneExit : EventKind::ContactEnd, it->first, ra, rb, p.point, p.normal});
            it = pairs.erase(it);
            continue;
        }
        if (p.zone) events.push_back({EventKind::ZoneStay, it->first, ra, rb, p.point, p.normal});
        ++it;
    }
    std::sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        return x.kind != y.kind ? x.kind < y.kind : x.key < y.key;
    });
}

namespace {

Hook hookOf(Physics::Impl::EventKind k) {
    using K = Physics::Impl::EventKind;
    switch (k) {
        case K::ZoneExit: return Hook::ZoneExit;
        case K::ContactEnd: return Hook::ContactEnd;
        case K::ZoneEnter: return Hook::ZoneEnter;
        case K::ContactBegin: return Hook::ContactBegin;
        case K::ZoneStay: return Hook::ZoneStay;
    }
    return Hook::ZoneStay;
}

// The behaviours of an object, found once for all the events of one dispatch: an
// object with thousands of colliders hears thousands of events a step, and looking
// through all of its components for each would make that quadratic. Within a dispatch
// an object's component list only grows (a hook may add a component; a destroyed one
// leaves its slot until the end of the frame), so its length tells when to look again.
struct Listeners {
    size_t components = static_cast<size_t>(-1);  // not looked at yet
    std::vector<Handle> behaviours;
};
using ListenerCache = std::unordered_map<uint64_t, Listeners>;

const std::vector<Handle>& listenersOf(ListenerCache& cache, SceneObject object) {
    const ObjectNode& node = object.node();
    const Handle h = object.handle();
    Listeners& l = cache[(uint64_t(h.slot) << 32) | h.gen];
    if (l.components != node.components.size()) {
        l.components = node.components.size();
        l.behaviours.clear();
        for (const auto& comp : node.components)
            if (comp && dynamic_cast<Behaviour*>(comp.get())) l.behaviours.push_back(comp->handle());
    }
    return l.behaviours;
}

// Every behaviour of `self`'s object hears the event, enabled or not, while the
// object is active. A hook may destroy anything: each call re-checks what it needs.
void deliver(World& world, ListenerCache& cache, Physics::Impl::EventKind kind, const Ref<Collider>& self,
             const Ref<Collider>& other, Vec3 point, Vec3 normal) {
    using K = Physics::Impl::EventKind;
    Collider* me = self.get();
    Collider* them = other.get();
    if (!me || !them) return;
    SceneObject object = me->object();
    bool contact = kind == K::ContactBegin || kind == K::ContactEnd;
    Contact c;
    if (contact) {
        c.other = them;
        c.otherObject = them->object();
        c.otherTag = them->object().tag();
        c.point = point;
        c.normal = normal;
    }
    const std::vector<Handle>& targets = listenersOf(cache, object);
    Hook hook = hookOf(kind);
    // By index: a hook that adds a component to this object makes the cache look again
    // at the next event, never under this loop.
    for (size_t i = 0, n = targets.size(); i < n; ++i) {
        const Handle h = targets[i];
        if (!object.alive() || !object.activeInScene()) return;
        auto* b = dynamic_cast<Behaviour*>(resolveComponent(h));
        if (!b) continue;
        Collider* now = other.get();
        if (contact) {
            c.other = now;  // null once the other collider is gone
            world.guard(b, hook, [&] {
                if (kind == K::ContactBegin) b->onContactBegin(c);
                else b->onContactEnd(c);
            });
        } else {
            if (!now) return;
            world.guard(b, hook, [&] {
                if (kind == K::ZoneEnter) b->onZoneEnter(*now);
                else if (kind == K::ZoneStay) b->onZoneStay(*now);
                else b->onZoneExit(*now);
            });
        }
    }
}

}  // namespace

void Physics::Impl::dispatch() {
    if (events.empty()) return;
    // Hooks cannot reach the event list; it is swapped out only to keep its memory.
    std::swap(events, delivering);
    events.clear();
    ListenerCache cache;
    for (const Event& ev : delivering) {
        deliver(world, cache, ev.kind, ev.a, ev.b, ev.point, ev.normal);
        deliver(world, cache, ev.kind, ev.b, ev.a, ev.point, -ev.normal);
    }
    delivering.clear();
}

void Physics::Impl::deliverNow(EventKind kind, const Ref<Collider>& a, const Ref<Collider>& b, Vec3 point) {
    ListenerCache cache;
    deliver(world, cache, kind, a, b, point, {});
    deliver(world, cache, kind, b, a, point, {});
}

// ------------------------------------------------------------------ the step

void Physics::Impl::step(float dt) {
    ++steps;
    syncDirty();
    applyBodyFields();
    syncDirty();
    activateNear();
    kick(dt);
    bullet.stepSimulation(dt, 0);
    correctFlights(dt);
    writeBack();
    collectPairs();
    dispatch();
}

void Physics::Impl::setGravity(Vec3 g) {
    if (!g.isFinite()) {
        log().warning("Physics: gravity " + text(g) + " is not a number; kept " + text(gravity));
        return;
    }
    gravity = g;
}

// ------------------------------------------------------------------ velocities

Vec3 Physics::Impl::velocity(const RigidBody& rb) const {
    // A kinematic body moves as its code moves it: its velocity is what that code says.
    if (rb.isKinematic) return rb.velocity_;
    if (rb.entry_)
        if (btRigidBody* r = rb.entry_->rigid()) return tapVec(r->getLinearVelocity());
    return rb.velocity_;
}

void Physics::Impl::setVelocity(RigidBody& rb, Vec3 v) {
    if (!v.isFinite()) {
        log().warning("RigidBody on " + rb.object().path() + ": velocity " + text(v) + " is not a number; ignored");
        return;
    }
    rb.velocity_ = v;
    if (rb.entry_)
        if (btRigidBody* r = rb.entry_->rigid()) {
            if (rb.entry_->kinematic) return;
            r->setLinearVelocity(bt(v));
            r->activate(true);
        }
}

Vec3 Physics::Impl::angularVelocity(const RigidBody& rb) const {
    if (rb.entry_)
        if (btRigidBody* r = rb.entry_->rigid()) return tapVec(r->getAngularVelocity());
    return {};
}

// ------------------------------------------------------------------ ray casts

namespace {

// The entry distance of a ray into a box; false when it misses or starts inside.
bool rayBox(const PhysicsEntry& e, Vec3 origin, Vec3 dir, float maxT, float& tHit, Vec3& normal) {
    Quat inv = e.rot.inverse();
    Vec3 o = inv.rotate(origin - e.pos), d = inv.rotate(dir);
    const float oo[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z}, hh[3] = {e.half.x, e.half.y, e.half.z};
    float tNear = -1e30f, tFar = 1e30f;
    int axis = -1;
    float sign = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(dd[i]) < 1e-12f) {
            if (oo[i] < -hh[i] || oo[i] > hh[i]) return false;
            continue;
        }
        float t1 = (-hh[i] - oo[i]) / dd[i], t2 = (hh[i] - oo[i]) / dd[i];
        float s = -1;  // entering through the -axis face
        if (t1 > t2) {
            std::swap(t1, t2);
            s = 1;
        }
        if (t1 > tNear) {
            tNear = t1;
            axis = i;
            sign = s;
        }
        tFar = std::min(tFar, t2);
        if (tNear > tFar) return false;
    }
    if (axis < 0 || tNear < 0 || tNear > maxT) return false;
    Vec3 n{};
    (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
    tHit = tNear;
    normal = e.rot.rotate(n);
    return true;
}

bool rayCandidate(const PhysicsEntry& e) {
    return e.valid && e.box && !e.box->isTrigger() && e.object.layer() != kIgnoreRaycastLayer;
}

}  // namespace

bool Physics::Impl::raycast(Vec3 origin, Vec3 dir, float length, RaycastHit* hit) {
    if (!origin.isFinite() || !dir.isFinite() || !(length > 0) || dir.sqrLength() < 1e-20f) return false;
    syncDirty();  // see where code has put things this frame
    dir = dir.normalized();
    length = std::min(length, 1e7f);
    float best = length;
    const PhysicsEntry* found = nullptr;
    Vec3 foundNormal;
    auto test = [&](const PhysicsEntry& e) {
        float t;
        Vec3 n;
        if (rayCandidate(e) && rayBox(e, origin, dir, best, t, n)) {
            best = t;
            found = &e;
            foundNormal = n;
        }
    };
    for (PhysicsEntry* e : bodies) test(*e);
    for (PhysicsEntry* e : bigs) test(*e);
    ++visitMark;
    grid.walkRay(origin, dir, length, [&](const std::vector<PhysicsEntry*>& cell, float tEnter) {
        if (tEnter > best) return false;
        for (PhysicsEntry* e : cell) {
            if (e->visit == visitMark) continue;
            e->visit = visitMark;
            test(*e);
        }
        return true;
    });
    if (!found) return false;
    if (hit) {
        hit->collider = found->box;
        hit->object = found->object;
        hit->distance = best;
        hit->point = origin + dir * best;
        hit->normal = foundNormal;
    }
    return true;
}

}  // namespace tap
