// The registration table: a family of components sharing a base's fields, properties
// whose setters hear every write, and registrations refused when a command or a field
// menu item names a method that is not there.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/io/SceneFile.h"
#include "engine/reflect/ComponentType.h"
#include "support/TestWorld.h"

namespace tap::test {
namespace {

// A family: the base holds what every member shares and is registered once; it is
// abstract, so only its members can be placed.
class Gate : public Behaviour {
    TAP_COMPONENT(Gate)
public:
    bool Done = false;
    float delay = 0.5f;
    SceneObject target;
    /// A property on the base: its setter counts the writes it hears.
    float radius() const { return radius_; }
    // Every call counts, even one that writes the value already held, so the tests can tell one
    // write from none or two.
    void setRadius(float r) {
        radius_ = r;
        ++radiusWrites;
    }
    // Not registered at the end of the file, so it is not among the listed fields and is not a
    // value that a scene can set.
    int radiusWrites = 0;

    void open() { Done = true; }
    // Being pure virtual, this makes Gate abstract, and isAbstract() is expected to agree.
    virtual float strength() const = 0;

private:
    float radius_ = 1;
};

class SpeedGate : public Gate {
    TAP_COMPONENT(SpeedGate)
public:
    float Speed = 12;
    float strength() const override { return Speed; }
    void Faster() { Speed *= 2; }
    // Left out of SpeedGate's registration; only the hand-made type below registers it, to have a
    // method that takes an argument.
    void setSpeed(float s) { Speed = s; }
};

class ColourGate : public Gate {
    TAP_COMPONENT(ColourGate)
public:
    Rgba color = Rgba::white();
    float strength() const override { return color.a; }
};

// Keeps the order of fields(), so the comparisons below check the order as well as the names.
std::vector<std::string> fieldNames(const ComponentType& t) {
    std::vector<std::string> out;
    for (auto& f : t.fields()) out.push_back(f.name);
    return out;
}

std::vector<std::string> commandLabels(const ComponentType& t) {
    std::vector<std::string> out;
    for (auto& c : t.commands()) out.push_back(c.label);
    return out;
}

TEST(Reflection, EveryMemberOfAFamilyListsTheBaseFieldsFirst) {
    const ComponentType& gate = componentTypeOf<Gate>();
    const ComponentType& speed = componentTypeOf<SpeedGate>();
    EXPECT_TRUE(gate.isAbstract());
    EXPECT_EQ(speed.base(), &gate);
    // The property radius is listed like a plain field, in its place in Gate's registration, and
    // the member's own field follows the four of the base.
    EXPECT_EQ(fieldNames(speed), (std::vector<std::string>{"Done", "delay", "target", "radius", "Speed"}));
    EXPECT_EQ(fieldNames(componentTypeOf<ColourGate>()),
              (std::vector<std::string>{"Done", "delay", "target", "radius", "color"}));
    EXPECT_EQ(commandLabels(speed), (std::vector<std::string>{"Open Now", "Faster"}));
    EXPECT_TRUE(speed.method("open")) << "the base's methods are the member's";
    // Must be an assertion that stops the test, since the next line dereferences the same lookup.
    ASSERT_TRUE(speed.field("Done"));
    ASSERT_EQ(speed.field("Done")->meta.menuItems.size(), 1u);
    const auto& family = gate.family();
    // The family is searched by address, so it must hold the registered types themselves; its
    // order and size are left open.
    EXPECT_NE(std::find(family.begin(), family.end(), &speed), family.end());
    EXPECT_NE(std::find(family.begin(), family.end(), &componentTypeOf<ColourGate>()), family.end());
}

// Two members of the family in a scene: the base's fields and property are read,
// written back, read again and cloned like the members' own.
TEST(Reflection, BaseFieldsOfADerivedComponentRoundTripThroughTheSceneFile) {
    // The target refers to the door by id. The tint object gives only its colour, so its base
    // fields stay at their defaults.
    const char* scene = R"({
      "objects": [
        {"id": "door", "name": "Door"},
        {"id": "fast", "name": "Fast", "components": [
          {"type": "SpeedGate", "Done": true, "delay": 2, "target": "door", "radius": 3, "Speed": 30}]},
        {"id": "tint", "name": "Tint", "components": [{"type": "ColourGate", "color": [1, 0, 0, 0.5]}]}
      ]})";
    auto world = makeWorld();
    SceneLoadResult first = loadScene(*world, scene);
    ASSERT_TRUE(first.ok()) << problemsText(first.problems);
    std::string saved = writeSceneText(*first.scene);
    SceneLoadResult second = loadScene(*world, saved);
    ASSERT_TRUE(second.ok()) << problemsText(second.problems) << saved;
    // The writer leaves defaults out, so the stable point is tested between two writes: the text
    // made from the second load must equal the text it was read from.
    EXPECT_EQ(writeSceneText(*second.scene), saved);

    auto doc = nlohmann::json::parse(saved);
    // Objects are written in scene order, so index 1 is "fast" and index 2 is "tint". On this
    // non-const document a missing key reads as null, which makes the comparisons fail instead of
    // throwing.
    auto& fastJson = doc["objects"][1]["components"][0];
    EXPECT_EQ(fastJson["Done"], true) << saved;
    EXPECT_EQ(fastJson["delay"], 2) << saved;
    EXPECT_EQ(fastJson["target"], "door") << saved;
    EXPECT_EQ(fastJson["radius"], 3) << saved;
    auto& tintJson = doc["objects"][2]["components"][0];
    EXPECT_FALSE(tintJson.contains("delay")) << "a base field at its default is left out: " << saved;
    EXPECT_FALSE(tintJson.contains("radius")) << saved;

    // The scene from the second load is used, so the values below have been through the saved
    // text. It is moved from here, so the comparison of the two writes has to come earlier.
    world->setScene(std::move(second.scene));
    auto fast = world->findFirst<SpeedGate>();
    ASSERT_TRUE(fast);
    EXPECT_TRUE(fast->Done);
    EXPECT_FLOAT_EQ(fast->delay, 2);
    EXPECT_EQ(fast->target.name(), "Door");
    EXPECT_FLOAT_EQ(fast->radius(), 3);
    EXPECT_EQ(fast->radiusWrites, 1) << "the scene's value went through the setter";
    EXPECT_FLOAT_EQ(fast->Speed, 30);
    auto tint = world->findFirst<ColourGate>();
    ASSERT_TRUE(tint);
    EXPECT_FALSE(tint->Done);
    EXPECT_FLOAT_EQ(tint->delay, 0.5f);
    EXPECT_EQ(world->findAll<Gate>().size(), 2u) << "found by their base type";

    SceneObject copy = world->clone(fast.object(), {}, Quat::identity());
    SpeedGate& c = *copy.get<SpeedGate>();
    EXPECT_TRUE(c.Done);
    EXPECT_FLOAT_EQ(c.delay, 2);
    // The door is not part of the cloned object, so the clone must point at the same door as the
    // original.
    EXPECT_EQ(c.target, fast->target);
    EXPECT_FLOAT_EQ(c.radius(), 3);
    EXPECT_EQ(c.radiusWrites, 1) << "a clone's property is set through its setter";
}

// Types made by hand, outside the registry: each case adds one thing to an otherwise
// good member of the Gate family, and finishing it either passes or names the type
// and what is wrong.
TEST(Reflection, CommandsAndMenuItemsMustNameMethodsThatExist) {
    using Builder = TypeBuilder<SpeedGate>;
    struct Case {
        const char* what;
        std::function<void(Builder&)> add;
        std::vector<std::string> message;  // empty: the registration is good
    };
    const std::vector<Case> cases = {
        {"a command naming the base's method", [](Builder& t) { t.command("Open", "open"); }, {}},
        {"a menu item naming the type's method",
         [](Builder& t) {
             // The hand-made type starts without methods of its own, so Faster has to be
             // registered here. The case before needs no such step, because "open" comes from the
             // base.
             t.method("Faster", &SpeedGate::Faster);
             TAP_FIELD(Speed).menuItem("Double", "Faster");
         },
         {}},
        {"a command naming nothing", [](Builder& t) { t.command("Launch", "launch"); },
         {"BrokenGate", "command \"Launch\"", "'launch'", "not registered"}},
        {"a menu item naming nothing", [](Builder& t) { TAP_FIELD(Speed).menuItem("Paste", "PasteSpeed"); },
         {"BrokenGate", "menu item \"Paste\" of field Speed", "'PasteSpeed'", "not registered"}},
        {"a command whose method takes an argument",
         [](Builder& t) {
             // The method exists and is registered, so its parameter is the only reason left for
             // refusing the command.
             t.method("setSpeed", &SpeedGate::setSpeed);
             t.command("Set", "setSpeed");
         },
         {"BrokenGate", "command \"Set\"", "takes an argument"}},
        {"two commands with one label",
         [](Builder& t) {
             // Both commands name a valid method, which leaves the repeated label as the only
             // fault.
             t.command("Open", "open");
             t.command("Open", "open");
         },
         {"BrokenGate", "two commands are labelled \"Open\""}},
        {"a field that the base registers", [](Builder& t) { TAP_FIELD(delay); },
         {"field delay of BrokenGate", "on its base Gate"}},
    };
    for (const Case& c : cases) {
        ComponentType type("BrokenGate");
        // The base has to be set before finish(), because the lookup of "open" and the clash over
        // delay both depend on it.
        type.setBase(&componentTypeOf<Gate>());
        Builder t(type);
        c.add(t);
        if (c.message.empty()) {
            EXPECT_NO_THROW(type.finish()) << c.what;
            continue;
        }
        // Stays empty if finish() does not throw; no expected part is then found, so a
        // registration wrongly accepted fails the case.
        std::string error;
        try {
            type.finish();
        } catch (const std::logic_error& e) {
            error = e.what();
        }
        // Parts are searched for one by one, so the wording between them may change without
        // breaking the test.
        for (auto& part : c.message) EXPECT_NE(error.find(part), std::string::npos) << c.what << ": " << error;
        EXPECT_THROW(type.fields(), std::logic_error) << c.what << ": a refused type stays refused";
    }
}

}  // namespace
}  // namespace tap::test

// The order of these lines is the order in which the fields are listed. Done's menu item names
// "open" before the method is registered below, so method names can only be checked once the whole
// registration has run.
TAP_REGISTER(tap::test::Gate, tap::Behaviour) {
    TAP_FIELD(Done).menuItem("Open", "open");
    TAP_FIELD(delay);
    TAP_FIELD(target);
    // Reads go through the getter and writes through the setter, which is why loading and cloning
    // show up in radiusWrites.
    t.property("radius", &Gate::radius, &Gate::setRadius);
    t.method("open", &Gate::open);
    t.command("Open Now", "open");
}

// Only what SpeedGate adds belongs here; repeating a field such as delay would be refused, as the
// last hand-made case shows.
TAP_REGISTER(tap::test::SpeedGate, tap::test::Gate) {
    TAP_FIELD(Speed);
    t.method("Faster", &SpeedGate::Faster);
    // The first string is the label and the second the method name; they merely happen to be the
    // same here.
    t.command("Faster", "Faster");
}

TAP_REGISTER(tap::test::ColourGate, tap::test::Gate) { TAP_FIELD(color); }
