// The material and colour triggers and the camera background that follows a material:
// shared materials change every object drawn with them, an own copy one object only.
#include <gtest/gtest.h>

#include <memory>

#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/triggers/CameraTriggers.h"
#include "game/triggers/ColourTriggers.h"
#include "triggers/LooksFloor.h"

using namespace tap;
using namespace tap::game;

namespace {

// Drives the line or a crate through zones that recolour materials, then checks which objects
// changed by reading colours back through their renderers. Objects drawn with the same material
// pointer change together, while an object given its own copy leaves the shared one as it was.
// Each test sets up its materials and components first and then lets frames pass, because several
// components already act in their first frames, before any entry. The second fixture adds a zone
// whose component ties the camera's background to a material, and counts log messages to see when
// it copies.
class Colours : public test::LooksFloor {
protected:
    /// A drawn box; a solid one when not `zone`.
    SceneObject drawn(std::string name, Vec3 pos, std::shared_ptr<Material> m) {
        SceneObject o = addBox(std::move(name), pos);
        auto& r = o.add<MeshRenderer>();
        r.mesh = Mesh::builtIn(Primitive::Cube);
        // Passing the same pointer to two calls makes both boxes share one material; the sharing
        // tests depend on that.
        r.sharedMaterial = std::move(m);
        return o;
    }
    // Reads through whatever material the renderer holds now, so after an object has got its own
    // copy this gives the copy's colour. The object must have a MeshRenderer.
    static Rgba drawnColour(SceneObject o) { return o.get<MeshRenderer>()->sharedMaterial->color(); }
    /// A kinematic crate with `tag` moved through the zone.
    void taggedCrateThrough(SceneObject zone, std::string tag) {
        // Starts well to the side of the track, so that the crate is outside the zone until it is
        // moved there.
        SceneObject crate = addBox("Tagged Crate", {6, 0.5f, -6}, {0.5f, 0.5f, 0.5f}, std::move(tag));
        // Kinematic, so the crate stays where setPosition puts it and gravity does not pull it
        // away.
        crate.add<RigidBody>().isKinematic = true;
        frames(2);
        crate.setPosition(zone.position());
        // The entry is noticed only when frames run with the crate inside; moving it in and out
        // without them would test nothing.
        frames(2);
        crate.setPosition({6, 0.5f, -6});
        frames(2);
    }
};

// kBlue is also the default color2 of CameraColor, which the background tests rely on.
const Rgba kGrey{0.5f, 0.5f, 0.5f, 1}, kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGreen{0, 1, 0, 1};

TEST_F(Colours, SetColorFadesEveryObjectOfItsMaterialAndCollisionColorOnlyTheOneTouched) {
    auto posts = std::make_shared<Material>(kGrey);
    SceneObject left = drawn("Left Post", {-5, 0.5f, 6}, posts), right = drawn("Right Post", {5, 0.5f, 6}, posts);
    auto& fade = zoneAt("Fade Zone", 3).add<Set_Color>();
    fade.Need_Change_Material = posts;
    fade.Start_Color = kGrey;
    fade.End_Color = kRed;
    fade.Needtime = 0.5f;

    auto blocks = std::make_shared<Material>(kBlue);
    // Both blocks share a material and get the same component, but only the one at x = 0 stands in
    // the line's way.
    SceneObject hit = drawn("Hit Block", {0, 0.5f, 8}, blocks), spare = drawn("Spare Block", {4, 0.5f, 8}, blocks);
    for (SceneObject b : {hit, spare}) {
        auto& c = b.add<CollisionColor>();
        c.Change_To_Color = kGreen;
        c.NeedTime = 0.5f;
    }

    start();
    runPast(3);
    // Few enough frames to catch the 0.5 s fade part way, which the strict bounds on red below
    // need.
    frames(10);
    Rgba mid = drawnColour(left);
    EXPECT_EQ(drawnColour(right), mid) << "both posts fade together";
    EXPECT_GT(mid.r, kGrey.r);
    EXPECT_LT(mid.r, 1);
    run(1.2);  // the line has run into the hit block
    EXPECT_EQ(drawnColour(left), kRed);
    EXPECT_EQ(drawnColour(right), kRed);

    EXPECT_TRUE(hit.get<MeshRenderer>()->hasOwnMaterial());
    EXPECT_EQ(drawnColour(hit), kGreen);
    // Compares pointers, not colours: the untouched block must still hold the very same material.
    EXPECT_EQ(spare.get<MeshRenderer>()->sharedMaterial, blocks) << "the block the line never touched";
    EXPECT_EQ(blocks->color(), kBlue);
}

TEST_F(Colours, SetEmiColorSwitchesTheGlowOnAtTheStartAndSetsTheNewColourOnEntry) {
    auto lamp = std::make_shared<Material>(kGrey);
    ASSERT_FALSE(lamp->isKeywordEnabled(Material::kEmission));
    auto& glow = zoneAt("Glow Zone", 4).add<Set_Emi_Color>();
    glow.need_set_mat = lamp;
    glow.start = {0.2f, 0, 0, 1};
    glow.newer = {0, 0.8f, 0.8f, 1};
    // One frame without a tap is enough for the start colour, so it does not wait for the run.
    frames(1);
    EXPECT_TRUE(lamp->isKeywordEnabled("_EMISSION"));
    EXPECT_EQ(lamp->color("_EmissionColor"), glow.start);

    // Switched off by hand, so that finding it on after the entry proves that the entry itself
    // switches it on.
    lamp->disableKeyword("_EMISSION");
    start();
    runPast(4);
    EXPECT_TRUE(lamp->isKeywordEnabled("_EMISSION")) << "switched on again with every entry";
    EXPECT_EQ(lamp->color("_EmissionColor"), glow.newer) << "at once";
}

TEST_F(Colours, ChangeObjMatComparesWithTheTagOfItsLinesObjectAndStopsAtAnObjectThatIsNotDrawn) {
    // A tag other than "line" tells the two possible comparisons apart: with the tag of the line's
    // object, or with a fixed word.
    lineObject().setTag("Runner");
    auto gold = std::make_shared<Material>(Rgba{1, 0.8f, 0.2f, 1});
    auto plain = std::make_shared<Material>(kGrey);
    SceneObject first = drawn("First", {-4, 0.5f, 10}, plain), last = drawn("Last", {4, 0.5f, 10}, plain);
    SceneObject bare = world->create("Bare");
    SceneObject zone = zoneAt("Gold Zone", 4);
    auto& swap = zone.add<ChangeObjMat>();
    swap.Mat = gold;
    // The order matters: the object without a renderer sits in the middle, so the first is changed
    // before the stop and the last is never reached.
    swap.Gameobjects = {first, bare, last};
    swap.line = line_;

    taggedCrateThrough(zone, "line");
    EXPECT_EQ(first.get<MeshRenderer>()->sharedMaterial, plain) << "a collider tagged \"line\" does not count";

    LogCapture logged;
    start();
    runPast(4);
    EXPECT_EQ(first.get<MeshRenderer>()->sharedMaterial, gold) << "the line's own tag does";
    EXPECT_EQ(last.get<MeshRenderer>()->sharedMaterial, plain) << "the object without a renderer stopped it";
    EXPECT_TRUE(logged.contains("MeshRenderer")) << "and the stop was logged";
}

TEST_F(Colours, TimeChangeColorFadesOnceWaitTimeAfterTheRunStarted) {
    auto sky = std::make_shared<Material>(kBlue);
    SceneObject holder = world->create("Sky Fade");
    auto& fade = holder.add<TimeChangeColor>();
    fade.Material = sky;
    fade.StartColor = kGrey;
    fade.EndColor = kRed;
    fade.WaitTime = 1;
    fade.ChangeTime = 0.5f;
    // Longer than WaitTime and ChangeTime together (1 + 0.5 s), so a wait counted from loading
    // would already have ended in red.
    run(2);
    EXPECT_EQ(sky->color(), kGrey) << "StartColor from the start; nothing before the first tap";
    EXPECT_TRUE(fade.enabled());

    tap();
    frames(1);
    EXPECT_FALSE(fade.enabled()) << "it switches itself off once the run is under way";
    run(0.9);
    EXPECT_EQ(sky->color(), kGrey) << "still waiting";
    // About 0.9 + 0.8 = 1.7 s after the tap, past the 1.5 s at which the fade ends.
    run(0.8);
    EXPECT_EQ(sky->color(), kRed);

    // A colour the fade never sets, so a second fade within the next 2 s would show.
    sky->setColor(kBlue);
    run(2);
    EXPECT_EQ(sky->color(), kBlue) << "once only";
}

TEST_F(Colours, MissingMaterialsStopTheHookWithALogLine) {
    // Capturing begins before the components exist, so messages from their first frames count as
    // well as those from the entry.
    LogCapture logged;
    SceneObject zone = zoneAt("Empty Zone", 4);
    zone.add<Set_Color>();
    zone.add<Set_Emi_Color>();
    world->create("Empty Fade").add<TimeChangeColor>();
    auto& back = world->create("Empty Back").add<CameraColor>();
    // The camera is given, which leaves the material as the missing reference.
    back.cameraa = camera.object();
    start();
    runPast(4);
    run(0.5);
    for (const char* what : {"Need_Change_Material", "need_set_mat", "Material", "CameraMaterial"})
        EXPECT_TRUE(logged.contains(what)) << what;
}

// --- CameraColor

class CameraColour : public Colours {
protected:
    void place(Rgba startBackground) {
        // Must come before the first frame, because the material takes its colour from the
        // background then.
        camera->backgroundColor = startBackground;
        SceneObject zone = zoneAt("Sky Zone", 4);
        backdrop = zone.add<CameraColor>();
        backdrop->CameraMaterial = material;
        backdrop->cameraa = camera.object();
        backdrop->MainLine = line_;
        backdrop->duration = 0.5f;  // color2 blue by default
    }
    // Counts by the second colour of the message, color2, so a copy is found whatever background
    // was logged before the comma.
    int logged() const { return log.count(",(0, 0, 1, 1)"); }
    std::shared_ptr<Material> material = std::make_shared<Material>(kGreen);
    Ref<CameraColor> backdrop;
    // Built with the fixture, so it is already capturing when place() adds the component.
    LogCapture log;
};

TEST_F(CameraColour, TheBackgroundFollowsTheMaterialToColor2AndLogsEachCopy) {
    place(kRed);
    frames(5);
    EXPECT_EQ(material->color(), kRed) << "the material takes the camera's background";
    EXPECT_EQ(logged(), 5) << "red is not color2: every frame copies it back and logs";
    EXPECT_TRUE(log.contains("(1, 0, 0, 1),(0, 0, 1, 1)"));

    // The second zone lies at the same z as Sky Zone, so a crate moved to it passes through Sky
    // Zone too.
    taggedCrateThrough(zoneAt("Crate Lane", 4), "line");  // not the line's object
    EXPECT_EQ(camera->backgroundColor, kRed);

    start();
    runPast(4);
    frames(10);
    // Read one frame ahead of the background: the copy in a frame comes before the fade moves the
    // material on, so the background lags by one frame.
    Rgba fading = material->color();
    frames(1);
    Rgba mid = camera->backgroundColor;
    EXPECT_EQ(mid, fading) << "each frame the background copies the material as the last frame left it";
    EXPECT_GT(mid.b, 0.2f);
    EXPECT_LT(mid.b, 1);
    run(1);
    EXPECT_EQ(camera->backgroundColor, kBlue);
    int after = logged();
    frames(10);
    EXPECT_EQ(logged(), after) << "no copies once the background is color2";
}

TEST_F(CameraColour, ACameraThatStartsAtColor2NeverCopiesNorLogs) {
    place(kBlue);
    start();
    runPast(4);
    run(1);
    // A second entry, to show that entering again does not start the copying either.
    lineBack();
    runPast(4);
    run(1);
    EXPECT_EQ(logged(), 0);
    EXPECT_EQ(camera->backgroundColor, kBlue);
    // The material was made green, so blue shows that it took the background although nothing was
    // logged.
    EXPECT_EQ(material->color(), kBlue);
}

}  // namespace
