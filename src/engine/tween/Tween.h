#pragma once
// Tweens: a value goes from what it is when the tween starts to a target over a
// duration in seconds, on scaled frame time, with a quadratic ease-out unless told
// otherwise. Tweens advance at step 5 of the frame; a tween started before that
// step (in onBegin, onFrame, a timer) takes its first step in the same frame.
//
//   tween::moveTo(obj, {0, 2, 0}, 0.5f);                   // world position
//   tween::moveAxis(door, Axis::Z, -0.1f * rate, 1, true);  // local z only
//   tween::rotateTo(obj, {0, 90, 0}, 0.25f);               // the shortest way
//   tween::scaleTo(obj, Vec3::zero(), 2);
//   tween::value(world, owner, getter, setter, Rgba{1, 0, 0}, 3);
//   tween::field(cameraRef, &Camera::fieldOfView, 40.f, 1);
//
// Every tween belongs to an owner (the object it moves, the component whose value
// it drives, or the scene); once the owner is gone it stops silently. Several
// tweens may drive one value: each writes every frame, in the order they were
// started, so the last one started wins. A duration of 0 (or less) writes the
// target at once, in the call.
//
// Tweens are pooled: starting one allocates nothing once the pool has grown to the
// number running at once, except that tween::value() keeps the std::function
// getter and setter it is given (captures larger than the function's small buffer
// allocate when the caller makes the std::function). The transform tweens,
// tween::field and tween::property never allocate.

#include <cstdint>
#include <functional>
#include <type_traits>

#include "engine/math/Vec.h"
#include "engine/scene/Component.h"
#include "engine/scene/SceneObject.h"

namespace tap {

class World;
class Tweens;

enum class Ease : uint8_t { OutQuad, Linear, InQuad, InOutQuad };
/// The eased fraction for t in [0, 1].
float applyEase(Ease ease, float t);

enum class Axis : uint8_t { X = 0, Y = 1, Z = 2 };

/// What a tween or a sequence belongs to. It stops silently once its owner is gone.
class TweenOwner {
public:
    enum class Kind : uint8_t { Scene, Object, Component };

    TweenOwner(SceneObject object) : kind_(Kind::Object), handle_(object.handle()) {}
    TweenOwner(const Component& c) : kind_(Kind::Component), handle_(c.handle()) {}
    template <class T>
    TweenOwner(const Ref<T>& r) : kind_(Kind::Component), handle_(r.handle()) {}
    /// Lives as long as the active scene (fog, scene-wide settings).
    static TweenOwner scene() { return TweenOwner(); }

    Kind kind() const { return kind_; }
    Handle handle() const { return handle_; }
    bool alive() const;
    /// The owner component, if the owner is a live component (for failure reports).
    const Component* component() const;

private:
    TweenOwner() = default;
    Kind kind_ = Kind::Scene;
    Handle handle_{};
};

/// A handle to a running tween. It reads as done once the tween ended, was killed
/// or lost its owner; a default handle is done.
class Tween {
public:
    Tween() = default;
    /// Stops the tween where it is.
    void kill();
    bool done() const;
    bool running() const { return !done(); }
    /// Changes the easing (the default is Ease::OutQuad).
    Tween& ease(Ease e);

private:
    friend class Tweens;
    Tween(Tweens* t, uint32_t slot, uint32_t gen) : tweens_(t), slot_(slot), gen_(gen) {}
    Tweens* tweens_ = nullptr;
    uint32_t slot_ = 0, gen_ = 0;
};

/// Steps played one after another, at once: tweens (made when their step begins, so
/// they start from where the previous step left the value) and pauses. Time left
/// over when a step ends goes to the next one in the same frame.
class Sequence {
public:
    Sequence() = default;
    /// `make` is called when the step begins and starts the step's tween.
    Sequence& append(std::function<Tween()> make);
    Sequence& appendInterval(float seconds);
    void kill();
    bool done() const;

private:
    friend class Tweens;
    Sequence(Tweens* t, uint32_t slot, uint32_t gen) : tweens_(t), slot_(slot), gen_(gen) {}
    Tweens* tweens_ = nullptr;
    uint32_t slot_ = 0, gen_ = 0;
};

/// How a tween reads and writes its value: up to four floats (float, Vec2, Vec3,
/// Rgba). `read` and `write` get the tween's owner (already checked alive) and the
/// accessor bytes given when it started; `prepare` may adjust the target once the
/// start value is known (rotations take the shortest way).
struct TweenAccess {
    using Read = void (*)(const TweenOwner& owner, const void* data, float* out);
    using Write = void (*)(const TweenOwner& owner, const void* data, const float* in);
    using Prepare = void (*)(const float* from, float* to);
    using Release = void (*)(const void* data);
    Read read;
    Write write;
    Prepare prepare = nullptr;
    /// Called once when the tween is discarded (frees what `data` names).
    Release release = nullptr;
    uint8_t count = 1;
};

/// Accessor bytes stored in the tween itself (a member pointer, an axis, an index).
inline constexpr size_t kTweenDataSize = 32;

namespace detail {
template <class V>
constexpr uint8_t tweenCount() {
    if constexpr (std::is_same_v<V, float>) return 1;
    else if constexpr (std::is_same_v<V, Vec2>) return 2;
    else if constexpr (std::is_same_v<V, Vec3>) return 3;
    else if constexpr (std::is_same_v<V, Rgba>) return 4;
    else static_assert(sizeof(V) == 0, "tweens animate float, Vec2, Vec3 or Rgba");
}
template <class V>
void toFloats(const V& v, float* out) {
    if constexpr (std::is_same_v<V, float>) out[0] = v;
    else if constexpr (std::is_same_v<V, Vec2>) { out[0] = v.x; out[1] = v.y; }
    else if constexpr (std::is_same_v<V, Vec3>) { out[0] = v.x; out[1] = v.y; out[2] = v.z; }
    else { out[0] = v.r; out[1] = v.g; out[2] = v.b; out[3] = v.a; }
}
template <class V>
V fromFloats(const float* in) {
    if constexpr (std::is_same_v<V, float>) return in[0];
    else if constexpr (std::is_same_v<V, Vec2>) return {in[0], in[1]};
    else if constexpr (std::is_same_v<V, Vec3>) return {in[0], in[1], in[2]};
    else return {in[0], in[1], in[2], in[3]};
}
}  // namespace detail

namespace tween {

// --- transform tweens (owner: the object)
/// World position, or local position when `local`.
Tween moveTo(SceneObject object, Vec3 target, float seconds, bool local = false);
/// One coordinate of the world (or local) position; the other two are left alone.
Tween moveAxis(SceneObject object, Axis axis, float target, float seconds, bool local = false);
/// World (or local) rotation toward Euler angles in degrees. Each angle turns the
/// shortest way (never more than half a turn: a target of the current angles plus
/// 360 does not turn at all).
Tween rotateTo(SceneObject object, Vec3 eulerDegrees, float seconds, bool local = false);
/// Local scale.
Tween scaleTo(SceneObject object, Vec3 target, float seconds);
Tween scaleAxis(SceneObject object, Axis axis, float target, float seconds);

// --- any value through a getter and a setter
/// `get` is called once now, `set` every frame while the tween runs. V is float,
/// Vec2, Vec3 or Rgba.
template <class V>
Tween value(World& world, TweenOwner owner, std::type_identity_t<std::function<V()>> get,
            std::type_identity_t<std::function<void(V)>> set, V target, float seconds);

/// A public field of a component: tween::field(camera, &Camera::fieldOfView, 40.f, 1).
template <class C, class V>
Tween field(Ref<C> target, V C::*member, std::type_identity_t<V> to, float seconds);
/// A property of a component through its getter and setter member functions:
/// tween::property(image, &Image::color, &Image::setColor, Rgba{1, 1, 1, 0}, 0.5f).
template <class C, class V, class G, class S>
Tween property(Ref<C> target, G getter, S setter, V to, float seconds);

/// The general form the helpers above use: `data` (at most kTweenDataSize bytes,
/// trivially copyable) is handed back to `access.read` and `access.write`.
/// `access` must outlive the tween (make it a static).
Tween start(World& world, TweenOwner owner, const TweenAccess& access, const void* data, size_t dataSize,
            const float* target, float seconds);

/// A sequence owned by `owner`; it stops silently when the owner is gone.
Sequence sequence(World& world, TweenOwner owner);

}  // namespace tween
}  // namespace tap

#include "engine/tween/TweenT.h"
