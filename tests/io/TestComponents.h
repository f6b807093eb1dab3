#pragma once
// A component with a field of every kind, for the scene file tests.

#include <memory>
#include <string>
#include <vector>

#include "engine/reflect/ComponentType.h"
#include "engine/render/Material.h"
#include "engine/scene/Behaviour.h"

namespace tap::test {

enum class Mood { Calm, Wild = 5 };

struct Key {
    float time = 0;
    Vec3 at{};
    SceneObject who;
};

class Everything : public Behaviour {
    TAP_COMPONENT(Everything)
public:
    bool b = false;
    int32_t i = 0;
    float f = 0;
    std::string s;
    Vec2 v2{};
    Vec3 v3{};
    Rgba c = Rgba::white();
    Mood mood = Mood::Calm;
    SceneObject obj;
    Ref<Everything> other;
    std::shared_ptr<Material> mat;
    std::vector<float> list;
    std::vector<Key> keys;
    Key key;
    std::vector<SceneObject> objs;
    int32_t hiddenCounter = 7;

    static inline int attachedCount = 0;

protected:
    void attached() override { ++attachedCount; }
};

/// A component with no fields of Everything's type, for wrongly typed references.
class Plain : public Behaviour {
    TAP_COMPONENT(Plain)
public:
    float x = 0;
};

}  // namespace tap::test

TAP_ENUM(tap::test::Mood, {"Calm", tap::test::Mood::Calm}, {"Wild", tap::test::Mood::Wild})
TAP_RECORD(tap::test::Key, {
    TAP_FIELD(time);
    TAP_FIELD(at);
    TAP_FIELD(who);
})
