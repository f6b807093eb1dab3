/*
 * Steps small worlds by hand and compares what hooks, timers and routines leave behind with the
 * expected order. Several behaviours append a line to one shared trace, which a test clears before
 * the steps it wants to look at. Timers find their methods by the names given in the TAP_REGISTER
 * blocks. The failure tests read the log, the world's failure counts and the failures reported to
 * the test framework. The last test drives an Input directly, without a world.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/world/World.h"
#include "support/TestWorld.h"

using namespace tap;

namespace {

// One list for all tests here. A test that compares it must clear it first, or entries of earlier
// tests and steps would stand in front.
std::vector<std::string> trace;

class Recorder : public Behaviour {
    TAP_COMPONENT(Recorder)
public:
    std::string label;
    void onBegin() override { trace.push_back(label + ".begin"); }
    void onFrame() override { trace.push_back(label + ".frame"); }
    void onLateFrame() override { trace.push_back(label + ".late"); }
    void onQuit() override { trace.push_back(label + ".quit"); }
    // The frame number in the entry shows in which frame a timer fired: "a.ping@3" comes from the
    // world's third frame.
    void ping() { trace.push_back(label + ".ping@" + std::to_string(world().frame())); }
    // A timer that starts another timer. Both delays are 0, so the second one has to fire in the
    // timer step that is already running.
    void startPing() { invoke("ping", 0); }
};

// The tests leave the reference unset, so onFrame is left by an exception before the counter is
// raised. framesReached stays 0 as long as the hook really stops at the missing reference.
class Broken : public Behaviour {
    TAP_COMPONENT(Broken)
public:
    Ref<Recorder> missing;
    int framesReached = 0;
    void onFrame() override {
        missing->label = "never";  // throws: nothing is set
        ++framesReached;
    }
};

// Fails with an ordinary exception instead of a missing reference. A test world reports this one
// as a test failure and lets the other pass.
class Thrower : public Behaviour {
    TAP_COMPONENT(Thrower)
public:
    void onFrame() override { throw std::runtime_error("boom"); }
};

class Waiter : public Behaviour {
    TAP_COMPONENT(Waiter)
public:
    std::vector<double> stamps;
    // Runs up to the first co_await as soon as startRoutine gets it, so the first stamp is taken
    // before any further step. Started at time 0, the three stamps are about 0, 0.5 and 1.0.
    Routine run() {
        stamps.push_back(world().time());
        co_await seconds(0.5f);
        stamps.push_back(world().time());
        co_await seconds(0.5f);
        stamps.push_back(world().time());
    }
};

/// A family base with onFrame of its own, a member that inherits it, one with only
/// onBegin and one with only onLateFrame.
class Ticker : public Behaviour {
    TAP_COMPONENT(Ticker)
public:
    std::string label;
    void onFrame() override { trace.push_back(label + ".frame"); }
};
// Has no hook of its own. Its onFrame comes from Ticker, so it must still be found among the
// behaviours that get frames.
class TickerKind : public Ticker {
    TAP_COMPONENT(TickerKind)
};
class Starter : public Behaviour {
    TAP_COMPONENT(Starter)
public:
    std::string label;
    SceneObject wake;  // switched on by this onBegin
    void onBegin() override {
        trace.push_back(label + ".begin");
        // An empty reference tests false, so a Starter without a target only records its begin.
        // With a target, the switch happens in the middle of the begin pass.
        if (wake) wake.setActive(true);
    }
};
class Closer : public Behaviour {
    TAP_COMPONENT(Closer)
public:
    void onLateFrame() override { trace.push_back("closer.late"); }
};

}  // namespace

TAP_REGISTER(Ticker, tap::Behaviour) { TAP_FIELD(label); }
TAP_REGISTER(TickerKind, Ticker) {}
TAP_REGISTER(Starter, tap::Behaviour) {
    TAP_FIELD(label);
    TAP_FIELD(wake);
}
TAP_REGISTER(Closer, tap::Behaviour) {}

TAP_REGISTER(Recorder, tap::Behaviour) {
    TAP_FIELD(label);
    // invoke looks the method up by this string. A name that is not registered makes it throw
    // std::invalid_argument.
    t.method("ping", &Recorder::ping);
    t.method("startPing", &Recorder::startPing);
}
TAP_REGISTER(Broken, tap::Behaviour) { TAP_FIELD(missing); }
TAP_REGISTER(Thrower, tap::Behaviour) {}
TAP_REGISTER(Waiter, tap::Behaviour) {}

namespace {
/// The failures the test framework saw while `run` ran, kept from the test itself.
template <class F>
std::vector<std::string> testFailuresOf(F&& run) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // Failures raised on this thread go to the array instead of the running test. The inner
        // scope ends the interception before the results are read, so later failures reach the
        // real test again.
        run();
    }
    std::vector<std::string> out;
    for (int i = 0; i < results.size(); ++i) out.push_back(results.GetTestPartResult(i).message());
    return out;
}
}  // namespace

TEST(Frame, HookOrderWithinAFrame) {
    auto w = test::makeWorld();
    trace.clear();
    w->create("A").add<Recorder>().label = "a";
    w->create("B").add<Recorder>().label = "b";
    // Started before the first step with delay 0, it is due in frame 1. The expected list places
    // it after both onFrame calls and before the first onLateFrame.
    w->findFirst<Recorder>()->invoke("ping", 0);
    w->step(0.02f);
    std::vector<std::string> want = {"a.begin", "b.begin", "a.frame", "b.frame", "a.ping@1", "a.late", "b.late"};
    EXPECT_EQ(trace, want);

    // A behaviour made during onFrame begins next frame, before any onFrame.
    trace.clear();
    w->create("C").add<Recorder>().label = "c";
    w->step(0.02f);
    want = {"c.begin", "a.frame", "b.frame", "c.frame", "a.late", "b.late", "c.late"};
    EXPECT_EQ(trace, want);

    trace.clear();
    // onQuit runs inside this call, in scene order; no further step is needed.
    w->quit();
    EXPECT_TRUE(w->quitRequested());
    want = {"a.quit", "b.quit", "c.quit"};
    EXPECT_EQ(trace, want);
}

TEST(Frame, DisabledBehavioursGetNoFrameButBeginWhenEnabled) {
    auto w = test::makeWorld();
    trace.clear();
    Recorder& r = w->create("A").add<Recorder>();
    r.label = "a";
    // Disabled before its first step, the behaviour has not begun yet. Its onBegin is put off
    // together with its frames, and all three hooks then run in the first enabled frame.
    r.setEnabled(false);
    w->step(0.02f);
    EXPECT_TRUE(trace.empty());
    r.setEnabled(true);
    w->step(0.02f);
    std::vector<std::string> want = {"a.begin", "a.frame", "a.late"};
    EXPECT_EQ(trace, want);
}

TEST(Frame, EachHookWalksOnlyTheTypesThatHaveItInSceneOrder) {
    auto w = test::makeWorld();
    trace.clear();
    w->create("A").add<Ticker>().label = "a";
    w->create("S").add<Starter>().label = "s";
    w->create("B").add<TickerKind>().label = "b";
    w->create("C").add<Closer>();
    w->create("R").add<Recorder>().label = "r";
    const Scene& sc = w->scene();
    // The lists are already filled when the components are added, before any step. Of the five
    // behaviours, a, b and r have an onFrame, while the closer and r have an onLateFrame.
    EXPECT_EQ(sc.behaviours().size(), 5u);
    EXPECT_EQ(sc.frameBehaviours().size(), 3u) << "the two tickers (one by its base) and the recorder";
    EXPECT_EQ(sc.lateFrameBehaviours().size(), 2u) << "the closer and the recorder";
    w->step(0.02f);
    std::vector<std::string> want = {"s.begin", "r.begin", "a.frame", "b.frame", "r.frame", "closer.late", "r.late"};
    EXPECT_EQ(trace, want);
    // Every behaviour has begun, also those without an onBegin of their own.
    for (Behaviour* b : sc.behaviours()) EXPECT_TRUE(b->begun());
    // Destroying the first ticker takes it out of the walk at once: the next step has no
    // "a.frame", and the others keep their order.
    w->findFirst<Ticker>().object().destroyNow();
    trace.clear();
    w->step(0.02f);
    want = {"b.frame", "r.frame", "closer.late", "r.late"};
    EXPECT_EQ(trace, want);
}

TEST(Frame, WhatComesOnDuringTheBeginStepBeginsThereWhenItComesLaterInSceneOrder) {
    auto w = test::makeWorld();
    trace.clear();
    SceneObject before = w->create("Before");
    before.add<Starter>().label = "before";
    before.setActive(false);
    Starter& waker = w->create("Waker").add<Starter>();
    waker.label = "waker";
    SceneObject after = w->create("After");
    after.add<Starter>().label = "after";
    after.setActive(false);
    // After lies behind Waker in scene order, so the begin pass has yet to reach it when Waker's
    // onBegin switches it on.
    waker.wake = after;
    w->step(0.02f);
    EXPECT_EQ(trace, (std::vector<std::string>{"waker.begin", "after.begin"})) << "later in scene order: this pass";

    trace.clear();
    Starter& second = w->create("Second").add<Starter>();
    second.label = "second";
    // The pass has already gone by Before when Second switches it on, so Before begins one step
    // later.
    second.wake = before;
    w->step(0.02f);
    EXPECT_EQ(trace, std::vector<std::string>{"second.begin"}) << "earlier in scene order: the next pass";
    trace.clear();
    w->step(0.02f);
    EXPECT_EQ(trace, std::vector<std::string>{"before.begin"});
    // Switched off and on again before its first frame, a behaviour begins once.
    SceneObject blink = w->create("Blink");
    blink.add<Starter>().label = "blink";
    blink.setActive(false);
    blink.setActive(true);
    trace.clear();
    w->step(0.02f);
    w->step(0.02f);
    EXPECT_EQ(trace, std::vector<std::string>{"blink.begin"});
}

TEST(Timers, OnceRepeatingAndDelayZero) {
    auto w = test::makeWorld();
    trace.clear();
    Recorder& r = w->create("A").add<Recorder>();
    r.label = "a";
    r.setEnabled(false);  // timers go on while their component is disabled
    r.invoke("ping", 0.1f);
    // First after 0.05 s, then every 0.1 s. In the expected list frames 1, 3 and 5 come from this
    // timer and frame 2 from the single one at 0.1 s.
    r.invokeRepeating("ping", 0.05f, 0.1f);
    // Frames of 0.05 s: repeating at 0.05, 0.15, 0.25; once at 0.1.
    test::stepFrames(*w, 6, 0.05f);
    std::vector<std::string> want = {"a.ping@1", "a.ping@2", "a.ping@3", "a.ping@5"};
    EXPECT_EQ(trace, want);
    EXPECT_TRUE(r.isInvoking("ping"));
    r.cancelInvoke("ping");
    EXPECT_FALSE(r.isInvoking("ping"));

    // A delay of 0 fires in the same frame's timer step, also when started by a timer.
    trace.clear();
    r.invoke("startPing", 0);
    w->step(0.05f);
    // Six frames have run, so this is the seventh. startPing and the ping it starts both fire in
    // that frame's timer step.
    want = {"a.ping@7"};
    EXPECT_EQ(trace, want);

    // Timers die with their component.
    trace.clear();
    r.invokeRepeating("ping", 0, 0.05f);
    // The repeating timer is still pending here. Destroying the object must drop it, which the
    // empty trace and the pending count of 0 confirm.
    r.object().destroyNow();
    test::stepFrames(*w, 3, 0.05f);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(w->timers().pendingTimers(), 0u);

    // The name is checked when the timer is started, not when it falls due.
    EXPECT_THROW(w->create("B").add<Recorder>().invoke("nope", 0), std::invalid_argument);
}

TEST(Timers, ThoseDueInOneFrameFireEarliestFirstAndTiesInTheOrderStarted) {
    auto w = test::makeWorld();
    trace.clear();
    Recorder* r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = &w->create("R").add<Recorder>();  // in scene order r0, r1, r2, r3
        r[i]->label = "r" + std::to_string(i);
    }
    // Started in the order r2, r0, r3 with one delay, and r1 with a shorter one: all
    // fall due in the same frame.
    r[2]->invoke("ping", 0.05f);
    r[0]->invoke("ping", 0.05f);
    r[1]->invoke("ping", 0.08f);
    r[3]->invoke("ping", 0.05f);
    // Started last but due first, at 0.02 s. r1's other timer was started earlier and is due at
    // 0.08 s, so r1 appears at both ends of the expected list.
    r[1]->invoke("ping", 0.02f);
    // One long frame covers all the delays, so the order comes only from due times and start
    // order.
    w->step(0.1f);
    // Leaves only the pings; the begin, frame and late entries of the four recorders would
    // otherwise be in the comparison.
    std::erase_if(trace, [](const std::string& e) { return e.find(".ping@") == std::string::npos; });
    std::vector<std::string> want = {"r1.ping@1", "r2.ping@1", "r0.ping@1", "r3.ping@1", "r1.ping@1"};
    EXPECT_EQ(trace, want) << "earliest due first; equal due times in the order they were started, not scene order";
}

TEST(Timers, RoutinesWaitSecondsAndEndWithTheirOwner) {
    auto w = test::makeWorld();
    Waiter& a = w->create("A").add<Waiter>();
    a.startRoutine(a.run());
    ASSERT_EQ(a.stamps.size(), 1u) << "runs to its first wait at once";
    test::stepFrames(*w, 10, 0.1f);
    ASSERT_EQ(a.stamps.size(), 3u);
    EXPECT_NEAR(a.stamps[1], 0.5, 1e-4);
    EXPECT_NEAR(a.stamps[2], 1.0, 1e-4);

    Waiter& b = w->create("B").add<Waiter>();
    b.startRoutine(b.run());
    // The routine is waiting in its first co_await here. It must go with its owner, and as a's
    // routine has ended too, no running routine is left.
    b.object().destroyNow();
    test::stepFrames(*w, 10, 0.1f);
    EXPECT_EQ(w->timers().runningRoutines(), 0u);
}

TEST(MissingReference, StopsOnlyThatHookAndIsLoggedOnce) {
    auto w = test::makeWorld();
    LogCapture logs;
    trace.clear();
    Broken& broken = w->create("Bad").add<Broken>();
    // Good comes after Bad in scene order, so its five frames show that the walk continues past
    // the failing hook.
    w->create("Good").add<Recorder>().label = "good";
    test::stepFrames(*w, 5);
    EXPECT_EQ(broken.framesReached, 0);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "good.frame"), 5) << "other hooks go on";
    EXPECT_EQ(logs.count("Broken on /Bad: onFrame"), 1) << "logged once";
    EXPECT_TRUE(logs.contains("Ref<Recorder>")) << "the line says what was missing";
    // The five failures share one key, so there is one entry with a count of 5, though the log has
    // a single line.
    ASSERT_EQ(w->failureCounts().size(), 1u);
    EXPECT_EQ(w->failureCounts().begin()->second, 5u) << "repeats are counted";
}

TEST(Failures, OnlyMissingReferencesPassATestWorldUnlessTheTestExpectsOthers) {
    auto w = test::makeWorld();
    LogCapture logs;
    w->create("Bad").add<Broken>();
    EXPECT_TRUE(testFailuresOf([&] { test::stepFrames(*w, 2); }).empty()) << "a missing reference is a hook's way to stop";

    SceneObject thrower = w->create("Thrower");
    thrower.add<Thrower>();
    std::vector<std::string> seen = testFailuresOf([&] { w->step(1.f / 60); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("Thrower on /Thrower: onFrame: boom"), std::string::npos) << seen[0];
    EXPECT_EQ(logs.count("Thrower on /Thrower: onFrame: boom"), 1) << "logged as every swallowed failure is";

    {
        // While this object lives, failures of the world are counted here and not reported to the
        // test: three frames, three failures.
        test::ExpectFailures expected(*w);
        EXPECT_TRUE(testFailuresOf([&] { test::stepFrames(*w, 3); }).empty());
        EXPECT_EQ(expected.count(), 3);
    }
    // One failure from the single step and three from the expected ones. Expecting a failure does
    // not keep it out of the world's counts.
    EXPECT_EQ(w->failureCounts().at("Thrower on /Thrower: onFrame: boom"), 4u) << "still counted";
    thrower.destroyNow();

    // The object is made and destroyed inside the lambda, because its complaint that no failure
    // came must be raised while the interception is active. The thrower is gone by now, so none
    // can come.
    seen = testFailuresOf([&] { test::ExpectFailures expected(*w); });
    ASSERT_EQ(seen.size(), 1u) << "an expected failure that never comes fails the test";
    EXPECT_NE(seen[0].find("none came"), std::string::npos) << seen[0];
    EXPECT_TRUE(testFailuresOf([&] { test::stepFrames(*w, 2); }).empty()) << "the watch is back in place";
}

TEST(Input, PressesArriveInTheirFrameAndShortTapsAreNotLost) {
    Input in;
    // Events wait until beginFrame. A press and release that arrive together still give one full
    // frame of down and held; the release shows in the frame after.
    in.tapPointer();  // press and release within one frame
    in.beginFrame();
    EXPECT_TRUE(in.pointerDown());
    EXPECT_TRUE(in.pointerHeld());
    EXPECT_TRUE(in.tapped());
    in.beginFrame();
    EXPECT_FALSE(in.pointerDown());
    EXPECT_FALSE(in.pointerHeld());
    EXPECT_TRUE(in.pointerUp());

    in.keyPress(Key::R);
    in.beginFrame();
    EXPECT_TRUE(in.keyDown(Key::R));
    // keyDown holds only for the frame of the press, while keyHeld goes on because no release has
    // been sent.
    in.beginFrame();
    EXPECT_FALSE(in.keyDown(Key::R));
    EXPECT_TRUE(in.keyHeld(Key::R));

    Key k{};
    EXPECT_TRUE(keyFromName("Space", k));
    EXPECT_EQ(k, Key::Space);
    EXPECT_TRUE(keyFromName("Alpha7", k));
    EXPECT_EQ(keyName(k), "Alpha7");
    EXPECT_FALSE(keyFromName("Spacebar", k));

    // A script feeds events when their time comes.
    InputScript s;
    s.tapAt(0.5);
    s.keyTapAt(0.2, Key::Space);
    Input in2;
    // feed returns the number of events handed over up to the given time. A tap is two events, so
    // the key tap at 0.2 gives 2 at time 0.3, although it was added after the later pointer tap.
    EXPECT_EQ(s.feed(in2, 0.1), 0);
    EXPECT_EQ(s.feed(in2, 0.3), 2);
    in2.beginFrame();
    // Only the Space tap has been fed so far; the pointer tap waits for 0.5. So Space alone counts
    // as a tap.
    EXPECT_TRUE(in2.tapped());
    EXPECT_EQ(s.feed(in2, 1.0), 2);
    EXPECT_TRUE(s.finished());
}
