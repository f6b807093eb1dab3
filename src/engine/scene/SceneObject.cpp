/*
 * Each call looks its handle up in the handle table and works on the ObjectNode found there, so
 * the handle itself holds no object state. Position, rotation and scale are written as local
 * values, converted from world space where needed, and the node is then told that it moved; world
 * reads bring the node's cached world values up to date first. A spin keeps a second local
 * rotation beside the live one, which must be carried along or ended whenever the rotation or
 * parent changes. Adding components and destroying are passed on to the owning scene.
 */
#include "engine/scene/SceneObject.h"

#include <algorithm>

#include "engine/reflect/ComponentType.h"
#include "engine/scene/Scene.h"

namespace tap {

namespace {
// Divides axis by axis, giving 0 where the divisor is practically zero, so a flattened parent
// cannot put infinities or NaN into a transform. With v = (4, 3, 5) and s = (2, 0, 1) the result
// is (2, 0, 5); the value on the flat axis is lost.
Vec3 safeDivide(Vec3 v, Vec3 s) {
    auto d = [](float a, float b) { return std::abs(b) < 1e-12f ? 0.f : a / b; };
    return {d(v.x, s.x), d(v.y, s.y), d(v.z, s.z)};
}
}  // namespace

ObjectNode* SceneObject::tryNode() const { return HandleTable<ObjectNode>::instance().get(h_); }

ObjectNode& SceneObject::node() const {
    ObjectNode* n = tryNode();
    // A handle that was set but finds no node belonged to a destroyed object; the message tells
    // this apart from one never set.
    if (!n) throw MissingReference(h_ ? "SceneObject (destroyed)" : "SceneObject (not set)");
    return *n;
}

bool SceneObject::alive() const { return tryNode() != nullptr; }

const std::string& SceneObject::name() const { return node().name; }
void SceneObject::setName(std::string name) const { node().name = std::move(name); }
const std::string& SceneObject::tag() const { return node().tag; }
void SceneObject::setTag(std::string tag) const { node().tag = std::move(tag); }
int SceneObject::layer() const { return node().layer; }
void SceneObject::setLayer(int layer) const { node().layer = layer; }
bool SceneObject::isTemplate() const { return node().isTemplate; }

std::string SceneObject::path() const {
    ObjectNode* n = tryNode();
    // Does not throw on an empty handle, so it can be used while building a log line or an error
    // message.
    if (!n) return "(destroyed)";
    std::vector<const std::string*> names;
    // Names are gathered from the object up to its root, then joined in reverse: "Block 3",
    // "Track" becomes "/Track/Block 3".
    for (const ObjectNode* o = n; o; o = o->parent.tryNode()) names.push_back(&o->name);
    std::string p;
    for (auto it = names.rbegin(); it != names.rend(); ++it) p += "/" + **it;
    return p;
}

bool SceneObject::activeSelf() const { return node().activeSelf; }
bool SceneObject::activeInScene() const { return node().activeInScene; }

void SceneObject::setActive(bool active) const {
    ObjectNode& n = node();
    if (n.activeSelf == active) return;
    n.activeSelf = active;
    // Only the object's own flag was written; the state in the scene also depends on its parents
    // and has to be worked out again.
    n.refreshActive();
}

Vec3 SceneObject::position() const {
    ObjectNode& n = node();
    n.updateWorld();
    return n.worldPosition;
}

void SceneObject::setPosition(Vec3 p) const {
    ObjectNode& n = node();
    if (SceneObject par = n.parent) {
        ObjectNode& pn = par.node();
        pn.updateWorld();
        // Undoes the parent's placement in reverse order: offset, rotation, then scale. Under an
        // unrotated parent at x = 10 with scale 2, world x = 14 is stored as local x = 2.
        n.localPosition = safeDivide(pn.worldRotation.inverse().rotate(p - pn.worldPosition), pn.worldScale);
    } else {
        n.localPosition = p;
    }
    n.transformMoved();
}

Vec3 SceneObject::localPosition() const { return node().localPosition; }
void SceneObject::setLocalPosition(Vec3 p) const {
    ObjectNode& n = node();
    n.localPosition = p;
    n.transformMoved();
}

Quat SceneObject::rotation() const {
    ObjectNode& n = node();
    n.updateWorld();
    return n.worldRotation;
}

void SceneObject::setRotation(Quat q) const { assignRotation(q.normalized()); }

// Expects a unit quaternion, since a root stores it as given. Setting the rotation ends any spin,
// so placedRotation() follows rotation() again.
void SceneObject::assignRotation(Quat q) const {
    ObjectNode& n = node();
    n.spun = false;
    if (SceneObject par = n.parent) {
        par.node().updateWorld();
        n.localRotation = (par.node().worldRotation.inverse() * q).normalized();
    } else {
        n.localRotation = q;
    }
    n.transformMoved();
}

Quat SceneObject::localRotation() const { return node().localRotation; }
void SceneObject::setLocalRotation(Quat q) const {
    ObjectNode& n = node();
    n.localRotation = q.normalized();
    n.spun = false;
    n.transformMoved();
}

void SceneObject::spin(Quat step) const {
    ObjectNode& n = node();
    // Only the first step of a spin saves the starting rotation. After three steps of 90 degrees
    // from 0, localRotation has turned by 270 while placedLocal is still 0.
    if (!n.spun) {
        n.placedLocal = n.localRotation;
        n.spun = true;
    }
    // As rotate() in its own axes: the same product, normalised the same way.
    n.localRotation = (n.localRotation * step).normalized();
    n.spunInPlace();
}

Quat SceneObject::placedRotation() const {
    ObjectNode& n = node();
    if (!n.spun) return rotation();
    // As the world rotation is made from the local one (Scene.cpp, placeUnder).
    if (const ObjectNode* p = n.parent.tryNode()) {
        // The parent's current rotation counts in full, its own spin included; only this object's
        // turns are left out.
        p->updateWorld();
        return (p->worldRotation * n.placedLocal).normalized();
    }
    return n.placedLocal;
}

Vec3 SceneObject::eulerAngles() const { return rotation().toEuler(); }
// Quaternions made from Euler angles are unit length already: no normalising again.
void SceneObject::setEulerAngles(Vec3 d) const { assignRotation(Quat::fromEuler(d)); }
Vec3 SceneObject::localEulerAngles() const { return localRotation().toEuler(); }
void SceneObject::setLocalEulerAngles(Vec3 d) const {
    ObjectNode& n = node();
    n.localRotation = Quat::fromEuler(d);
    n.spun = false;
    n.transformMoved();
}

Vec3 SceneObject::localScale() const { return node().localScale; }
void SceneObject::setLocalScale(Vec3 s) const {
    ObjectNode& n = node();
    n.localScale = s;
    n.transformMoved();
}

Vec3 SceneObject::worldScale() const {
    ObjectNode& n = node();
    n.updateWorld();
    return n.worldScale;
}

Vec3 SceneObject::forward() const { return rotation().rotate(Vec3::forward()); }
Vec3 SceneObject::right() const { return rotation().rotate(Vec3::right()); }
Vec3 SceneObject::up() const { return rotation().rotate(Vec3::up()); }

void SceneObject::translate(Vec3 offset, Space space) const {
    Vec3 d = space == Space::Self ? rotation().rotate(offset) : offset;
    setPosition(position() + d);
}

// Multiplying on the right turns about the object's own axes, on the left about the world's. Both
// setters end a spin, so the rotation reached becomes the placed one.
void SceneObject::rotate(Vec3 degrees, Space space) const {
    Quat q = Quat::fromEuler(degrees);
    if (space == Space::Self)
        setLocalRotation(localRotation() * q);
    else
        setRotation(q * rotation());
}

Vec3 SceneObject::transformPoint(Vec3 local) const {
    ObjectNode& n = node();
    n.updateWorld();
    return n.worldPosition + n.worldRotation.rotate(scaled(local, n.worldScale));
}

Vec3 SceneObject::inverseTransformPoint(Vec3 world) const {
    ObjectNode& n = node();
    n.updateWorld();
    // The steps of transformPoint() undone in reverse order; an axis with zero scale reads back as
    // 0.
    return safeDivide(n.worldRotation.inverse().rotate(world - n.worldPosition), n.worldScale);
}

SceneObject SceneObject::parent() const { return node().parent; }

void SceneObject::setParent(SceneObject newParent, bool keepWorld) const {
    ObjectNode& n = node();
    if (newParent == n.parent) return;
    if (newParent) {
        ObjectNode& pn = newParent.node();
        // The walk starts at the new parent itself, so an object cannot be its own parent either.
        // Both checks come before the first change, so a throw leaves the hierarchy as it was.
        for (SceneObject p = newParent; p; p = p.node().parent)
            if (p == *this) throw std::invalid_argument("setParent: " + path() + " cannot go under its own child");
        if (pn.scene != n.scene) throw std::invalid_argument("setParent: objects of different scenes");
    }
    // World values are taken while the old parent is still linked, as they can no longer be
    // derived from it afterwards.
    Vec3 wp = position();
    Quat wr = rotation();
    Quat placed = placedRotation();
    Vec3 ws = worldScale();
    if (SceneObject old = n.parent) std::erase(old.node().children, *this);
    n.parent = newParent;
    // The object becomes the last child, whatever its index was under the old parent.
    if (newParent) newParent.node().children.push_back(*this);
    if (keepWorld) {
        if (newParent) {
            ObjectNode& pn = newParent.node();
            pn.updateWorld();
            n.localPosition = safeDivide(pn.worldRotation.inverse().rotate(wp - pn.worldPosition), pn.worldScale);
            n.localRotation = (pn.worldRotation.inverse() * wr).normalized();
            // The placed rotation is converted like the live one and `spun` is left alone, so a
            // running spin survives the move.
            n.placedLocal = (pn.worldRotation.inverse() * placed).normalized();
            // World scale 3 under a parent of scale 2 gives local scale 1.5.
            n.localScale = safeDivide(ws, pn.worldScale);
        } else {
            n.localPosition = wp;
            n.localRotation = wr;
            n.placedLocal = placed;
            n.localScale = ws;
        }
    }
    n.transformMoved();
    n.refreshActive();
}

const std::vector<SceneObject>& SceneObject::children() const { return node().children; }
int SceneObject::childCount() const { return static_cast<int>(node().children.size()); }
SceneObject SceneObject::child(int index) const {
    auto& c = node().children;
    if (index < 0 || index >= static_cast<int>(c.size()))
        throw MissingReference("child " + std::to_string(index) + " of " + path());
    return c[index];
}

// An empty path returns the object itself. Each level follows only the first child with that name
// and never goes back: if two children are called "A" and only the second has a "B", "A/B" finds
// nothing.
SceneObject SceneObject::findChild(std::string_view p) const {
    SceneObject cur = *this;
    while (!p.empty()) {
        size_t slash = p.find('/');
        std::string_view part = p.substr(0, slash);
        SceneObject next;
        for (SceneObject c : cur.children())
            if (c.name() == part) {
                next = c;
                break;
            }
        if (!next) return {};
        cur = next;
        p = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
    }
    return cur;
}

Component& SceneObject::addComponent(const ComponentType& type) const {
    return node().scene->attach(*this, type.create());
}

Component* SceneObject::firstOfType(const ComponentType& type) const {
    // Entries can be null, so they are skipped here and in components().
    for (auto& c : node().components)
        if (c && c->componentType().derivesFrom(type)) return c.get();
    return nullptr;
}

std::vector<Component*> SceneObject::components() const {
    std::vector<Component*> out;
    for (auto& c : node().components)
        if (c) out.push_back(c.get());
    return out;
}

Scene& SceneObject::scene() const { return *node().scene; }
World& SceneObject::world() const { return node().scene->world(); }

void SceneObject::destroy() const {
    // An empty handle is ignored rather than reported, so destroying something already gone is
    // harmless.
    if (ObjectNode* n = tryNode()) n->scene->requestDestroy(*this);
}

void SceneObject::destroyAfter(float seconds) const {
    ObjectNode* n = tryNode();
    if (!n) return;
    if (seconds <= 0) {
        destroy();
        return;
    }
    // The handle is passed, not the node, because the object may be destroyed before the delay
    // runs out.
    n->scene->host().destroyLater(h_, seconds);
}

void SceneObject::destroyNow() const {
    if (ObjectNode* n = tryNode()) n->scene->destroyNow(*this);
}

}  // namespace tap
