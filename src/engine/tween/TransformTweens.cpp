// The ready-made transform tweens: position, one axis of it, rotation toward Euler
// angles, local scale and one axis of it. Each reads and writes through the
// SceneObject it belongs to, so a destroyed object simply ends it.

#include <cmath>

#include "engine/math/Rotation.h"
#include "engine/tween/Tweens.h"
#include "engine/world/World.h"

namespace tap {

namespace {

struct TransformData {
    bool local = false;
    uint8_t axis = 0;
};

SceneObject objectOf(const TweenOwner& o) { return SceneObject(o.handle()); }
const TransformData& dataOf(const void* d) { return *static_cast<const TransformData*>(d); }

float& at(Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void readPosition(const TweenOwner& o, const void* d, float* out) {
    SceneObject obj = objectOf(o);
    detail::toFloats(dataOf(d).local ? obj.localPosition() : obj.position(), out);
}
void writePosition(const TweenOwner& o, const void* d, const float* in) {
    SceneObject obj = objectOf(o);
    Vec3 p = detail::fromFloats<Vec3>(in);
    if (dataOf(d).local) obj.setLocalPosition(p);
    else obj.setPosition(p);
}

void readPositionAxis(const TweenOwner& o, const void* d, float* out) {
    SceneObject obj = objectOf(o);
    Vec3 p = dataOf(d).local ? obj.localPosition() : obj.position();
    out[0] = at(p, dataOf(d).axis);
}
void writePositionAxis(const TweenOwner& o, const void* d, const float* in) {
    SceneObject obj = objectOf(o);
    const TransformData& t = dataOf(d);
    // The other two coordinates are read now: other tweens may be moving them.
    Vec3 p = t.local ? obj.localPosition() : obj.position();
    at(p, t.axis) = in[0];
    if (t.local) obj.setLocalPosition(p);
    else obj.setPosition(p);
}

void readEuler(const TweenOwner& o, const void* d, float* out) {
    SceneObject obj = objectOf(o);
    detail::toFloats(dataOf(d).local ? obj.localEulerAngles() : obj.eulerAngles(), out);
}
void writeEuler(const TweenOwner& o, const void* d, const float* in) {
    SceneObject obj = objectOf(o);
    Vec3 e = detail::fromFloats<Vec3>(in);
    if (dataOf(d).local) obj.setLocalEulerAngles(e);
    else obj.setEulerAngles(e);
}

// Each angle turns the shortest way to the target. The same orientation has a second
// set of angles, (180 - x, y + 180, z + 180); when that set is reached by clearly
// less turning, it is the one taken, so a tween never spins the long way round to an
// orientation it could reach directly.
void shortestTurn(const float* from, float* to) {
    float direct[3], other[3];
    const float alt[3] = {180.f - to[0], to[1] + 180.f, to[2] + 180.f};
    float directCost = 0, otherCost = 0;
    for (int k = 0; k < 3; ++k) {
        direct[k] = deltaAngle(from[k], to[k]);
        other[k] = deltaAngle(from[k], alt[k]);
        directCost += std::abs(direct[k]);
        otherCost += std::abs(other[k]);
    }
    const float* d = otherCost < directCost - 1e-3f ? other : direct;
    for (int k = 0; k < 3; ++k) to[k] = from[k] + d[k];
}

void readScale(const TweenOwner& o, const void*, float* out) { detail::toFloats(objectOf(o).localScale(), out); }
void writeScale(const TweenOwner& o, const void*, const float* in) {
    objectOf(o).setLocalScale(detail::fromFloats<Vec3>(in));
}
void readScaleAxis(const TweenOwner& o, const void* d, float* out) {
    Vec3 s = objectOf(o).localScale();
    out[0] = at(s, dataOf(d).axis);
}
void writeScaleAxis(const TweenOwner& o, const void* d, const float* in) {
    SceneObject obj = objectOf(o);
    Vec3 s = obj.localScale();
    at(s, dataOf(d).axis) = in[0];
    obj.setLocalScale(s);
}

constexpr TweenAccess kPosition{&readPosition, &writePosition, nullptr, nullptr, 3};
constexpr TweenAccess kPositionAxis{&readPositionAxis, &writePositionAxis, nullptr, nullptr, 1};
constexpr TweenAccess kEuler{&readEuler, &writeEuler, &shortestTurn, nullptr, 3};
constexpr TweenAccess kScale{&readScale, &writeScale, nullptr, nullptr, 3};
constexpr TweenAccess kScaleAxis{&readScaleAxis, &writeScaleAxis, nullptr, nullptr, 1};

Tween startOn(SceneObject object, const TweenAccess& access, TransformData data, const float* target, float seconds) {
    // An empty or destroyed object throws MissingReference here, in the caller's hook.
    World& w = object.world();
    return w.service<Tweens>().start(TweenOwner(object), access, &data, sizeof data, target, seconds);
}

}  // namespace

namespace tween {

Tween moveTo(SceneObject object, Vec3 target, float seconds, bool local) {
    float t[3] = {target.x, target.y, target.z};
    return startOn(object, kPosition, {local, 0}, t, seconds);
}

Tween moveAxis(SceneObject object, Axis axis, float target, float seconds, bool local) {
    return startOn(object, kPositionAxis, {local, static_cast<uint8_t>(axis)}, &target, seconds);
}

Tween rotateTo(SceneObject object, Vec3 eulerDegrees, float seconds, bool local) {
    float t[3] = {eulerDegrees.x, eulerDegrees.y, eulerDegrees.z};
    return startOn(object, kEuler, {local, 0}, t, seconds);
}

Tween scaleTo(SceneObject object, Vec3 target, float seconds) {
    float t[3] = {target.x, target.y, target.z};
    return startOn(object, kScale, {true, 0}, t, seconds);
}

Tween scaleAxis(SceneObject object, Axis axis, float target, float seconds) {
    return startOn(object, kScaleAxis, {true, static_cast<uint8_t>(axis)}, &target, seconds);
}

}  // namespace tween
}  // namespace tap
