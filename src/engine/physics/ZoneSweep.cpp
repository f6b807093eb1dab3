// Zones met on a body's way: the instant a box moving straight enters or leaves a
// static zone's box, by the separating axes of the two boxes (the three faces of each
// and the nine edge pairs), each giving the stretch of the way on which the boxes
// overlap along it; the boxes overlap where all of them do.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Scene.h"

namespace tap {

namespace {

// Inside once the boxes are less than this apart; outside again only past kKeepApart,
// so that a box gliding along a zone's face never flickers (as the steps' contacts).
constexpr double kEnterApart = 1e-3;
constexpr double kKeepApart = 0.01;

struct D3 {
    double x = 0, y = 0, z = 0;
};
D3 d3(Vec3 v) { return {v.x, v.y, v.z}; }
double dotD(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 crossD(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

struct Box {
    D3 pos;
    std::array<D3, 3> axes;
    double half[3] = {0, 0, 0};
    bool aligned = false;  // axes along the world's: half holds the extents along x, y, z
};

bool onAxis(const D3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}) > 1 - 1e-6; }

// An aligned box as its world extents (the separating axes are then the world's three).
Box alignedBox(D3 pos, double hx, double hy, double hz) {
    Box b;
    b.pos = pos;
    b.axes = {D3{1, 0, 0}, D3{0, 1, 0}, D3{0, 0, 1}};
    b.half[0] = hx;
    b.half[1] = hy;
    b.half[2] = hz;
    b.aligned = true;
    return b;
}

Box toWorldAxes(const Box& b) {
    double ext[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        ext[0] += std::fabs(b.axes[i].x) * b.half[i];
        ext[1] += std::fabs(b.axes[i].y) * b.half[i];
        ext[2] += std::fabs(b.axes[i].z) * b.half[i];
    }
    return alignedBox(b.pos, ext[0], ext[1], ext[2]);
}

Box boxOf(Vec3 pos, Quat rot, Vec3 half) {
    Box b;
    b.pos = d3(pos);
    b.axes = {d3(rot.rotate({1, 0, 0})), d3(rot.rotate({0, 1, 0})), d3(rot.rotate({0, 0, 1}))};
    b.half[0] = half.x;
    b.half[1] = half.y;
    b.half[2] = half.z;
    if (onAxis(b.axes[0]) && onAxis(b.axes[1]) && onAxis(b.axes[2])) return toWorldAxes(b);
    return b;
}

// The box of a collider as its object stands now (an entry's own record may be a
// frame old: the line moves between steps).
Box boxNow(const PhysicsEntry& e) {
    const SceneObject& o = e.object;
    const Vec3 scale{std::fabs(o.worldScale().x), std::fabs(o.worldScale().y), std::fabs(o.worldScale().z)};
    const Quat rot = o.placedRotation().normalized();
    const Vec3 pos = o.position() + rot.rotate(scaled(e.box->center(), scale));
    return boxOf(pos, rot, scaled(e.box->size(), scale) * 0.5f);
}

// A static zone's box: its record, unless its object moved or turned since the last step.
Box zoneBox(const PhysicsEntry& e) {
    if (e.dirty || e.poseStale) return boxNow(e);
    if (e.aligned)
        return alignedBox(d3(e.pos), 0.5 * (double(e.hi.x) - e.lo.x), 0.5 * (double(e.hi.y) - e.lo.y), 0.5 * (double(e.hi.z) - e.lo.z));
    return boxOf(e.pos, e.rot, e.half);
}

struct Span {
    double in = -1e300, out = 1e300;
    D3 inAxis;  // the axis along which the boxes came to overlap last (at `in`)
    bool empty() const { return !(in < out); }
};

// The stretch of the way s (the mover at a.pos + s * way) on which a and b are less
// than `apart` from each other, on every axis.
Span overlapAlong(const Box& a, const D3& way, const Box& b, double apart) {
    Span s;
    const D3 c{b.pos.x - a.pos.x, b.pos.y - a.pos.y, b.pos.z - a.pos.z};
    auto axis = [&](D3 l) {
        const double len = std::sqrt(dotD(l, l));
        if (len < 1e-9) return true;  // parallel edges: the faces' axes cover it
        l = {l.x / len, l.y / len, l.z / len};
        double r = apart;
        for (int i = 0; i < 3; ++i) r += std::fabs(dotD(a.axes[i], l)) * a.half[i] + std::fabs(dotD(b.axes[i], l)) * b.half[i];
        const double p = dotD(c, l), v = dotD(way, l);
        if (std::fabs(v) < 1e-12) {
            if (std::fabs(p) >= r) s.out = s.in;  // apart along this axis the whole way
            return !s.empty();
        }
        double t0 = (p - r) / v, t1 = (p + r) / v;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > s.in) {
            s.in = t0;
            s.inAxis = l;
        }
        s.out = std::min(s.out, t1);
        return !s.empty();
    };
    for (int i = 0; i < 3; ++i)
        if (!axis(a.axes[i]) || (!(a.aligned && b.aligned) && !axis(b.axes[i]))) return s;
    // Two boxes along the world's axes are apart exactly when their extents are on one of them.
    if (a.aligned && b.aligned) return s;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!axis(crossD(a.axes[i], b.axes[j]))) return s;
    return s;
}

// A zone whose recorded bounds lie clear of [lo, hi] (its record is current).
bool clearOf(const PhysicsEntry& e, Vec3 lo, Vec3 hi) {
    if (e.dirty || e.poseStale) return false;
    return e.hi.x < lo.x || e.lo.x > hi.x || e.hi.y < lo.y || e.lo.y > hi.y || e.hi.z < lo.z || e.lo.z > hi.z;
}

bool staticZone(const PhysicsEntry& e, const PhysicsEntry& mover) {
    return e.zone && e.role == EntryRole::Static && e.valid && e.placed && e.box && e.object != mover.object &&
           e.object.activeInScene();
}

// ------------------------------------------------------------------ contacts on the way

bool staticSolid(const PhysicsEntry& e, const PhysicsEntry& mover) {
    return !e.zone && e.role == EntryRole::Static && e.valid && e.placed && e.box && e.object != mover.object &&
           e.object.activeInScene();
}

// The world bounds of a box moved by `way` (both ends), grown by `margin`.
void sweptBounds(const Box& a, const D3& way, float margin, Vec3& lo, Vec3& hi) {
    double ext[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        ext[0] += std::fabs(a.axes[i].x) * a.half[i];
        ext[1] += std::fabs(a.axes[i].y) * a.half[i];
        ext[2] += std::fabs(a.axes[i].z) * a.half[i];
    }
    const double x0 = std::min(a.pos.x, a.pos.x + way.x), x1 = std::max(a.pos.x, a.pos.x + way.x);
    const double y0 = std::min(a.pos.y, a.pos.y + way.y), y1 = std::max(a.pos.y, a.pos.y + way.y);
    const double z0 = std::min(a.pos.z, a.pos.z + way.z), z1 = std::max(a.pos.z, a.pos.z + way.z);
    lo = {float(x0 - ext[0] - margin), float(y0 - ext[1] - margin), float(z0 - ext[2] - margin)};
    hi = {float(x1 + ext[0] + margin), float(y1 + ext[1] + margin), float(z1 + ext[2] + margin)};
}

// The width of a box across unit direction u.
double widthAlong(const Box& b, const D3& u) {
    double w = 0;
    for (int i = 0; i < 3; ++i) w += std::fabs(dotD(b.axes[i], u)) * b.half[i];
    return 2 * w;
}

// Narrows `s` to the part of the way on which a and b are less than `apart` from each
// other along axis l (negative: overlap more than -apart along it). False once `s` is empty.
bool closeAlong(const Box& a, const D3& way, const Box& b, D3 l, double apart, Span& s) {
    const double len = std::sqrt(dotD(l, l));
    if (len < 1e-9) return true;  // parallel edges: the faces' axes cover it
    l = {l.x / len, l.y / len, l.z / len};
    const double r = apart + 0.5 * (widthAlong(a, l) + widthAlong(b, l));
    const D3 c{b.pos.x - a.pos.x, b.pos.y - a.pos.y, b.pos.z - a.pos.z};
    const double p = dotD(c, l), v = dotD(way, l);
    if (std::fabs(v) < 1e-12) {
        if (std::fabs(p) >= r) s.out = s.in;
        return !s.empty();
    }
    double t0 = (p - r) / v, t1 = (p + r) / v;
    if (t0 > t1) std::swap(t0, t1);
    s.in = std::max(s.in, t0);
    s.out = std::min(s.out, t1);
    return !s.empty();
}

// Boxes touch once they are less than this apart (a hair, for the rounding of a box
// that stopped where it touched, and of float poses).
constexpr double kTouchApart = 1e-5;

// The first point of the way s in [0, 1) at which a (at a.pos + s * way) begins a
// contact with b as a step begins one: touching along the normal of a face of either
// box while the two overlap by a patch across it (along that box's other two axes, at
// least a tenth of the smaller width and kPatchSize), or deeper than kDeepDistance along
// every axis. Overlapping already: 0. None if it never does.
std::optional<double> contactBegins(const Box& a, const D3& way, const Box& b) {
    // The separating axes: both boxes' faces (one set when both lie along the world's
    // axes) and the edge pairs.
    const bool both = a.aligned && b.aligned;
    D3 axes[15];
    int n = 0;
    for (int i = 0; i < 3; ++i) axes[n++] = a.axes[i];
    if (!both) {
        for (int i = 0; i < 3; ++i) axes[n++] = b.axes[i];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) axes[n++] = crossD(a.axes[i], b.axes[j]);
    }
    auto need = [&](const D3& u) {
        const double len = std::sqrt(dotD(u, u));
        const D3 d{u.x / len, u.y / len, u.z / len};
        return std::max(double(kPatchSize), 0.1 * std::min(widthAlong(a, d), widthAlong(b, d)));
    };
    double patch[15];
    for (int k = 0; k < 6 && k < n; ++k) patch[k] = -need(axes[k]);
    std::optional<double> best;
    auto take = [&](const Span& s) {
        if (s.empty() || s.in >= 1 || s.out <= 0) return;
        const double at = std::max(0.0, s.in);
        if (!best || at < *best) best = at;
    };
    // Deep.
    {
        Span s;
        for (int k = 0; k < n && closeAlong(a, way, b, axes[k], kDeepDistance, s); ++k) {
        }
        take(s);
    }
    // Across each face: the face's axis near, its box's other two axes overlapping by a patch.
    const int faces = both ? 3 : 6;
    for (int f = 0; f < faces; ++f) {
        const int box0 = f < 3 ? 0 : 3, i = f - box0;
        Span s;
        for (int k = 0; k < n; ++k) {
            const bool across = k >= box0 && k < box0 + 3 && k != box0 + i;
            if (!closeAlong(a, way, b, axes[k], across ? patch[k] : kTouchApart, s)) break;
        }
        take(s);
    }
    return best;
}

// Contacts with static solids of a tag met on a body's way: the earliest kept.
struct SolidMeeting {
    const Physics::Impl& physics;
    const PhysicsEntry& mover;
    const Box& a;
    const D3& way;
    std::string_view tag;
    std::optional<Physics::SolidContact> best;
    uint64_t bestKey = 0;

    // A solid moved since the last step (an animation's) sits in the cells of where it
    // was then: it is met where it stands now. `mark`: the walk's, for those it has seen.
    void movedSinceTheStep(const std::vector<PhysicsEntry*>& dirty, uint64_t mark) {
        for (PhysicsEntry* e : dirty)
            if (e && e->visit != mark && !e->zone && e->role == EntryRole::Static) {
                e->visit = mark;
                consider(*e);
            }
    }

    void consider(PhysicsEntry& e) {
        if (!staticSolid(e, mover) || e.box->isZone() || e.object.tag() != tag) return;
        const uint64_t key = Physics::Impl::keyOf(mover, e);
        if (physics.pairs.count(key)) return;  // in contact since a step: no new contact
        const std::optional<double> at = contactBegins(a, way, zoneBox(e));
        // Earliest first; at one instant in the steps' order.
        if (!at || (best && (*at > best->at || (*at == best->at && key >= bestKey)))) return;
        best = Physics::SolidContact{Ref<Collider>(e.box), *at};
        bestKey = key;
    }
};

}  // namespace

std::optional<Physics::ZoneCrossing> Physics::Impl::nextCrossing(Collider& mover, Vec3 offset,
                                                                  std::string_view solidTag,
                                                                  std::optional<Physics::SolidContact>* solid) {
    if (solid) solid->reset();
    PhysicsEntry* m = mover.entry_;
    if (!m || m->role != EntryRole::Body || !m->box || !m->valid || !offset.isFinite()) return std::nullopt;
    if (!m->exact) {
        m->exact = true;
        exactBodies.push_back(m);
    }
    const Box a = boxNow(*m);
    const D3 way = d3(offset);
    // The cells the box passes on its way, with room for the keeping distance.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int k = 0; k < 2; ++k) {
        double ext[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            ext[0] += std::fabs(a.axes[i].x) * a.half[i];
            ext[1] += std::fabs(a.axes[i].y) * a.half[i];
            ext[2] += std::fabs(a.axes[i].z) * a.half[i];
        }
        const Vec3 at{float(a.pos.x + k * way.x), float(a.pos.y + k * way.y), float(a.pos.z + k * way.z)};
        const Vec3 e{float(ext[0] + kKeepApart), float(ext[1] + kKeepApart), float(ext[2] + kKeepApart)};
        lo = {std::min(lo.x, at.x - e.x), std::min(lo.y, at.y - e.y), std::min(lo.z, at.z - e.z)};
        hi = {std::max(hi.x, at.x + e.x), std::max(hi.y, at.y + e.y), std::max(hi.z, at.z + e.z)};
    }
    std::optional<ZoneCrossing> best;
    uint64_t bestKey = 0;
    // The solids of the tag on the same way, in the same walk of the cells (the swept
    // bounds of the contacts lie inside these).
    std::optional<SolidMeeting> solids;
    if (solid) solids.emplace(SolidMeeting{*this, *m, a, way, solidTag, {}, 0});
    auto consider = [&](PhysicsEntry* z) {
        if (z->visit == visitMark) return;
        z->visit = visitMark;
        if (solids && !z->zone) {
            if (!clearOf(*z, lo, hi)) solids->consider(*z);
            return;
        }
        if (!staticZone(*z, *m)) return;
        const uint64_t key = keyOf(*m, *z);
        const bool inside = pairs.count(key) != 0;
        if (!inside && clearOf(*z, lo, hi)) return;
        const Box b = zoneBox(*z);
        double at = 0;
        if (inside) {
            const Span s = overlapAlong(a, way, b, kKeepApart);
            if (s.empty() || s.out <= 0) at = 0;  // already apart (moved away by other means)
            else if (s.out < 1) at = s.out;
            else return;
        } else {
            const Span s = overlapAlong(a, way, b, kEnterApart);
            if (s.empty() || s.in >= 1 || s.out <= 0) return;
            at = std::max(0.0, s.in);
        }
        const bool enters = !inside;
        // Earliest first; at one instant exits before entries, then in the steps' order.
        if (best && (at > best->at || (at == best->at && (enters > best->enters || (enters == best->enters && key >= bestKey)))))
            return;
        best = ZoneCrossing{Ref<Collider>(z->box), at, enters};
        bestKey = key;
    };
    ++visitMark;
    for (PhysicsEntry* z : bigs) consider(z);
    grid.forEach(StaticGrid::rangeOf(lo, hi), consider);
    if (solids) {
        solids->movedSinceTheStep(dirty, visitMark);
        *solid = std::move(solids->best);
    }
    return best;
}

void Physics::Impl::cross(Collider& mover, const Physics::ZoneCrossing& c) {
    PhysicsEntry* m = mover.entry_;
    Collider* zc = c.zone.get();
    if (!m || !zc || !zc->entry_) return;
    PhysicsEntry* z = zc->entry_;
    const uint64_t key = keyOf(*m, *z);
    PhysicsEntry* a = m->seq < z->seq ? m : z;
    PhysicsEntry* b = a == m ? z : m;
    const Vec3 point = mover.object().position();
    const Ref<Collider> ra(a->box), rb(b->box);
    if (c.enters) {
        if (!pairs.emplace(key, Pair{a, b, true, steps, point, {}}).second) return;
        deliverNow(EventKind::ZoneEnter, ra, rb, point);
    } else {
        if (pairs.erase(key) == 0) return;
        deliverNow(EventKind::ZoneExit, ra, rb, point);
    }
}

template <class F>
void Physics::Impl::forStaticNear(Vec3 lo, Vec3 hi, F&& fn) {
    ++visitMark;
    auto visit = [&](PhysicsEntry* e) {
        if (e->visit == visitMark) return;
        e->visit = visitMark;
        if (!clearOf(*e, lo, hi)) fn(*e);
    };
    for (PhysicsEntry* e : bigs) visit(e);
    grid.forEach(StaticGrid::rangeOf(lo, hi), visit);
}

std::optional<double> Physics::Impl::nextLanding(Collider& mover, Vec3 offset) {
    PhysicsEntry* m = mover.entry_;
    if (!m || m->role != EntryRole::Body || !m->box || !offset.isFinite() || !(offset.y < 0)) return std::nullopt;
    const Box a = boxNow(*m);
    const D3 way = d3(offset);
    Vec3 lo, hi;
    sweptBounds(a, way, 0.01f, lo, hi);
    std::optional<double> best;
    forStaticNear(lo, hi, [&](PhysicsEntry& e) {
        if (!staticSolid(e, *m)) return;
        const Box b = zoneBox(e);
        const Span s = overlapAlong(a, way, b, 0);
        // Coming to overlap across the solid's upper side: the last axis to close is
        // (nearly) upright and the solid lies below.
        if (s.empty() || s.in < 0 || s.in >= 1 || std::fabs(s.inAxis.y) < 0.7 || b.pos.y >= a.pos.y) return;
        if (!best || s.in < *best) best = s.in;
    });
    return best;
}

std::optional<double> Physics::Impl::supportEnds(Collider& mover, Vec3 offset, float below) {
    PhysicsEntry* m = mover.entry_;
    if (!m || m->role != EntryRole::Body || !m->box || !offset.isFinite()) return std::nullopt;
    Box a = boxNow(*m);
    a.pos.y -= below;
    const D3 way = d3(offset);
    Vec3 lo, hi;
    sweptBounds(a, way, 0.01f, lo, hi);
    std::vector<std::pair<double, double>> spans;
    forStaticNear(lo, hi, [&](PhysicsEntry& e) {
        if (!staticSolid(e, *m)) return;
        // A hair of overlap at the seams between boxes of a track: no gap there.
        const Span s = overlapAlong(a, way, zoneBox(e), 1e-4);
        if (!s.empty() && s.out > 0 && s.in < 1) spans.push_back({s.in, s.out});
    });
    // The first point of the way that no solid's stretch covers.
    std::sort(spans.begin(), spans.end());
    double covered = 0;
    for (const auto& [in, out] : spans) {
        if (in > covered) break;
        covered = std::max(covered, out);
    }
    if (covered >= 1) return std::nullopt;
    return covered;
}

void Physics::Impl::exactPairs() {
    for (PhysicsEntry* m : exactBodies) {
        if (m->role != EntryRole::Body || !m->box || !m->valid || !m->placed || !m->object.activeInScene()) continue;
        const Box a = boxNow(*m);
        const Vec3 r{kKeepApart, kKeepApart, kKeepApart};
        ++visitMark;
        auto consider = [&](PhysicsEntry* z) {
            if (z->visit == visitMark) return;
            z->visit = visitMark;
            if (!staticZone(*z, *m)) return;
            const uint64_t key = keyOf(*m, *z);
            auto it = pairs.find(key);
            if (it == pairs.end() && clearOf(*z, m->lo - r, m->hi + r)) return;
            const Span s = overlapAlong(a, {}, zoneBox(*z), it != pairs.end() ? kKeepApart : kEnterApart);
            if (s.empty()) return;
            const Vec3 point = m->object.position();
            if (it != pairs.end()) {
                it->second.seen = steps;
                it->second.point = point;
                return;
            }
            PhysicsEntry* pa = m->seq < z->seq ? m : z;
            PhysicsEntry* pb = pa == m ? z : m;
            pairs.emplace(key, Pair{pa, pb, true, steps, point, {}});
            events.push_back({EventKind::ZoneEnter, key, Ref<Collider>(pa->box), Ref<Collider>(pb->box), point, {}});
        };
        for (PhysicsEntry* z : bigs) consider(z);
        grid.forEach(StaticGrid::rangeOf(m->lo - r, m->hi + r), consider);
    }
}

std::optional<Physics::SolidContact> Physics::Impl::nextContact(Collider& mover, Vec3 offset, std::string_view tag) {
    PhysicsEntry* m = mover.entry_;
    if (!m || m->role != EntryRole::Body || !m->box || !m->valid || !offset.isFinite()) return std::nullopt;
    const Box a = boxNow(*m);
    const D3 way = d3(offset);
    Vec3 lo, hi;
    sweptBounds(a, way, 0.01f, lo, hi);
    SolidMeeting solids{*this, *m, a, way, tag, {}, 0};
    forStaticNear(lo, hi, [&](PhysicsEntry& e) { solids.consider(e); });
    solids.movedSinceTheStep(dirty, visitMark);
    return solids.best;
}

}  // namespace tap
