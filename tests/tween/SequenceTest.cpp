/*
 * Checks chained and pooled tweens by stepping a test world in fixed frames and comparing
 * positions with values worked out from the easing curve. Sequence steps are handed over as
 * functions that start a tween, so a step can read its object's state when its turn comes instead
 * of when the chain is built. The last test measures heap use, which is why the global operator
 * new and delete are replaced here, for the whole program this is linked into.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/tween/Tweens.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

using namespace tap;

namespace {
// Constant-initialised, so allocations made while other statics are being set up already count
// properly; atomic because more than one thread may allocate. Only the difference between two
// readings means anything.
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
    ++gAllocations;
    // malloc(0) may return null, which would be taken for running out of memory, so an empty
    // request asks for one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(Sequence, StepsLandOnEachTargetAtTheirTimeAndStartFromThePreviousEnd) {
    // A (1 s), pause 0.5 s, B (1 s), pause 0.5 s, C (0.5 s): at 100 frames a second.
    auto w = test::makeWorld();
    SceneObject o = w->create("O");
    const Vec3 A{10, 0, 0}, B{10, 10, 0}, C{0, 0, 0};
    Sequence s = tween::sequence(*w, o);
    s.append([=] { return tween::moveTo(o, A, 1); })
        .appendInterval(0.5f)
        .append([=] { return tween::moveTo(o, B, 1); })
        .appendInterval(0.5f)
        .append([=] { return tween::moveTo(o, C, 0.5f); });
    struct Check {
        int frame;
        Vec3 at;
    } checks[] = {
        {50, A * applyEase(Ease::OutQuad, 0.5f)},
        {100, A},
        {150, A},                                             // the pause holds
        {200, A + (B - A) * applyEase(Ease::OutQuad, 0.5f)},  // from A, where step 1 ended
        {250, B},
        {300, B},
        {350, C},
    };
    int frame = 0;
    for (const Check& c : checks) {
        // Check frames count from the start of the sequence, so each pass steps only the
        // difference.
        test::stepFrames(*w, c.frame - frame, 0.01f);
        frame = c.frame;
        EXPECT_NEAR((o.position() - c.at).length(), 0, 1e-3) << "frame " << c.frame << ": " << o.position();
        EXPECT_EQ(s.done(), c.frame == 350) << c.frame;
    }
}

TEST(Sequence, ReadsEachStartWhenTheStepBeginsAndCarriesLeftoverTime) {
    auto w = test::makeWorld();
    SceneObject o = w->create("O");
    Sequence s = tween::sequence(*w, o);
    s.appendInterval(0.25f).append([=] { return tween::moveTo(o, {0, 4, 0}, 1).ease(Ease::Linear); });
    w->step(0.1f);
    o.setPosition({0, 2, 0});  // moved during the pause: the step starts here
    // This frame ends the pause after 0.15 s; the other 0.35 s belong to the tween.
    w->step(0.5f);
    // Expected 2.7. A start read when the chain was built would give 4 * 0.35 = 1.4, and dropping
    // the leftover time would leave y at 2.
    EXPECT_NEAR(o.position().y, 2 + 2 * 0.35f, 1e-4);
}

TEST(Sequence, EndsSilentlyWhenItsObjectGoesAndSkipsStepsWithNoTarget) {
    auto w = test::makeWorld();
    LogCapture log;
    SceneObject o = w->create("O");
    SceneObject other = w->create("Other");
    other.destroyNow();
    Sequence s = tween::sequence(*w, o);
    s.append([=] { return tween::moveTo(other, {5, 0, 0}, 1); })  // target already gone: skipped
        .append([=] { return tween::moveTo(o, {1, 0, 0}, 1); })
        .append([=] { return tween::moveTo(o, {2, 0, 0}, 1); });
    test::stepFrames(*w, 50, 0.01f);
    // Half a second into the second step x is 0.75; had the skipped step used up its second, x
    // would still be 0.
    EXPECT_GT(o.position().x, 0.5f);
    o.destroyNow();
    test::stepFrames(*w, 200, 0.01f);
    EXPECT_TRUE(s.done());
    EXPECT_EQ(w->service<Tweens>().running(), 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST(Sequence, KillStopsItsRunningStep) {
    auto w = test::makeWorld();
    SceneObject o = w->create("O");
    Sequence s = tween::sequence(*w, o);
    s.append([=] { return tween::moveTo(o, {10, 0, 0}, 1); });
    test::stepFrames(*w, 30, 0.01f);
    s.kill();
    float x = o.position().x;
    test::stepFrames(*w, 30, 0.01f);
    EXPECT_EQ(o.position().x, x);
    EXPECT_EQ(w->service<Tweens>().running(), 0u);
}

TEST(TweenPool, StartingAndRunningTransformTweensAllocatesNothingOnceWarm) {
    auto w = test::makeWorld();
    std::vector<SceneObject> objects;
    for (int i = 0; i < 64; ++i) objects.push_back(w->create("O"));
    auto round = [&] {
        for (auto& o : objects) {
            tween::moveTo(o, {1, 2, 3}, 0.05f);
            tween::rotateTo(o, {0, 90, 0}, 0.05f);
        }
        // Six frames of 0.01 s outlast the 0.05 s tweens, so the 128 of one round have ended
        // before the next round starts.
        test::stepFrames(*w, 6, 0.01f);
    };
    long start = gAllocations.load();
    round();  // grows the pool
    EXPECT_GT(gAllocations.load() - start, 0) << "the counter sees the pool grow";
    // Read again after the expectation, so that nothing it allocates is counted.
    long before = gAllocations.load();
    for (int i = 0; i < 5; ++i) round();
    EXPECT_EQ(gAllocations.load() - before, 0);
    EXPECT_EQ(w->service<Tweens>().running(), 0u);
}
