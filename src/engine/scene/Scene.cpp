/*
 * Keeps a scene's tree of objects and their components: placement, activity, lookup, cloning and
 * destruction. A change to an object walks down its tree, marking world placements stale or
 * recomputing activity, while world placements are worked out only when asked for. Components
 * enter through attach() or clone(), which list them by type, and leave through takeOut().
 * Destruction leaves null holes in the lists and parks the memory in two graveyards, so every loop
 * over those lists tests for null. endOfFrame() frees that memory and closes the holes once there
 * are enough of them.
 */
#include "engine/scene/Scene.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace tap {

// ------------------------------------------------------------------ ObjectNode

// Trees may be as deep as a file makes them (an object the parent of the next, 100,000
// deep): every walk here keeps its own stack rather than the thread's.

namespace {

// The parent's world fields are read as they stand, so the parent must be clean before this runs.
// The parent's scale applies to the local position before its rotation does: under an unrotated
// parent at x = 10 with scale 2, a child at local x = 1 lands at 10 + 2 * 1 = 12.
void placeUnder(const ObjectNode& n) {
    if (const ObjectNode* p = n.parent.tryNode()) {
        n.worldRotation = (p->worldRotation * n.localRotation).normalized();
        n.worldScale = scaled(p->worldScale, n.localScale);
        n.worldPosition = p->worldPosition + p->worldRotation.rotate(scaled(p->worldScale, n.localPosition));
    } else {
        n.worldRotation = n.localRotation;
        n.worldScale = n.localScale;
        n.worldPosition = n.localPosition;
    }
    n.worldDirty = false;
}

/// Stacks for the walks below, kept for the next walk so that a warm frame allocates
/// nothing; one a nesting level, since a hook a walk sets off may start another (a
/// deque never moves what it holds).
template <class T>
class WalkStack {
public:
    // Clearing keeps the capacity, which is what saves the next walk its allocation.
    WalkStack() : v_(acquire()) { v_.clear(); }
    // Gives the level back, so stacks must end in the reverse order of their making; as local
    // variables they do.
    ~WalkStack() { --depth(); }
    WalkStack(const WalkStack&) = delete;
    WalkStack& operator=(const WalkStack&) = delete;
    std::vector<T>& operator*() { return v_; }
    std::vector<T>* operator->() { return &v_; }

private:
    static std::deque<std::vector<T>>& pool() {
        // One pool for each thread, so that walks on two threads never share a stack and need no
        // lock.
        thread_local std::deque<std::vector<T>> p;
        return p;
    }
    static size_t& depth() {
        thread_local size_t d = 0;
        return d;
    }
    static std::vector<T>& acquire() {
        auto& p = pool();
        if (depth() == p.size()) p.emplace_back();
        return p[depth()++];
    }
    std::vector<T>& v_;
};

}  // namespace

void ObjectNode::updateWorld() const {
    // A clean object counts as up to date without a look at its ancestors. That holds because a
    // move marks everything under the moved object, not just the object itself.
    if (!worldDirty) return;
    const ObjectNode* p = parent.tryNode();
    // The common case, with no dirty parent, needs no stack.
    if (!p || !p->worldDirty) {
        placeUnder(*this);
        return;
    }
    // The dirty ancestors, nearest first, up to a clean one or the root.
    WalkStack<const ObjectNode*> chain;
    for (const ObjectNode* n = this; n && n->worldDirty; n = n->parent.tryNode()) chain->push_back(n);
    // Backwards, since each placement reads its parent's: with A over B over C all dirty, the
    // chain is C, B, A and the placing goes A, B, C.
    for (auto it = chain->rbegin(); it != chain->rend(); ++it) placeUnder(**it);
}

namespace {

/// Calls `visit` on `top` and everything under it, parents before their children and
/// children in order. The objects are held by handle: a hook that `visit` sets off may
/// destroy some of them, which are then skipped.
template <class Visit>
void walkDown(ObjectNode& top, Visit visit) {
    visit(top);
    // If `visit` destroyed `top`, its node still waits in the graveyard with its child list
    // emptied, so this read is valid and the walk ends here.
    if (top.children.empty()) return;
    WalkStack<SceneObject> stack;
    // Pushed in reverse so that the first child is popped first. For children a and b the stack is
    // b, a: a comes off, its own children go on top, and b waits until all of them are done.
    for (auto it = top.children.rbegin(); it != top.children.rend(); ++it) stack->push_back(*it);
    while (!stack->empty()) {
        ObjectNode* n = stack->back().tryNode();
        stack->pop_back();
        if (!n) continue;
        visit(*n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack->push_back(*it);
    }
}

}  // namespace

void ObjectNode::transformMoved() {
    walkDown(*this, [](ObjectNode& n) {
        // Marked before the components are told, so that one asking for its placement in
        // transformChanged() gets a fresh one.
        n.worldDirty = true;
        // The count spares objects without watchers the pass over their components.
        if (n.transformWatchers > 0)
            for (auto& c : n.components)
                if (c && c->watchesTransform_) c->transformChanged();
    });
}

void ObjectNode::spunInPlace() {
    walkDown(*this, [this](ObjectNode& n) {
        n.worldDirty = true;
        // Only the spun object's own components may opt out. Those of objects below it are told
        // regardless, because the spin carries these objects around.
        if (n.transformWatchers > 0)
            for (auto& c : n.components)
                if (c && c->watchesTransform_ && (&n != this || c->followsSpin_)) c->transformChanged();
    });
}

void ObjectNode::refreshActive() {
    walkDown(*this, [](ObjectNode& n) {
        ObjectNode* p = n.parent.tryNode();
        // Reads the parent's activeInScene, which is already right because the walk reaches
        // parents first. A template is never active, whatever its activeSelf says.
        bool now = n.activeSelf && !n.isTemplate && (!p || p->activeInScene);
        if (now != n.activeInScene) {
            n.activeInScene = now;
            for (auto& c : n.components)
                if (c) n.scene->componentActivationChanged(*c);
        }
    });
}

// ------------------------------------------------------------------ Scene

Scene::Scene(SceneHost& host, std::string name, int buildIndex)
    : host_(&host), world_(&host.world()), name_(std::move(name)), buildIndex_(buildIndex) {}

// Runs the components' detached() hooks while the scene's members still exist.
Scene::~Scene() { clear(); }

ObjectNode& Scene::newNode(std::string name, SceneObject parent, bool isTemplate) {
    auto node = std::make_unique<ObjectNode>();
    ObjectNode& n = *node;
    n.scene = this;
    n.name = std::move(name);
    n.isTemplate = isTemplate;
    // Objects and components draw from the same counter, so their orders can be compared and none
    // repeats.
    n.order = nextOrder_++;
    n.handle = HandleTable<ObjectNode>::instance().add(&n);
    n.index = nodes_.size();
    nodes_.push_back(std::move(node));
    ++liveObjects_;
    SceneObject self(n.handle);
    if (parent) {
        ObjectNode& pn = parent.node();
        if (pn.scene != this) throw std::invalid_argument("parent belongs to another scene");
        n.parent = parent;
        pn.children.push_back(self);
        // Whatever is made under a template is a template too, even when the caller asked for a
        // live object.
        n.isTemplate = n.isTemplate || pn.isTemplate;
    }
    n.activeInScene = n.activeSelf && !n.isTemplate && (!parent || parent.node().activeInScene);
    return n;
}

SceneObject Scene::create(std::string name, SceneObject parent) {
    return SceneObject(newNode(std::move(name), parent, false).handle);
}

SceneObject Scene::createTemplate(std::string name, SceneObject parent) {
    return SceneObject(newNode(std::move(name), parent, true).handle);
}

// Takes ownership of the component. The steps go from the inside out: the object and handle are
// set and the component is listed before attached() runs, and activationChanged() comes only after
// attached().
Component& Scene::attach(SceneObject object, std::unique_ptr<Component> component) {
    ObjectNode& n = object.node();
    Component& c = *component;
    c.object_ = object;
    c.order_ = nextOrder_++;
    // A handle from reserveHandle() is kept, so references made to it earlier still reach this
    // component. The table is asked as well, because a stored handle may be out of date.
    if (!c.handle_ || HandleTable<Component>::instance().get(c.handle_) != &c)
        c.handle_ = HandleTable<Component>::instance().add(&c);
    n.components.push_back(std::move(component));
    if (c.watchesTransform_) ++n.transformWatchers;
    // Templates stay out of the lists, so neither lookups by type nor the behaviour lists ever
    // hold them.
    if (!n.isTemplate) index(c);
    c.attached();
    componentActivationChanged(c);
    return c;
}

// Lets references to a component be made before it is attached; attach() then keeps the same
// handle.
void Scene::reserveHandle(Component& c) {
    if (!c.handle_ || HandleTable<Component>::instance().get(c.handle_) != &c)
        c.handle_ = HandleTable<Component>::instance().add(&c);
}

// The table entry is removed only while it still leads to this component, so a stale handle costs
// nobody else their slot.
void Scene::releaseHandle(Component& c) {
    if (c.handle_ && HandleTable<Component>::instance().get(c.handle_) == &c) HandleTable<Component>::instance().remove(c.handle_);
    c.handle_ = {};
}

void Scene::index(Component& c) {
    // Listed under its own type and every base, so that a lookup by a base type finds derived
    // components too.
    for (const ComponentType* t = &c.componentType(); t; t = t->base()) byType_[t].push_back(&c);
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        behaviours_.push_back(b);
        const ComponentType& type = c.componentType();
        // The narrower lists hold only behaviours whose type has its own hook, which keeps the
        // others out of the per-frame passes.
        if (type.hasOwnFrame()) frameBehaviours_.push_back(b);
        if (type.hasOwnLateFrame()) lateFrameBehaviours_.push_back(b);
    }
}

namespace {
void dropFromBack(std::vector<Behaviour*>& list, Behaviour* b) {
    // From the back: what is destroyed during a run is mostly what was made lately.
    auto pos = std::find(list.rbegin(), list.rend(), b);
    // Nulled rather than erased: the other entries keep their places, and compact() drops the hole
    // later.
    if (pos != list.rend()) *pos = nullptr;
}
}  // namespace

void Scene::unindex(Component& c) {
    for (const ComponentType* t = &c.componentType(); t; t = t->base()) {
        auto it = byType_.find(t);
        if (it == byType_.end()) continue;
        // From the back: what is destroyed during a run is mostly what was made lately.
        auto& v = it->second;
        auto pos = std::find(v.rbegin(), v.rend(), &c);
        if (pos != v.rend()) *pos = nullptr;
    }
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        dropFromBack(behaviours_, b);
        const ComponentType& type = c.componentType();
        if (type.hasOwnFrame()) dropFromBack(frameBehaviours_, b);
        if (type.hasOwnLateFrame()) dropFromBack(lateFrameBehaviours_, b);
        // A behaviour that leaves before it has begun must not stay waiting, since its memory goes
        // at the end of the frame.
        unbegun_.erase(c.order_);
    }
    // One for each component, though it may have left a hole in several lists.
    ++tombstones_;
}

// Safe to call more often than needed: lastActive_ holds the last state told, so
// activationChanged() runs only on a real change. A behaviour that has not begun joins the waiting
// ones when it turns active and leaves them when it turns inactive. Its key is order_, so it
// returns to its old place in the queue.
void Scene::componentActivationChanged(Component& c) {
    bool now = c.activeAndEnabled();
    if (now == c.lastActive_) return;
    c.lastActive_ = now;
    if (!c.begun_ && !c.object_.node().isTemplate)
        if (auto* b = dynamic_cast<Behaviour*>(&c)) {
            if (now) unbegun_.emplace(c.order_, b);
            else unbegun_.erase(c.order_);
        }
    c.activationChanged(now);
}

// Hands out the next behaviour due to begin, in order of arrival, or null when none is left past
// `after`. With 5, 8 and 9 waiting and `after` at 5, an inactive 8 is dropped and 9 is returned,
// leaving `after` at 9. One that starts waiting with an order at or below `after` is left for a
// pass that begins lower.
Behaviour* Scene::takeUnbegun(uint64_t& after) {
    for (auto it = unbegun_.upper_bound(after); it != unbegun_.end(); it = unbegun_.erase(it)) {
        Behaviour* b = it->second;
        after = it->first;
        if (b->begun_ || !b->activeAndEnabled()) continue;
        // Out of the map before the caller gets it, so whatever its hook adds or removes there
        // cannot disturb this search, which starts afresh from `after`.
        unbegun_.erase(it);
        return b;
    }
    return nullptr;
}

// Asks only that the object is active: a disabled component on an active object is found as well.
Component* Scene::findFirst(const ComponentType& type) const {
    auto it = byType_.find(&type);
    if (it == byType_.end()) return nullptr;
    for (Component* c : it->second)
        if (c && c->object_.node().activeInScene) return c;
    return nullptr;
}

std::vector<Component*> Scene::findAll(const ComponentType& type) const {
    std::vector<Component*> out;
    auto it = byType_.find(&type);
    if (it == byType_.end()) return out;
    for (Component* c : it->second)
        if (c && c->object_.node().activeInScene) out.push_back(c);
    return out;
}

SceneObject Scene::findWithTag(std::string_view tag) const {
    for (auto& n : nodes_)
        if (n && n->activeInScene && n->tag == tag) return SceneObject(n->handle);
    return {};
}

std::vector<SceneObject> Scene::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject> out;
    for (auto& n : nodes_)
        if (n && n->activeInScene && n->tag == tag) out.emplace_back(n->handle);
    return out;
}

// For "Line/Head" the root is matched on "Line" and findChild() gets "Head". Several roots may
// share a name, so one without the child does not end the search. Inactive roots count, templates
// do not.
SceneObject Scene::find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (auto& n : nodes_) {
        if (!n || n->isTemplate || n->parent || n->name != first) continue;
        SceneObject root(n->handle);
        if (slash == std::string_view::npos) return root;
        if (SceneObject c = root.findChild(path.substr(slash + 1))) return c;
    }
    return {};
}

std::vector<SceneObject> Scene::roots(bool templates) const {
    std::vector<SceneObject> out;
    for (auto& n : nodes_)
        if (n && !n->parent && (templates || !n->isTemplate)) out.emplace_back(n->handle);
    return out;
}

std::vector<SceneObject> Scene::objects(bool templates) const {
    std::vector<SceneObject> out;
    for (auto& n : nodes_)
        if (n && (templates || !n->isTemplate)) out.emplace_back(n->handle);
    return out;
}

// ------------------------------------------------------------------ clone

namespace {

struct CloneMap {
    std::unordered_map<uint64_t, Handle> objects, components;
    // Packs slot and generation into one number without overlap: slot 3, generation 2 gives 3 *
    // 2^32 + 2 = 12884901890.
    static uint64_t key(Handle h) { return (uint64_t(h.slot) << 32) | h.gen; }
};

// Turns references into the copied tree towards the copies. One that points outside the tree is
// not in the map and stays as it is, so a clone shares its outside references with the original.
void remapValue(const TypeDesc& t, void* v, const CloneMap& map) {
    switch (t.kind) {
        case Kind::ObjectRef: {
            auto& o = *static_cast<SceneObject*>(v);
            auto it = map.objects.find(CloneMap::key(o.handle()));
            if (it != map.objects.end()) o = SceneObject(it->second);
            break;
        }
        case Kind::ComponentRef: {
            // Every Ref<T> has the same layout: one Handle.
            auto& h = *static_cast<Handle*>(v);
            auto it = map.components.find(CloneMap::key(h));
            if (it != map.components.end()) h = it->second;
            break;
        }
        case Kind::Array: {
            size_t n = t.arraySize(v);
            for (size_t i = 0; i < n; ++i) remapValue(*t.element, t.arrayAt(v, i), map);
            break;
        }
        case Kind::Record:
            for (auto& f : t.fields) f.write(v, [&](void* fv) { remapValue(*f.type, fv, map); });
            break;
        default: break;
    }
}

// Judges by type alone, so that clone() writes only the fields that can hold a reference a second
// time, and runs no other setter again.
bool holdsReferences(const TypeDesc& t) {
    switch (t.kind) {
        case Kind::ObjectRef:
        case Kind::ComponentRef: return true;
        case Kind::Array: return holdsReferences(*t.element);
        case Kind::Record:
            return std::any_of(t.fields.begin(), t.fields.end(), [](auto& f) { return holdsReferences(*f.type); });
        default: return false;
    }
}

}  // namespace

SceneObject Scene::clone(SceneObject original) {
    // Position and rotation are taken in world space, as the longer form expects, so the copy
    // lands exactly on the original.
    return clone(original, original.position(), original.rotation(), original.parent());
}

SceneObject Scene::clone(SceneObject original, Vec3 position, Quat rotation, SceneObject parent) {
    ObjectNode& src = original.node();
    CloneMap map;
    std::vector<std::pair<Component*, const Component*>> made;
    std::vector<ObjectNode*> madeNodes;

    // Copy the tree; components get their fields but are not attached yet, so that
    // no engine service sees a half-copied component.
    struct Pending {
        SceneObject object;
        std::unique_ptr<Component> component;
    };
    std::vector<Pending> pending;
    auto copyTree = [&](auto& self, const ObjectNode& from, SceneObject newParent) -> SceneObject {
        // Asks for a live object even when the source is a template, which is how a template
        // yields usable copies.
        ObjectNode& n = newNode(from.name, newParent, false);
        n.tag = from.tag;
        n.layer = from.layer;
        n.activeSelf = from.activeSelf;
        n.localPosition = from.localPosition;
        n.localRotation = from.localRotation;
        n.spun = from.spun;
        n.placedLocal = from.placedLocal;
        n.localScale = from.localScale;
        SceneObject self_(n.handle);
        map.objects[CloneMap::key(from.handle)] = n.handle;
        madeNodes.push_back(&n);
        for (auto& c : from.components) {
            if (!c) continue;
            const ComponentType& type = c->componentType();
            auto copy = type.create();
            // Properties are set through their setters, on a copy no service sees yet.
            for (auto& f : type.fields())
                f.write(static_cast<void*>(copy.get()), [&](void* to) {
                    f.read(static_cast<const void*>(c.get()), [&](const void* from) { f.type->copy(to, from); });
                });
            // Set directly: setEnabled() is for components already in a scene, and this one has no
            // object yet.
            copy->enabled_ = c->enabled_;
            made.emplace_back(copy.get(), c.get());
            pending.push_back({self_, std::move(copy)});
        }
        for (SceneObject ch : from.children) self(self, ch.node(), self_);
        return self_;
    };
    SceneObject root = copyTree(copyTree, src, parent);

    // Handles for the new components first, so references can be remapped before
    // anything is attached.
    for (auto& p : pending) p.component->handle_ = HandleTable<Component>::instance().add(p.component.get());
    // The map must be complete before any field is rewritten, as a component may refer to one
    // copied after it.
    for (auto& [copy, from] : made) map.components[CloneMap::key(from->handle_)] = copy->handle_;
    for (auto& [copy, from] : made)
        for (auto& f : copy->componentType().fields())
            if (holdsReferences(*f.type))
                f.write(static_cast<void*>(copy), [&](void* v) { remapValue(*f.type, v, map); });

    ObjectNode& rn = root.node();
    rn.localPosition = position;
    rn.localRotation = rotation.normalized();
    // The given rotation is a new starting point, so the spin state copied from the source no
    // longer applies to the root.
    rn.spun = false;
    if (parent) {
        // Placement is given in world space.
        root.setPosition(position);
        root.setRotation(rotation);
    }
    // newNode() worked out activity before activeSelf was copied, so it is redone here, parents
    // first. The nodes hold no components yet, so nobody is told; that happens after attached()
    // below.
    for (ObjectNode* n : madeNodes) n->refreshActive();

    for (auto& p : pending) {
        ObjectNode& n = p.object.node();
        Component& c = *p.component;
        c.object_ = p.object;
        // Fresh orders in copying order, so the copies begin parents before children.
        c.order_ = nextOrder_++;
        n.components.push_back(std::move(p.component));
        if (c.watchesTransform_) ++n.transformWatchers;
        index(c);
    }
    // A second loop, so that the first attached() already finds every copied component in place
    // and listed.
    for (auto& [copy, from] : made) {
        copy->attached();
        componentActivationChanged(*copy);
    }
    root.node().transformMoved();
    return root;
}

// ------------------------------------------------------------------ destruction

void Scene::destroyTree(ObjectNode& top) {
    // Children before their parent, in order, as a recursive walk would go: each frame
    // holds the children its object had when it was reached.
    struct Frame {
        SceneObject object;
        // A copy of the list, because hooks and destroyOne() may change the object's own one
        // meanwhile.
        std::vector<SceneObject> children;
        size_t next = 0;
    };
    // For a top with children a and b, where a holds a1, the order is a1, a, b, top.
    std::vector<Frame> stack;
    stack.push_back({SceneObject(top.handle), top.children});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.children.size()) {
            // The frame is finished with before the push below, which may move the stack's storage
            // and leave `f` dangling.
            SceneObject ch = f.children[f.next++];
            if (ObjectNode* c = ch.tryNode()) stack.push_back({ch, c->children});
            continue;
        }
        // Copied out first, since popping ends the frame that `f` refers to.
        SceneObject object = f.object;
        stack.pop_back();
        // Only the top leaves a parent that stays; the others' parents go next, so
        // taking each out of its parent's list (a wide tree's square) is skipped.
        if (ObjectNode* n = object.tryNode()) destroyOne(*n, stack.empty());
    }
}

void Scene::destroyOne(ObjectNode& n, bool leaveParent) {
    for (auto& c : n.components)
        if (c) takeOut(*c, n.isTemplate);
    // The memory goes at the end of the frame: the hook that destroyed its own object
    // may still be running.
    for (auto& c : n.components)
        if (c) componentGraveyard_.push_back(std::move(c));
    n.components.clear();
    // A walk that still holds this node then finds nothing under it.
    n.children.clear();
    if (SceneObject p = n.parent; p && leaveParent)
        if (ObjectNode* pn = p.tryNode()) std::erase(pn->children, SceneObject(n.handle));
    // After the components' hooks, so that detached() can still reach its object.
    HandleTable<ObjectNode>::instance().remove(n.handle);
    // The slot is emptied but not erased, which keeps every other node's index true.
    if (n.index < nodes_.size() && nodes_[n.index].get() == &n) {
        graveyard_.push_back(std::move(nodes_[n.index]));
        ++tombstones_;
    }
    --liveObjects_;
}

// Undoes attach() in reverse: deactivated, detached, unlisted, and the handle last, so references
// to the component still work inside its own hooks.
void Scene::takeOut(Component& c, bool isTemplate) {
    if (c.lastActive_) {
        c.lastActive_ = false;
        c.activationChanged(false);
    }
    c.detached();
    // clear() empties the lists as a whole, so searching them for each component would be wasted
    // work.
    if (!isTemplate && !clearing_) unindex(c);
    HandleTable<Component>::instance().remove(c.handle_);
}

void Scene::removeComponent(Component& c) {
    ObjectNode* n = c.object().tryNode();
    if (!n) return;
    auto it = std::find_if(n->components.begin(), n->components.end(), [&](const auto& p) { return p.get() == &c; });
    if (it == n->components.end()) return;
    takeOut(c, n->isTemplate);
    // Its memory goes at the end of the frame, as a destroyed object's does.
    componentGraveyard_.push_back(std::move(*it));
    n->components.erase(it);
}

// Takes effect at once. An object already gone is passed over, so a queued child whose queued
// parent went first does no harm.
void Scene::destroyNow(SceneObject object) {
    if (ObjectNode* n = object.tryNode()) destroyTree(*n);
}

void Scene::requestDestroy(SceneObject object) {
    ObjectNode& n = object.node();
    // Asking twice in a frame queues the object once. It stays usable until endOfFrame().
    if (n.destroyPending) return;
    n.destroyPending = true;
    pendingDestroy_.push_back(object);
}

void Scene::endOfFrame() {
    // Destruction requested while destroying (onDestroy-like cascades) runs too.
    while (!pendingDestroy_.empty()) {
        // Taken aside, because hooks run by the loop may queue more objects while it goes over
        // this list.
        auto list = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (SceneObject o : list) destroyNow(o);
    }
    componentGraveyard_.clear();
    graveyard_.clear();
    // Compacting touches every list, so it waits until the holes are worth it: 300 tombstones
    // trigger it with 500 node slots (600 > 500) but not with 700.
    if (tombstones_ > 256 && tombstones_ * 2 > nodes_.size()) compact();
}

void Scene::compact() {
    std::erase(nodes_, nullptr);
    // destroyOne() finds a node's slot through its index, so each must follow its node's move.
    for (size_t i = 0; i < nodes_.size(); ++i) nodes_[i]->index = i;
    std::erase(behaviours_, nullptr);
    std::erase(frameBehaviours_, nullptr);
    std::erase(lateFrameBehaviours_, nullptr);
    for (auto& [t, v] : byType_) std::erase(v, nullptr);
    tombstones_ = 0;
}

void Scene::clear() {
    clearing_ = true;
    // Whole trees go from their roots. Destroying only nulls slots in nodes_ and so does not upset
    // this loop.
    for (auto& n : nodes_)
        if (n && !n->parent) destroyTree(*n);
    // Picks up what no root led to.
    for (auto& n : nodes_)
        if (n) destroyTree(*n);
    pendingDestroy_.clear();
    componentGraveyard_.clear();
    graveyard_.clear();
    nodes_.clear();
    behaviours_.clear();
    frameBehaviours_.clear();
    lateFrameBehaviours_.clear();
    // With unindex() skipped, these containers still point at the destroyed components until they
    // are emptied here.
    unbegun_.clear();
    byType_.clear();
    tombstones_ = 0;
    clearing_ = false;
}

}  // namespace tap
