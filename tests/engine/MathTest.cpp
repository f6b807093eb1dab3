/*
 * Checks the math helpers against fixed numbers: Euler angles, angle differences, smoothing,
 * seeded random values and equality with a tolerance. The tests share no state and need no world.
 * Where a helper works over many frames, the test keeps value and velocity itself and passes them
 * in again at each step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/Random.h"
#include "engine/math/Rotation.h"
#include "engine/math/Smooth.h"

using namespace tap;

TEST(Euler, RoundTripsReadBackInZeroTo360) {
    struct Case { Vec3 in, out; };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{-10, -90, 0}, {350, 270, 0}},
        {{0, 450, 0}, {0, 90, 0}},
        {{45, 370, -45}, {45, 10, 315}},
        {{300, 100, 200}, {300, 100, 200}},
    };
    for (const Case& c : cases) {
        // Angles go in as any number of degrees and come back from 0 up to, but not including,
        // 360: -10 reads back as 350, and 370 as 10.
        Vec3 back = Quat::fromEuler(c.in).toEuler();
        for (float v : {back.x, back.y, back.z}) {
            EXPECT_GE(v, 0.f);
            EXPECT_LT(v, 360.f);
        }
        // Same rotation as the expected angles (Euler triples are not unique).
        Quat a = Quat::fromEuler(back), b = Quat::fromEuler(c.out);
        // Compares where both rotations take a vector that lies on no axis, so a wrong turn about
        // any of the axes would move it.
        Vec3 f1 = a.rotate({0.3f, 0.5f, 0.8f}), f2 = b.rotate({0.3f, 0.5f, 0.8f});
        EXPECT_NEAR(f1.x, f2.x, 1e-4) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_NEAR(f1.y, f2.y, 1e-4);
        EXPECT_NEAR(f1.z, f2.z, 1e-4);
        // At x of 90 or 270 the y and z turns act about the same line, so different pairs give one
        // rotation and the single angles cannot be compared.
        if (c.in.x < 90 || c.in.x > 270) {  // away from the pole the triple itself comes back
            EXPECT_NEAR(back.x, c.out.x, 1e-3);
            EXPECT_NEAR(back.y, c.out.y, 1e-3);
            EXPECT_NEAR(back.z, c.out.z, 1e-3);
        }
    }
}

TEST(Euler, AppliedAboutZThenXThenY) {
    // y 90: forward (0,0,1) turns to (1,0,0); x 90 tips forward down to (0,-1,0).
    Vec3 f = Quat::fromEuler({0, 90, 0}).rotate({0, 0, 1});
    EXPECT_NEAR(f.x, 1, 1e-5);
    EXPECT_NEAR(f.z, 0, 1e-5);
    Vec3 d = Quat::fromEuler({90, 0, 0}).rotate({0, 0, 1});
    EXPECT_NEAR(d.y, -1, 1e-5);
    // z first, then x, then y: (x=90, y=90) takes forward to down, whatever y does after.
    Vec3 r = Quat::fromEuler({0, 90, 90}).rotate({1, 0, 0});  // z 90 takes right to up, y leaves up
    // The order matters here: with y applied first, right would go to (0, 0, -1), which a turn
    // about z leaves alone, and r.y would be 0.
    EXPECT_NEAR(r.y, 1, 1e-5);
}

TEST(Angles, ShortestSignedDifference) {
    // The plain difference is 10 - 350 = -340; one full turn added gives the short way, 20.
    EXPECT_FLOAT_EQ(deltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(deltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(deltaAngle(0, 180), 180);  // (-180, 180]
    // The plain difference is -180, which lies just outside the range, so it comes back as 180.
    EXPECT_FLOAT_EQ(deltaAngle(180, 0), 180);
    EXPECT_FLOAT_EQ(deltaAngle(0, 720 + 90), 90);
    EXPECT_FLOAT_EQ(wrapDegrees360(-1), 359);
    EXPECT_FLOAT_EQ(wrapDegrees360(360), 0);
}

TEST(Smoothing, ConvergesWithoutOvershootAtSeveralFrameRates) {
    for (float fps : {30.f, 60.f, 144.f, 1000.f}) {
        float value = 0, velocity = 0, dt = 1 / fps;
        float last = 0;
        // Three seconds at each rate, for example 90 steps at 30 frames per second. That is ten
        // times the smoothing time of 0.3 s.
        for (int i = 0; i < fps * 3; ++i) {
            // The velocity is updated by the call and must be handed back the next time; it is the
            // only memory between steps.
            value = smoothDamp(value, 10, velocity, 0.3f, dt);
            ASSERT_LE(value, 10.f) << fps;
            ASSERT_GE(value, last) << fps;  // monotone toward the target
            last = value;
        }
        EXPECT_NEAR(value, 10, 0.01) << fps;
    }
    // A big step: no speed cap, and it still lands.
    float v = 0, vel = 0;
    for (int i = 0; i < 600; ++i) v = smoothDamp(v, 1e5f, vel, 0.1f, 1 / 60.f);
    EXPECT_NEAR(v, 1e5f, 1);
}

TEST(Smoothing, AnglesTakeTheShortWayAndVectorsConverge) {
    float a = 350, vel = 0;
    float minSeen = 360, maxSeen = 0;
    for (int i = 0; i < 300; ++i) {
        a = smoothDampAngle(a, 10, vel, 0.2f, 1 / 60.f);
        float w = wrapDegrees360(a);
        minSeen = std::min(minSeen, w);
        maxSeen = std::max(maxSeen, w);
        // From 350 to 10 the short way is 20 degrees up through 360. The distance may only shrink
        // from there; the long way round would soon exceed it.
        ASSERT_LE(std::fabs(deltaAngle(w, 10)), 20.001f);
    }
    EXPECT_NEAR(deltaAngle(wrapDegrees360(a), 10), 0, 0.01);
    Vec3 p{}, pv{};
    for (int i = 0; i < 300; ++i) p = smoothDamp(p, Vec3{1, -2, 3}, pv, 0.2f, 1 / 60.f);
    EXPECT_TRUE(p == (Vec3{1, -2, 3}) || (p - Vec3{1, -2, 3}).length() < 1e-3);
}

TEST(Random, SeededRangesAndUnitSphere) {
    Random a(5), b(5);
    for (int i = 0; i < 1000; ++i) {
        float x = a.value();
        EXPECT_EQ(x, b.value());
        EXPECT_GE(x, 0.f);
        EXPECT_LE(x, 1.f);
        Vec3 s = a.insideUnitSphere();
        // Makes the same draws from b and drops them. Without this the two generators would fall
        // out of step, and the next pair of values would differ.
        b.insideUnitSphere();
        EXPECT_LE(s.length(), 1.f);
    }
}

TEST(VecEquality, BelowSquaredDifferenceOf1eMinus10) {
    // The limit applies to the squared difference: about 0.000005 squared is 2.5e-11, below 1e-10,
    // while 0.0001 squared is 1e-8, above it.
    EXPECT_TRUE((Vec3{1, 2, 3}) == (Vec3{1, 2, 3.000005f}));
    EXPECT_FALSE((Vec3{1, 2, 3}) == (Vec3{1, 2, 3.0001f}));
    EXPECT_TRUE((Rgba{1, 1, 1, 1}) == (Rgba{1, 1, 1, 0.999995f}));
    EXPECT_FALSE((Rgba{1, 1, 1, 1}) == (Rgba{1, 1, 1, 0.9999f}));
}
