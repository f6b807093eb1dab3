/*
 * Checks how an AnimationPlayer moves an object by its clip's keys, with clips built in code and
 * one read from scene JSON. The tests step a world by fixed frame times, then compare the clip's
 * time or the object's local transform with values worked out by hand. Steps add up within a test,
 * so a changed step shifts the expectations after it.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimationPlayer.h"
#include "engine/io/SceneFile.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

using namespace tap;

namespace {
// Rises 10 units and turns a full turn in 2 s; grows between 1 s and 2 s.
std::shared_ptr<AnimationClip> riseAndTurn(bool loop) {
    // Between keys this gives 5 units and 180 degrees a second. The scale track has no key before
    // 1 s, so until then its first key, 1, must hold.
    auto c = std::make_shared<AnimationClip>();
    c->position = {{0, {0, 0, 0}}, {2, {0, 10, 0}}};
    c->euler = {{0, {0, 0, 0}}, {2, {0, 360, 0}}};
    c->scale = {{1, {1, 1, 1}}, {2, {3, 3, 3}}};
    c->loop = loop;
    return c;
}
}  // namespace

TEST(AnimationPlayer, AdvancesWithFrameTimeFreezesAtSpeedZeroAndHoldsWhileDisabled) {
    auto w = test::makeWorld();
    SceneObject o = w->create("Gate");
    AnimationPlayer& p = o.add<AnimationPlayer>();
    p.clip = riseAndTurn(false);
    test::stepFrames(*w, 50, 0.01f);  // 0.5 s
    EXPECT_NEAR(o.localPosition().y, 2.5f, 1e-4);
    EXPECT_NEAR(o.localEulerAngles().y, 90, 1e-3) << "keys are taken as written: 0 to 360 is a full turn";
    EXPECT_EQ(o.localScale(), Vec3(1, 1, 1));

    p.speed = 0;  // a death freezes the scenery where it is
    test::stepFrames(*w, 50, 0.01f);
    EXPECT_NEAR(o.localPosition().y, 2.5f, 1e-4);

    p.speed = 2;
    p.setEnabled(false);
    test::stepFrames(*w, 50, 0.01f);
    EXPECT_NEAR(o.localPosition().y, 2.5f, 1e-4) << "disabled, it stands still";
    p.setEnabled(true);
    // The clip stood at 0.5 s, so it reaches 1 s, halfway up.
    test::stepFrames(*w, 25, 0.01f);  // 0.25 s at double speed: 0.5 s of clip
    EXPECT_NEAR(p.time(), 1.0f, 1e-4);
    EXPECT_NEAR(o.localPosition().y, 5.f, 1e-4) << "goes on from where it stood";

    // Two more seconds of clip would lead to 3 s, past the last key at 2 s.
    test::stepFrames(*w, 100, 0.01f);
    EXPECT_FLOAT_EQ(p.time(), 2.f) << "a clip that does not loop holds its last keys";
    EXPECT_EQ(o.localScale(), Vec3(3, 3, 3));
}

TEST(AnimationPlayer, LoopsAndTouchesOnlyTheTracksItHas) {
    auto w = test::makeWorld();
    SceneObject o = w->create("Fan");
    o.setLocalScale({5, 5, 5});
    AnimationPlayer& p = o.add<AnimationPlayer>();
    auto clip = std::make_shared<AnimationClip>();
    clip->position = {{0, {0, 0, 0}}, {1, {4, 0, 0}}};
    clip->loop = true;
    p.clip = clip;
    // 1.25 s in a clip of 1 s wraps to 0.25 s, and a quarter of 4 is x = 1. With no scale track,
    // the 5 set above must survive.
    test::stepFrames(*w, 125, 0.01f);
    EXPECT_NEAR(p.time(), 0.25f, 1e-3);
    EXPECT_NEAR(o.localPosition().x, 1.f, 1e-2);
    EXPECT_EQ(o.localScale(), Vec3(5, 5, 5));
    o.setActive(false);
    test::stepFrames(*w, 10, 0.01f);
    EXPECT_NEAR(p.time(), 0.25f, 1e-3) << "an inactive object's animation stands still";
}

TEST(AnimationClipFile, ALevelAnimatesFromItsSceneFileAndBadKeysAreReported) {
    auto world = tap::test::makeWorld();
    const char* good = R"({"assets": [{"id": "bob", "type": "AnimationClip", "loop": true,
        "position": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 2, 0]}]}],
      "objects": [{"id": "o", "name": "Bobber", "components": [{"type": "AnimationPlayer", "clip": "bob"}]}]})";
    auto r = tap::loadScene(*world, good);
    ASSERT_TRUE(r.ok()) << tap::problemsText(r.problems);
    world->setScene(std::move(r.scene));
    // Half a second, so halfway from 0 to 2.
    tap::test::stepFrames(*world, 30, 1.f / 60);
    EXPECT_NEAR(world->scene().find("Bobber").localPosition().y, 1.0f, 0.05f);

    // Two separate faults: key 1 is earlier than key 0, and key 2 has two numbers instead of
    // three. Both must be reported from one load, each with its own path.
    const char* bad = R"({"assets": [{"id": "bob", "type": "AnimationClip",
        "euler": [{"time": 1, "value": [0, 0, 0]}, {"time": 0.5, "value": [0, 90, 0]}, {"time": 2, "value": [0, 1]}]}],
      "objects": []})";
    auto b = tap::loadScene(*world, bad);
    ASSERT_FALSE(b.ok());
    std::string text = tap::problemsText(b.problems);
    EXPECT_NE(text.find("/assets/0/euler/1/time: keys must be in time order"), std::string::npos) << text;
    EXPECT_NE(text.find("/assets/0/euler/2: expected a key"), std::string::npos) << text;
}
