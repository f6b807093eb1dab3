/*
 * Turns component fields, properties and getter/setter pairs into the float arrays that tweens
 * work on. field() and property() put member pointers in a small accessor struct whose bytes the
 * tween stores; its static read and write then find the component through the owner at each call.
 * value() hands its functions to startValue(), which has one overload per value type.
 */
#pragma once
// Template members of Tween.h (included at its end).

#include <cstring>

namespace tap {

namespace detail {

// tween::value keeps its std::functions in the world's tween service.
Tween startValue(World& world, TweenOwner owner, std::function<float()> get, std::function<void(float)> set,
                 float target, float seconds);
Tween startValue(World& world, TweenOwner owner, std::function<Vec2()> get, std::function<void(Vec2)> set,
                 Vec2 target, float seconds);
Tween startValue(World& world, TweenOwner owner, std::function<Vec3()> get, std::function<void(Vec3)> set,
                 Vec3 target, float seconds);
Tween startValue(World& world, TweenOwner owner, std::function<Rgba()> get, std::function<void(Rgba)> set,
                 Rgba target, float seconds);
World& worldOf(const Component& c);

template <class C, class V>
struct FieldAccess {
    V C::*member;
    // The cast relies on field() having made the owner from a C; component() is const, while write
    // needs to change the field.
    static C& self(const TweenOwner& o) { return static_cast<C&>(*const_cast<Component*>(o.component())); }
    static void read(const TweenOwner& o, const void* d, float* out) {
        toFloats(self(o).*(static_cast<const FieldAccess*>(d)->member), out);
    }
    static void write(const TweenOwner& o, const void* d, const float* in) {
        self(o).*(static_cast<const FieldAccess*>(d)->member) = fromFloats<V>(in);
    }
};

template <class C, class V, class G, class S>
struct PropertyAccess {
    G getter;
    S setter;
    static C& self(const TweenOwner& o) { return static_cast<C&>(*const_cast<Component*>(o.component())); }
    static void read(const TweenOwner& o, const void* d, float* out) {
        auto* a = static_cast<const PropertyAccess*>(d);
        // The conversion to V lets the getter return a reference or another type that converts to
        // V.
        toFloats<V>(V((self(o).*(a->getter))()), out);
    }
    static void write(const TweenOwner& o, const void* d, const float* in) {
        auto* a = static_cast<const PropertyAccess*>(d);
        (self(o).*(a->setter))(fromFloats<V>(in));
    }
};

}  // namespace detail

namespace tween {

// type_identity_t leaves V to be deduced from target alone, so plain lambdas convert to the
// std::function parameters.
template <class V>
Tween value(World& world, TweenOwner owner, std::type_identity_t<std::function<V()>> get,
            std::type_identity_t<std::function<void(V)>> set, V target, float seconds) {
    (void)detail::tweenCount<V>();
    return detail::startValue(world, owner, std::move(get), std::move(set), target, seconds);
}

template <class C, class V>
Tween field(Ref<C> target, V C::*member, std::type_identity_t<V> to, float seconds) {
    using A = detail::FieldAccess<C, V>;
    // Static because the tween keeps a pointer to it long after this call has returned.
    static constexpr TweenAccess access{&A::read, &A::write, nullptr, nullptr, detail::tweenCount<V>()};
    // The struct is copied with memcpy into the fixed buffer of the tween.
    static_assert(sizeof(A) <= kTweenDataSize && std::is_trivially_copyable_v<A>);
    C& c = target.require();
    A a{member};
    float t[4];
    detail::toFloats<V>(to, t);
    return start(detail::worldOf(c), TweenOwner(c), access, &a, sizeof a, t, seconds);
}

template <class C, class V, class G, class S>
Tween property(Ref<C> target, G getter, S setter, V to, float seconds) {
    using A = detail::PropertyAccess<C, V, G, S>;
    static constexpr TweenAccess access{&A::read, &A::write, nullptr, nullptr, detail::tweenCount<V>()};
    // Where a member function pointer takes 16 bytes, as in the Itanium C++ ABI, the two fill the
    // 32 bytes exactly.
    static_assert(sizeof(A) <= kTweenDataSize && std::is_trivially_copyable_v<A>,
                  "getter and setter must be member function pointers");
    C& c = target.require();
    A a{getter, setter};
    // Room for the widest type, Rgba; narrower ones leave the rest unset, and start() copies only
    // access.count floats.
    float t[4];
    detail::toFloats<V>(to, t);
    return start(detail::worldOf(c), TweenOwner(c), access, &a, sizeof a, t, seconds);
}

}  // namespace tween
}  // namespace tap
