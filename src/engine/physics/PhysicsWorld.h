#pragma once
// Inside the physics service: the Bullet world and our record of every collider.
// Engine code only (benchmarks and the service itself); it includes Bullet.
//
// Every enabled collider on an active object has an entry. Static entries (no rigid
// body) live in a spatial grid and join the Bullet world only while a rigid body is
// near; entries that carry a rigid body are always in it. An entry is re-sent to
// Bullet only when its object moved or its fields changed.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/math/Rotation.h"
#include "engine/physics/Physics.h"
#include "engine/physics/StaticGrid.h"

namespace tap {

// A pair starts touching when it is this near and the touching patch has an area (at
// least a tenth of the smaller box's width each way, and kPatchSize: boxes that only
// share an edge, as the line over a seam does with the next box, do not touch yet), or
// at once when it overlaps deeper than kDeepDistance. It stays touching up to
// kKeepDistance, so that a body resting or sliding never flickers. Bullet gives two
// boxes no contact points while they are apart, so a contact of boxes begins, in effect,
// once they touch; the sweeps (Physics::nextContact) begin one there, with the same
// patch and depth.
constexpr float kBeginDistance = 1e-3f;
constexpr float kDeepDistance = -5e-3f;
constexpr float kKeepDistance = 0.01f;
constexpr float kPatchSize = 1e-3f;

enum class EntryRole : uint8_t { Static, Body, Orphan };  // Orphan: a body without a collider

struct PhysicsEntry {
    BoxCollider* box = nullptr;  // null for an orphan
    RigidBody* body = nullptr;   // for Body and Orphan
    SceneObject object;
    uint32_t seq = 0;  // creation order: fixes the order of events
    EntryRole role = EntryRole::Static;

    bool valid = false;     // finite, positive extent: takes part
    bool placed = false;    // in the grid / big list / body list
    bool inWorld = false;   // inside the Bullet world
    bool big = false;       // too big for the grid: always in the world
    bool dirty = false;     // moved since the last sync
    bool reported = false;  // its bad input was logged
    // A static zone that only turns in place, far from every body: its grid cells are
    // those of its bounding sphere (the same at any turn), and its rotation is read
    // only when a body comes near (poseStale till then).
    bool turning = false;
    bool poseStale = false;
    // A body whose pairs with static zones are decided by the boxes (Physics::nextZoneCrossing).
    bool exact = false;

    // The shape as last sent, and the object's position and the box's size it came from.
    Vec3 center{}, scale{1, 1, 1};
    Vec3 objectPos{}, size{1, 1, 1};
    bool zone = false;
    // The world box: centre, rotation, half extents, bounds.
    Vec3 pos{};
    Quat rot{};
    Vec3 half{0.5f, 0.5f, 0.5f};
    Vec3 lo{}, hi{};
    bool aligned = false;  // its axes are the world's (up to order and sign): the box is its bounds

    CellRange cells;
    CellRange reach;          // a body's: the cells whose colliders it may touch soon
    bool reachKnown = false;
    uint64_t visit = 0;       // dedupe mark of grid walks
    uint64_t lastNeeded = 0;  // the step in which a body was last near
    size_t allIndex = 0;
    size_t listIndex = 0;     // in residents_, big_ or bodies_

    // Applied rigid body settings.
    float mass = 1;
    bool kinematic = false, gravity = true;
    bool freeze[3] = {false, false, false};
    btVector3 flightVelocity{0, 0, 0};  // its velocity before the step's contacts

    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> co;  // a btRigidBody for Body and Orphan

    btRigidBody* rigid() const { return role == EntryRole::Static ? nullptr : static_cast<btRigidBody*>(co.get()); }
};

struct Physics::Impl {
    explicit Impl(World& world);
    ~Impl();

    // --- from the components
    void addCollider(BoxCollider& c);
    void removeCollider(Collider& c);
    void colliderMoved(PhysicsEntry& e);
    void shapeChanged(PhysicsEntry& e);
    void bodyChanged(SceneObject object);
    /// A RigidBody joined (+1) or left (-1) an object. An object that never had one
    /// keeps every collider static, so adding or removing one of its colliders changes
    /// no other (thousands of colliders on one object stay linear to build and clear).
    void rigidBodyAttached(SceneObject object, int change);
    Vec3 velocity(const RigidBody& rb) const;
    void setVelocity(RigidBody& rb, Vec3 v);
    Vec3 angularVelocity(const RigidBody& rb) const;

    // --- zones met on a body's way (ZoneSweep.cpp)
    /// With `solid`: also the first contact with a static solid tagged `solidTag` on the
    /// same way (nextContact), in the same walk of the grid.
    std::optional<Physics::ZoneCrossing> nextCrossing(Collider& mover, Vec3 offset, std::string_view solidTag = {},
                                                      std::optional<Physics::SolidContact>* solid = nullptr);
    void cross(Collider& mover, const Physics::ZoneCrossing& c);
    std::optional<double> nextLanding(Collider& mover, Vec3 offset);
    std::optional<double> supportEnds(Collider& mover, Vec3 offset, float below);
    std::optional<Physics::SolidContact> nextContact(Collider& mover, Vec3 offset, std::string_view tag);
    /// In each step: the pairs of exact bodies with static zones, from their boxes.
    void exactPairs();
    std::vector<PhysicsEntry*> exactBodies;
    /// Static entries whose bounds may meet [lo, hi], each once.
    template <class F>
    void forStaticNear(Vec3 lo, Vec3 hi, F&& fn);

    // --- service
    void step(float dt);
    bool raycast(Vec3 origin, Vec3 dir, float length, RaycastHit* hit);
    void setGravity(Vec3 g);

    World& world;
    Vec3 gravity = Physics::kDefaultGravity;
    PhysicsEntry* writing = nullptr;  // the entry whose pose is being written back
    uint64_t steps = 0;

    /// Only the colliders near a body are in Bullet's world, so its contacts are few:
    /// pools of 256 (Bullet allocates beyond them) instead of the default 4096, which
    /// cost every world megabytes written before its first step.
    static btDefaultCollisionConstructionInfo poolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 256;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
        return info;
    }
    btDefaultCollisionConfiguration config{poolSizes()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld bullet{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<PhysicsEntry>> all;
    std::vector<PhysicsEntry*> residents;  // static, in the world because a body is near
    std::vector<PhysicsEntry*> bigs;       // static, always in the world
    std::vector<PhysicsEntry*> bodies;     // Body and Orphan
    std::vector<PhysicsEntry*> dirty;
    std::vector<PhysicsEntry*>* syncing = nullptr;  // the list syncDirty() walks
    StaticGrid grid;
    uint64_t visitMark = 0;
    uint32_t nextSeq = 1;

    struct Pair {
        PhysicsEntry* a;  // lower seq
        PhysicsEntry* b;
        bool zone;
        uint64_t seen;
        Vec3 point, normal;  // normal points from b toward a
    };
    std::unordered_map<uint64_t, Pair> pairs;
    std::unordered_map<uint64_t, int> rigidBodiesOn;  // by object handle; objects with none are absent

    enum class EventKind : uint8_t { ZoneExit, ContactEnd, ZoneEnter, ContactBegin, ZoneStay };
    struct Event {
        EventKind kind;
        uint64_t key;
        Ref<Collider> a, b;
        Vec3 point, normal;
    };
    std::vector<Event> events, delivering;
    /// Delivers one event to both sides now (a sweep's crossing).
    void deliverNow(EventKind kind, const Ref<Collider>& a, const Ref<Collider>& b, Vec3 point);
    static uint64_t keyOf(const PhysicsEntry& a, const PhysicsEntry& b) {
        return a.seq < b.seq ? (uint64_t(a.seq) << 32) | b.seq : (uint64_t(b.seq) << 32) | a.seq;
    }

private:
    PhysicsEntry& newEntry();
    void destroyEntry(PhysicsEntry& e);
    void refreshObject(SceneObject object);
    bool hasRigidBody(SceneObject object) const;
    void setRole(PhysicsEntry& e, EntryRole role, RigidBody* rb);
    bool computeBox(PhysicsEntry& e);
    bool onlyTurned(const PhysicsEntry& e) const;
    void place(PhysicsEntry& e);
    void unplace(PhysicsEntry& e);
    void enterWorld(PhysicsEntry& e);
    void leaveWorld(PhysicsEntry& e);
    void buildObject(PhysicsEntry& e);
    void applyShape(PhysicsEntry& e);
    void applyBodySettings(PhysicsEntry& e, bool force);
    void sendPose(PhysicsEntry& e);
    void sync(PhysicsEntry& e);
    void forgetContactPoints(PhysicsEntry& e);
    void syncDirty();
    void applyBodyFields();
    void activateNear();
    bool nearBody(const CellRange& r) const;
    void join(PhysicsEntry& e);
    void kick(float dt);
    void correctFlights(float dt);
    void writeBack();
    void collectPairs();
    void dispatch();
    void erasePairsOf(PhysicsEntry& e);
    void removeFromList(std::vector<PhysicsEntry*>& list, PhysicsEntry& e);
};

}  // namespace tap
