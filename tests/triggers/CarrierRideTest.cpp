// Carrier rides: TransporterWith holds the trail still under one program-wide flag that
// every such component shares; Translations places its raft under the line and flips
// its ride on every "setok", so a second entry during a ride ends it at once.
#include <gtest/gtest.h>

#include <vector>

#include "game/core/ProgramState.h"
#include "game/triggers/CarrierRides.h"
#include "support/LineFixture.h"
#include "support/TestWorld.h"
#include "support/Near.h"

using namespace tap;
using namespace tap::game;

namespace {

class CarrierRides : public test::LineFixture {
protected:
    void SetUp() override { world = test::makeWorld(); }
    void start() {
        frames(3);
        tap();
    }
    /// Seconds since the start tap.
    double runTime() const { return world->time() - startedAt_; }
    void startRun() {
        start();
        startedAt_ = world->time() - kDt;
    }
    /// Frames until `seconds` after the start tap.
    void runTo(double seconds) {
        while (runTime() < seconds - 1e-6) frames(1);
    }
    double startedAt_ = 0;
};

}  // namespace

// carts.json: Cart Zone A at z = 3 (a 1 s ride), Cart Zone B at z = 8 (a 3 s ride); the
// line runs through both at 10 units a second.
TEST_F(CarrierRides, TwoTransporterWithShareOneFlagAndTheFirstSetokEndsBothRides) {
    load("triggers/carts.json");
    SceneObject cartA = find("Cart A"), cartB = find("Cart B");
    const Vec3 restB = cartB.position();
    startRun();
    // Frame by frame: when the flag changes, and what the carts and the trail do meanwhile.
    std::vector<double> changes;
    bool was = TransporterWith::OK;
    SceneObject held;
    Vec3 heldScale{}, heldPos{};
    auto watch = [&](double until) {
        while (runTime() < until - 1e-6) {
            frames(1);
            if (TransporterWith::OK != was) {
                changes.push_back(runTime());
                was = TransporterWith::OK;
                if (was) held = line().LineBody, heldScale = held.localScale(), heldPos = held.position();
            }
        }
    };
    watch(0.5);
    ASSERT_EQ(changes.size(), 1u) << "cart zone A starts the ride";
    EXPECT_NEAR(changes[0], 0.2, 0.04);
    EXPECT_FALSE(line().Can_Tail);
    const Vec3 at = lineObject().position();
    EXPECT_TRUE(near(cartA.position(), at + Vec3{0, -1, 0}, 1e-4f)) << "cart A goes with the line";
    EXPECT_TRUE(near(cartB.position(), at + Vec3{0, -2, 0}, 1e-4f)) << "cart B too, though its zone is still ahead";
    EXPECT_FALSE(near(cartB.position(), restB, 1e-4f));
    ASSERT_TRUE(held);
    EXPECT_TRUE(held.localScale() == heldScale && held.position() == heldPos) << "the current segment is held";

    watch(0.9);  // through cart zone B
    tap();
    SceneObject turned = line().LineBody;
    ASSERT_TRUE(turned);
    EXPECT_FALSE(turned.activeSelf()) << "a turn during the ride makes a hidden segment";
    watch(1.15);
    // Each frame's new turn starts from where the cart is: it closes in on the heading.
    EXPECT_GT(cartA.eulerAngles().y, 75) << "the cart turns after the line";
    EXPECT_LT(cartA.eulerAngles().y, 90);
    EXPECT_TRUE(held.localScale() == heldScale);

    watch(1.5);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NEAR(changes[1], 1.2, 0.04) << "zone A's setok ends the ride for both, with zone B's still pending";
    EXPECT_TRUE(line().Can_Tail);
    SceneObject fresh = line().LineBody;
    EXPECT_TRUE(fresh.activeSelf()) << "the ride ends with a fresh shown segment";
    const Vec3 stoppedA = cartA.position(), stoppedB = cartB.position();
    const float freshLength = fresh.localScale().z;
    const size_t segments = line().Way.size();
    frames(10);
    EXPECT_TRUE(cartA.position() == stoppedA && cartB.position() == stoppedB) << "the carts stay where the ride ended";
    EXPECT_GT(fresh.localScale().z, freshLength + 1) << "the trail grows again";

    watch(3.9);
    EXPECT_EQ(changes.size(), 2u) << "zone B's own setok finds the ride over";
    EXPECT_EQ(line().Way.size(), segments + 1) << "and starts one more segment";
    EXPECT_FALSE(TransporterWith::OK);
}

TEST_F(CarrierRides, ALevelLeftDuringARideStartsTheNextOneWithTheTrailGrowing) {
    load("triggers/carts.json");
    startRun();
    runTo(0.5);
    ASSERT_TRUE(TransporterWith::OK);
    load("triggers/floor.json");  // as a replay after a death during the ride does
    EXPECT_FALSE(TransporterWith::OK);
    startRun();
    SceneObject seg = line().LineBody;
    const float length = seg.localScale().z;
    runTo(0.5);
    EXPECT_GT(seg.localScale().z, length + 4);
}

// raft.json: Raft Zone at z = 3, a 1 s ride; turns during it leave hidden segments.
TEST_F(CarrierRides, TranslationsEnteredAgainDuringItsRideStopsRestartsOnTheFirstTimerAndEndsOnTheSecond) {
    load("triggers/raft.json");
    SceneObject raft = find("Raft");
    auto& ride = *find("Raft Zone").get<Translations>();
    startRun();
    std::vector<double> flips;
    bool was = false;
    auto watch = [&](double until) {
        while (runTime() < until - 1e-6) {
            frames(1);
            if (ride.riding() != was) flips.push_back(runTime()), was = ride.riding();
        }
    };
    watch(0.3);
    ASSERT_EQ(flips.size(), 1u);
    EXPECT_TRUE(near(raft.position(), lineObject().position() + ride.Offest, 1e-4f)) << "the raft is under the line";
    // Back before the zone: the line meets it again at about 0.5 s.
    Vec3 p = lineObject().position();
    lineObject().setPosition({p.x, p.y, 0});
    watch(0.7);
    ASSERT_EQ(flips.size(), 2u) << "the second entry ends the ride at once";
    const Vec3 left = raft.position();
    watch(1.1);
    EXPECT_TRUE(raft.position() == left) << "the raft stays where the ride stopped";
    watch(1.35);
    ASSERT_EQ(flips.size(), 3u) << "the first entry's timer starts it again";
    EXPECT_NEAR(flips[2] - flips[0], 1.0, 0.04);
    EXPECT_TRUE(near(raft.position(), lineObject().position() + ride.Offest, 1e-4f));
    watch(2);
    ASSERT_EQ(flips.size(), 4u) << "the second entry's timer ends it";
    EXPECT_NEAR(flips[3] - flips[1], 1.0, 0.04);
    EXPECT_TRUE(line().Can_Tail);
    EXPECT_TRUE(line().LineBody.activeSelf());
}

TEST_F(CarrierRides, TranslationsTurnsItsRaftAtPointerPressesOnlyAndHidesTheTurnsSegments) {
    load("triggers/raft.json");
    SceneObject raft = find("Raft");
    startRun();
    runTo(0.3);
    ASSERT_TRUE(find("Raft Zone").get<Translations>()->riding());
    SceneObject entry = line().LineBody;
    EXPECT_TRUE(entry.activeSelf()) << "the segment started at the entry is shown";
    EXPECT_FALSE(line().Can_Tail) << "Cantail false: turns during the ride are hidden";

    tap();
    EXPECT_EQ(line().NowForward, (Vec3{0, 90, 0}));
    EXPECT_FALSE(line().LineBody.activeSelf());
    runTo(0.6);
    EXPECT_NEAR(raft.eulerAngles().y, 90, 0.5) << "a pointer press turns the raft over Perduration";

    world->input().tapKey(Key::Space);
    frames(1);
    EXPECT_EQ(line().NowForward, (Vec3{0, 0, 0})) << "the space key turns the line";
    runTo(0.9);
    EXPECT_NEAR(raft.eulerAngles().y, 90, 0.5) << "but not the raft";
    EXPECT_TRUE(near(raft.position(), lineObject().position() + Vec3{0, -1, 0}, 1e-4f));
    EXPECT_TRUE(entry.activeSelf());
}
