// The camera, fog and light triggers: who makes them act, the tweens they start (from
// the value they find to their target over their time, again on every entry) and the
// game's own enumerations, translated by name, with values outside them changing nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/io/Docs.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Material.h"
#include "engine/render/gl/View.h"
#include "engine/ui/UIGraphics.h"
#include "game/triggers/CameraTriggers.h"
#include "game/triggers/ColourTriggers.h"
#include "game/triggers/FogLightTriggers.h"
#include "triggers/LooksFloor.h"

using namespace tap;
using namespace tap::game;

namespace {

// Sends the line through zones that change camera, fog, light, material and image settings, and
// reads those settings back. Two tables describe the triggers as functions, one for values that
// fade and one for enumerations, and a parameterised test runs the same steps on each row. A row's
// place function must run first, since it creates the component that the other steps act on. The
// fixture makes inherited members public because the tables' lambdas stand outside the class and
// could not reach them otherwise. Further tests cover overlapping tweens, what the camera's
// projection shows, fog that is switched off, and enumeration names in scene files.
class Looks : public test::LooksFloor {
public:
    using LooksFloor::camera;
    using LooksFloor::flare;
    using LooksFloor::fog;
    using LooksFloor::light;
    using LooksFloor::world;
    // Starts white, which differs from the Start_Color of the Set_Color row, so that row's
    // starting value of 0.8 can only come from the trigger.
    std::shared_ptr<Material> material = std::make_shared<Material>(Rgba{1, 1, 1, 1});
    // Empty until the Image_Clolor row's place function creates the image; other rows must not
    // read it.
    Ref<UIImage> image;
};

// --- tweens

struct TweenCase {
    // Names the zone and, with spaces replaced, the test, so it must stay unique among the rows.
    std::string name;
    /// Puts the trigger on the zone with a one-second tween toward `to`.
    std::function<void(Looks&, SceneObject zone)> place;
    /// The value the tween drives.
    std::function<float(Looks&)> read;
    // The value expected before the line enters and the value once the tween has ended. They must
    // differ, since the halfway checks are fractions of the distance between them.
    float from, to;
};

// GoogleTest finds this operator by the argument's type and prints the name when a case fails,
// instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TweenCase& c) { return os << c.name; }

// Each row reads a single number, so a trigger that drives several values has a row for each value
// checked. Every tween must last one second, because the test's frame counts are chosen for that.
const TweenCase kTweens[] = {
    {"ChangeCameraBackColor",
     [](Looks& f, SceneObject zone) {
         auto& c = zone.add<ChangeCameraBackColor>();
         c.Camera = f.camera;
         c.BackColor = {1, 0.5f, 0, 1};
         c.ChangeTime = 1;
     },
     [](Looks& f) { return f.camera->backgroundColor.a; }, 0, 1},  // every channel, alpha too
    {"Change_Camera_FOV",
     [](Looks& f, SceneObject zone) {
         auto& c = zone.add<Change_Camera_FOV>();
         c.Camera = f.camera;
         c.FOV = 30;
         c.NeedTime = 1;
     },
     [](Looks& f) { return f.camera->fieldOfView; }, 60, 30},
    {"SetSize",
     [](Looks& f, SceneObject zone) {
         auto& c = zone.add<SetSize>();
         c.Camera = f.camera;
         c.newsize = 2;
         c.needtime = 1;
     },
     [](Looks& f) { return f.camera->orthographicSize; }, 5, 2},
    {"setFogDensity density",
     [](Looks&, SceneObject zone) {
         auto& c = zone.add<setFogDensity>();
         c.NewDensity = 0.2f;
         c.NewColor = {0.2f, 0.4f, 0.6f, 1};
         c.NeedTime = 1;
     },
     [](Looks& f) { return f.fog().density; }, 0.01f, 0.2f},
    {"setFogDensity colour",
     [](Looks&, SceneObject zone) {
         // NewDensity keeps its default here, as this row looks at the colour only.
         auto& c = zone.add<setFogDensity>();
         c.NewColor = {0.2f, 0.4f, 0.6f, 1};
         c.NeedTime = 1;
     },
     [](Looks& f) { return f.fog().color.b; }, 0.5f, 0.6f},
    {"setFogLinear start",
     [](Looks&, SceneObject zone) {
         auto& c = zone.add<setFogLinear>();
         c.FogStart = 10;
         c.FogEnd = 40;
         c.NeedTime = 1;
     },
     [](Looks& f) { return f.fog().start; }, 0, 10},
    {"setFogLinear end",
     [](Looks&, SceneObject zone) {
         auto& c = zone.add<setFogLinear>();
         c.FogStart = 10;
         c.FogEnd = 40;
         c.NeedTime = 1;
     },
     [](Looks& f) { return f.fog().end; }, 300, 40},
    {"setFogLinear colour",
     [](Looks&, SceneObject zone) {
         auto& c = zone.add<setFogLinear>();
         // The same end distance the fog starts with, so the end does not move while the colour is
         // read.
         c.FogEnd = 300;
         c.NeedTime = 1;
     },
     [](Looks& f) { return f.fog().color.r; }, 0.5f, 0},  // Fogcolor defaults to black
    {"Change_Light_Shadow_Deep",
     [](Looks& f, SceneObject zone) {
         auto& c = zone.add<Change_Light_Shadow_Deep>();
         c.set = f.light;
         c.new_shadow_deep = 0.25f;
         c.times = 1;
     },
     [](Looks& f) { return f.light->shadowStrength; }, 1, 0.25f},
    {"Set_Color_Light",
     [](Looks& f, SceneObject zone) {
         auto& c = zone.add<Set_Color_Light>();
         c.NeedLight = f.light;
         c.NewColor = {1, 0.3f, 0.1f, 1};
         c.NeedTime = 1;
     },
     [](Looks& f) { return f.light->color.g; }, 1, 0.3f},
    {"Set_Lens_Bright",
     [](Looks& f, SceneObject zone) {
         auto& c = zone.add<Set_Lens_Bright>();
         c.sets = f.flare;
         c.newbright = 3;
         c.times = 1;
     },
     [](Looks& f) { return f.flare->brightness; }, 1, 3},
    {"Set_Color",
     [](Looks& f, SceneObject zone) {
         auto& c = zone.add<Set_Color>();
         c.Need_Change_Material = f.material;
         c.Start_Color = {0.8f, 0.8f, 0.8f, 1};
         // Only red differs from Start_Color, so red is the channel to read.
         c.End_Color = {0.2f, 0.8f, 0.8f, 1};
         c.Needtime = 1;
     },
     [](Looks& f) { return f.material->color().r; }, 0.8f, 0.2f},  // Start_Color from the start
    {"Image_Clolor",
     [](Looks& f, SceneObject zone) {
         // The image is made here rather than in the fixture, so the other rows run without one.
         f.image = f.world->create("Banner").add<UIImage>();
         auto& c = zone.add<Image_Clolor>();
         c.image = f.image;
         // Only alpha changes: the banner fades out and keeps its colour.
         c.newcolor = {1, 1, 1, 0};
         c.time = 1;
     },
     [](Looks& f) { return f.image->color.a; }, 1, 0},
};

class Tweens : public Looks, public ::testing::WithParamInterface<TweenCase> {};

// Runs each row in three stages: nothing has entered, something other than the line has entered,
// and the line has entered. The first two must leave the starting value alone; the third is
// sampled during the tween and after it.
TEST_P(Tweens, StartOnTheLinesEntryAndReachTheirTargetInTheirTime) {
    const TweenCase& c = GetParam();
    SceneObject zone = zoneAt(c.name + " Zone", 4);
    c.place(*this, zone);
    // Gives the component its first frames, in which Set_Color for one puts its start colour on
    // the material.
    frames(3);
    EXPECT_NEAR(c.read(*this), c.from, 1e-4) << "before anything entered";
    crateThrough(zone);
    // About half a second, long enough for a one-second tween started by the crate to move the
    // value far beyond the tolerance.
    frames(30);
    EXPECT_NEAR(c.read(*this), c.from, 1e-4) << "a crate that is not the line entered";

    start();
    runPast(4);  // entered about a unit of track (0.1 s) ago
    // With the 0.1 s since the entry this makes about half a second, so 24 frames are about 0.4 s.
    frames(24);
    float mid = c.read(*this);
    // The bounds are fractions of the whole change, so they fit every row. For the field of view
    // from 60 to 30, the value must have moved more than 3 and still be more than 0.3 from its
    // end, that is, lie between 30.3 and 57. They do not assume that the tween is linear.
    EXPECT_GT(std::fabs(mid - c.from), 0.1f * std::fabs(c.to - c.from)) << "under way after half a second";
    EXPECT_GT(std::fabs(c.to - mid), 0.01f * std::fabs(c.to - c.from)) << "not there yet";
    // Another 0.67 s or so, which brings the time since the entry to about 1.2 s, past the end of
    // the tween.
    frames(40);
    EXPECT_NEAR(c.read(*this), c.to, 1e-4) << "there after its second";
}

// GoogleTest does not accept spaces in test names, so "setFogDensity density" becomes
// "setFogDensity_density".
INSTANTIATE_TEST_SUITE_P(MoodTriggers, Tweens, ::testing::ValuesIn(kTweens), [](const auto& info) {
    // A copy, because the parameter is const and the loop changes characters in place.
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == ' ') ch = '_';
    return n;
});

using MoodTriggers = Looks;

TEST_F(MoodTriggers, ASecondEntryStartsASecondTweenAndBothRunToTheirEnds) {
    auto& fov = zoneAt("FOV Zone", 4).add<Change_Camera_FOV>();
    fov.Camera = camera;
    fov.FOV = 20;
    // Two seconds, so that the first tween is still running when the line comes round again.
    fov.NeedTime = 2;
    start();
    runPast(4);
    lineBack();  // the first tween is under way
    runPast(4);
    // Read just after the second entry: clearly below the 60 it began with and not yet at 20, so
    // the first tween has moved the value and has not ended.
    float between = camera->fieldOfView;
    EXPECT_GT(between, 20.5f);
    EXPECT_LT(between, 50.f);
    // Counted from the second entry, so it outlasts the later of the two 2 s tweens.
    run(2.5);
    EXPECT_NEAR(camera->fieldOfView, 20, 1e-4);
}

// --- the game's enumerations

struct EnumCase {
    // Used unchanged as the test's name, so it may hold only characters allowed in an identifier.
    std::string name;
    /// Puts the trigger on the zone; returns how to set its enumeration field to a number.
    std::function<std::function<void(int)>(Looks&, SceneObject zone)> place;
    /// The camera, fog or light setting, as the engine numbers it, and how to set it.
    std::function<int(Looks&)> read;
    // Lets the test put the setting somewhere else before an entry, so that a right value
    // afterwards must come from the trigger.
    std::function<void(Looks&, int)> write;
    /// The engine setting each game value gives, in the game's numbering (0, 1, ...).
    std::vector<int> engineOf;
    /// The engine setting a trigger placed without changing its field gives.
    int placedDefault;
};

std::ostream& operator<<(std::ostream& os, const EnumCase& c) { return os << c.name; }

// The position in engineOf is the game's number and the entry is the engine's, written by name, so
// a row stays right if the engine renumbers its values. Reordering a list changes what the test
// expects.
const EnumCase kEnums[] = {
    {"ChangeCameraType",
     [](Looks& f, SceneObject zone) {
         auto& c = zone.add<ChangeCameraType>();
         c.Camera = f.camera;
         Ref<ChangeCameraType> r = c;
         // The setter is called long after this function has returned, so it captures a Ref by
         // value and not the local reference c.
         return std::function<void(int)>([r](int v) { r->SelectType = static_cast<QWQ>(v); });
     },
     [](Looks& f) { return static_cast<int>(f.camera->projection); },
     [](Looks& f, int v) { f.camera->projection = static_cast<Projection>(v); },
     {static_cast<int>(Projection::Perspective), static_cast<int>(Projection::Orthographic)},
     static_cast<int>(Projection::Perspective)},
    {"SetClearflag",
     [](Looks& f, SceneObject zone) {
         auto& c = zone.add<SetClearflag>();
         c.cam = f.camera;
         Ref<SetClearflag> r = c;
         return std::function<void(int)>([r](int v) { r->NewFlag = static_cast<SetClearflag::flags>(v); });
     },
     [](Looks& f) { return static_cast<int>(f.camera->clearMode); },
     [](Looks& f, int v) { f.camera->clearMode = static_cast<ClearMode>(v); },
     {static_cast<int>(ClearMode::Sky), static_cast<int>(ClearMode::SolidColor)}, static_cast<int>(ClearMode::Sky)},
    {"setFogMode",
     [](Looks&, SceneObject zone) {
         Ref<setFogMode> r = zone.add<setFogMode>();
         return std::function<void(int)>([r](int v) { r->NewMode = static_cast<setFogMode::mod>(v); });
     },
     [](Looks& f) { return static_cast<int>(f.fog().mode); },
     [](Looks& f, int v) { f.fog().mode = static_cast<FogMode>(v); },
     {static_cast<int>(FogMode::Linear), static_cast<int>(FogMode::Exponential),
      static_cast<int>(FogMode::ExponentialSquared)},
     static_cast<int>(FogMode::Linear)},
    {"Set_Light_Shadow",
     [](Looks& f, SceneObject zone) {
         auto& c = zone.add<Set_Light_Shadow>();
         c.set_light = f.light;
         Ref<Set_Light_Shadow> r = c;
         // The cast also lets through numbers that have no enumerator, which the test needs for
         // its values outside the range.
         return std::function<void(int)>([r](int v) { r->types = static_cast<Set_Light_Shadow::shadowtype>(v); });
     },
     [](Looks& f) { return static_cast<int>(f.light->shadows); },
     [](Looks& f, int v) { f.light->shadows = static_cast<Shadows>(v); },
     {static_cast<int>(Shadows::None), static_cast<int>(Shadows::Soft), static_cast<int>(Shadows::Hard)},
     static_cast<int>(Shadows::Hard)},
    {"Set_Light_Type",
     [](Looks& f, SceneObject zone) {
         auto& c = zone.add<Set_Light_Type>();
         c.set_light = f.light;
         Ref<Set_Light_Type> r = c;
         return std::function<void(int)>([r](int v) { r->types = static_cast<Set_Light_Type::shadowtype>(v); });
     },
     [](Looks& f) { return static_cast<int>(f.light->kind); },
     [](Looks& f, int v) { f.light->kind = static_cast<LightKind>(v); },
     {static_cast<int>(LightKind::Spot), static_cast<int>(LightKind::Point), static_cast<int>(LightKind::Directional)},
     static_cast<int>(LightKind::Spot)},
};

class Enumerations : public Looks, public ::testing::WithParamInterface<EnumCase> {};

// Uses one trigger for all its entries, sending the line back before each. It checks the default
// first, then each valid number, then numbers without a meaning.
TEST_P(Enumerations, TranslateByNameAndValuesOutsideChangeNothing) {
    const EnumCase& c = GetParam();
    // The number of game values, and so also the first number past the end.
    const int n = static_cast<int>(c.engineOf.size());
    SceneObject zone = zoneAt(c.name + " Zone", 4);
    auto setValue = c.place(*this, zone);
    // Placed as it is: the setting it gives, from any other setting.
    c.write(*this, (c.placedDefault + 1) % n);
    // The default has to be checked before setValue is first called, as the field cannot be known
    // to be untouched afterwards.
    start();
    runPast(4);
    EXPECT_EQ(c.read(*this), c.placedDefault) << "placed without changing its field";

    for (int v = 0; v < n; ++v) {
        setValue(v);
        // Starts from a setting other than the expected one. With three values, an expected 2
        // gives (2 + 1) % 3 = 0, so a trigger that did nothing would fail.
        c.write(*this, (c.engineOf[static_cast<size_t>(v)] + 1) % n);
        lineBack();
        runPast(4);
        EXPECT_EQ(c.read(*this), c.engineOf[static_cast<size_t>(v)]) << "game value " << v;
    }
    // Just past the end, well past it, and below zero. No row has more than three values, so 7 is
    // outside for each of them.
    for (int outside : {n, 7, -1}) {
        // Tries every starting setting: a trigger that fell back to some fixed setting would go
        // unnoticed if the camera, fog or light already had it.
        for (int before = 0; before < n; ++before) {
            setValue(outside);
            c.write(*this, before);
            lineBack();
            runPast(4);
            EXPECT_EQ(c.read(*this), before) << "game value " << outside << " changed the setting";
        }
    }
}

// These names hold no spaces, so they need no replacing.
INSTANTIATE_TEST_SUITE_P(MoodTriggers, Enumerations, ::testing::ValuesIn(kEnums),
                         [](const auto& info) { return info.param.name; });

// --- what shows

TEST_F(MoodTriggers, SizeShowsWhileOrthographicAndTheFieldOfViewWhilePerspective) {
    // Builds the matrix anew from the camera at each call, so two results can be compared before
    // and after a change.
    auto projection = [&] { return View::ofCamera(*camera, 16.f / 9).projection; };
    // The zones follow one another along the track, so the camera is already orthographic when the
    // size and then the field of view change.
    auto& type = zoneAt("Type Zone", 4).add<ChangeCameraType>();
    type.Camera = camera;
    type.SelectType = QWQ::Orthographic;
    auto& size = zoneAt("Size Zone", 8).add<SetSize>();
    size.Camera = camera;
    size.newsize = 2;
    auto& fov = zoneAt("FOV Zone", 12).add<Change_Camera_FOV>();
    fov.Camera = camera;
    fov.FOV = 30;

    start();
    runPast(4);
    // Stops the test here if the switch failed, since the ratios below hold only for an
    // orthographic view.
    ASSERT_TRUE(camera->orthographic());
    glm::mat4 before = projection();
    runPast(8);
    EXPECT_FLOAT_EQ(camera->orthographicSize, 2);
    glm::mat4 sized = projection();
    // The vertical scale is inversely proportional to the size, which went from 5 to 2: 5 / 2 =
    // 2.5.
    EXPECT_NEAR(sized[1][1], before[1][1] * 2.5f, 1e-4) << "the view is 2.5 times narrower";
    runPast(12);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 30) << "the setting is stored";
    // Exact equality is right here, because the same inputs must give the same matrix if the field
    // of view plays no part.
    EXPECT_EQ(projection(), sized) << "and does not show";

    // Back to perspective: now the size does not show and the field of view does.
    camera->projection = Projection::Perspective;
    glm::mat4 at30 = projection();
    // A perspective matrix has 1 / tan(half the vertical angle) here: half of 30 degrees is 15,
    // which gives about 3.73.
    EXPECT_NEAR(at30[1][1], 1 / std::tan(glm::radians(15.f)), 1e-4);
    // A size unlike the 2 set before, so any influence on the perspective matrix would show.
    camera->orthographicSize = 9;
    EXPECT_EQ(projection(), at30);
}

TEST_F(MoodTriggers, FogSwitchedOffStillTakesItsFadesForTheNextSwitchOn) {
    auto& off = zoneAt("Fog Off", 4).add<setFogDensity>();
    // Switches the fog off on entry, while the same trigger still starts its fades of density and
    // colour.
    off.UseFog = false;
    off.NewDensity = 0.3f;
    off.NewColor = {0, 0.5f, 1, 1};
    off.NeedTime = 0.5f;
    auto& on = zoneAt("Fog On", 20).add<setFogLinear>();
    on.FogStart = 0;
    on.FogEnd = 300;  // as it was
    on.Fogcolor = {0, 0.5f, 1, 1};
    on.NeedTime = 0.5f;
    fog().enabled = true;
    // The second zone sets linear distances, so starting from another mode shows whether it also
    // changes the mode.
    fog().mode = FogMode::Exponential;
    start();
    runPast(4);
    EXPECT_FALSE(fog().enabled) << "off at once";
    // Longer than the 0.5 s fades, yet at about 10 units a second the line covers only some 8
    // units and stays short of the zone at 20.
    run(0.8);
    EXPECT_FALSE(fog().enabled);
    EXPECT_NEAR(fog().density, 0.3f, 1e-5) << "the density went on fading";
    EXPECT_EQ(fog().color, (Rgba{0, 0.5f, 1, 1}));
    runPast(20);
    EXPECT_TRUE(fog().enabled);
    EXPECT_EQ(fog().mode, FogMode::Exponential) << "neither touches the mode";
    // The second trigger has no density of its own, so the value faded in while the fog was off is
    // the one in force now.
    EXPECT_NEAR(fog().density, 0.3f, 1e-5);
}

}  // namespace

namespace {

// Both components nest an enumeration called shadowtype with different names in it. Reading,
// writing and the schema must each keep the two apart.
TEST(MoodTriggerScenes, EnumerationsOfTheSameNameInTwoComponentsReadAndWriteByTheirOwnNames) {
    auto world = test::makeWorld();
    // The light is referred to by its id, "sun", and not by its object name, "Sun".
    const char* scene = R"({"objects": [
        {"id": "sun", "name": "Sun", "components": [{"type": "Light"}]},
        {"name": "Shadows", "components": [{"type": "Set_Light_Shadow", "set_light": "sun", "types": "Soft"}]},
        {"name": "Kind", "components": [{"type": "Set_Light_Type", "set_light": "sun", "types": "Directional"}]}]})";
    auto loaded = loadScene(*world, scene);
    // Stops with the loader's own messages, as the lookups below need both objects to exist.
    ASSERT_TRUE(loaded.ok()) << problemsText(loaded.problems);
    // The scene is moved into the world, so from here on it is reached through world->scene().
    world->setScene(std::move(loaded.scene));
    EXPECT_EQ(world->scene().find("Shadows").get<Set_Light_Shadow>()->types, Set_Light_Shadow::shadowtype::Soft);
    EXPECT_EQ(world->scene().find("Kind").get<Set_Light_Type>()->types, Set_Light_Type::shadowtype::Directional);
    std::string text = writeSceneText(world->scene());
    // The quotes are part of the search, so the value must be written as a name in a string and
    // not as a number.
    EXPECT_NE(text.find("\"Soft\""), std::string::npos);
    EXPECT_NE(text.find("\"Directional\""), std::string::npos);

    // The schema keeps both lists of names.
    auto schema = sceneSchema();
    // The key joins component and enumeration name; under shadowtype alone the two lists would
    // share one entry.
    EXPECT_EQ(schema["$defs"]["Set_Light_Shadow.shadowtype"]["enum"].size(), 3u);
    // The third name, in the same order as the game's numbering in the table above, where 2 is
    // Directional.
    EXPECT_EQ(schema["$defs"]["Set_Light_Type.shadowtype"]["enum"][2], "Directional");
}

}  // namespace
