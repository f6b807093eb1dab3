// The jump tester on the line's test track: the line runs off the end of the straight
// and falls onto a lower run, or is thrown up at the edge; the tester measures, traces
// and stores the flight once the line has passed its zone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/log/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Polyline.h"
#include "game/tools/CheckpointTester.h"
#include "game/tools/JumpTester.h"
#include "support/LineFixture.h"
#include "support/Near.h"

namespace tap::test {
namespace {

using game::JumpTester;
using game::Point;
using game::PrefsAttent;


/// The log lines written while it lives.
class LogLines {
public:
    LogLines() {
        id_ = Log::instance().addSink([this](LogLevel, std::string_view l) { lines.emplace_back(l); });
    }
    ~LogLines() { Log::instance().removeSink(id_); }
    std::vector<std::string> lines;

private:
    int id_;
};

class JumpTest : public LineFixture {
protected:
    // The straight ends at z = 19.5; a lower run (top at y = -3) catches the line.
    void SetUp() override {
        LineFixture::SetUp();
        addBox("Landing", {0, -3.5f, 30}, {1, 1, 14});
        trace = world->create("Trace");
        trace.setPosition({50, 0, 0});
        trace.add<BoxCollider>();
        click = world->create("Click");
        click.setPosition({60, 0, 0});
    }
    /// The tester on a zone at `at` (the line passes z = 5 a little after the start).
    JumpTester& tester(Vec3 at = {0, 0.5f, 5}) {
        SceneObject zone = addBox("Jump zone", at, {2, 2, 0.5f}, "Untagged", true);
        JumpTester& t = zone.add<JumpTester>();
        t.TestCube = trace;
        t.ClickCube = click;
        return t;
    }
    int clicks() {
        int n = 0;
        for (SceneObject o : world->scene().roots())
            if (o.name() == "Click") ++n;
        return n - 1;  // the template itself
    }
    Vec3 stored(Point p, int n) { return PrefsAttent::GetVector3(world->prefs(), game::jumpKey(p, n)); }
    bool has(Point p, int n) { return world->prefs().hasKey("%swdyq1*/ #0" + game::jumpKey(p, n)); }
    /// Frames until the line is off the ground (at most 5 s).
    void runToTakeOff() {
        for (int k = 0; k < 300 && line().isGrounded(); ++k) frames(1);
    }
    void runToLanding() {
        for (int k = 0; k < 300 && !line().isGrounded(); ++k) frames(1);
    }

    SceneObject trace, click;
};

TEST_F(JumpTest, BeforeTheLinePassesTheZoneNothingIsMeasuredDrawnOrDropped) {
    JumpTester& t = tester({0, 0.5f, 40});  // beyond the landing
    t.Moverize = true;
    tap();
    runToTakeOff();
    frames(5);
    tap();
    runToLanding();
    frames(2);
    EXPECT_FALSE(t.armed());
    EXPECT_EQ(clicks(), 0);
    EXPECT_EQ(t.trace()->pointCount(), 0);
    EXPECT_FALSE(world->prefs().hasKey("JumpTesterBlast"));
    EXPECT_FALSE(has(Point::Start, 0));
}

TEST_F(JumpTest, WithLoopOneExactlyOneFlightIsMeasuredTracedAndStored) {
    JumpTester& t = tester();
    tap();
    runToTakeOff();
    const Vec3 takeOff = lineObject().position();
    frames(10);
    tap();  // in the air: a marker
    EXPECT_EQ(clicks(), 1);
    runToLanding();
    const Vec3 landing = lineObject().position();
    EXPECT_TRUE(t.armed());
    EXPECT_EQ(t.jumps(), 1);
    EXPECT_EQ(world->prefs().getInt("JumpTesterBlast"), 1);
    EXPECT_TRUE(near(stored(Point::Start, 0), takeOff, 0.2f));
    EXPECT_TRUE(near(stored(Point::End, 0), landing, 0.01f));
    EXPECT_TRUE(near(t.startposition(0), stored(Point::Start, 0)));
    EXPECT_TRUE(near(t.endposition(0), stored(Point::End, 0)));
    EXPECT_NEAR(landing.y, -2.5f, 0.1f);

    // The first flight's trace is on TestCube itself, falling all the way.
    Polyline& first = *trace.get<Polyline>();
    ASSERT_GT(first.pointCount(), 10);
    EXPECT_FLOAT_EQ(first.startWidth, 0.1f);
    EXPECT_FLOAT_EQ(first.endWidth, 0.1f);
    for (int k = 1; k < first.pointCount(); ++k) EXPECT_LE(first.points[k].y, first.points[k - 1].y) << k;
    // A flight that only falls keeps its first point as the highest.
    EXPECT_TRUE(near(stored(Point::High, 0), first.points[0]));
    EXPECT_FALSE(trace.get<BoxCollider>()->enabled());
    // The next trace is a copy of TestCube made at the landing.
    ASSERT_TRUE(t.trace());
    EXPECT_NE(t.trace()->object(), trace);
    EXPECT_TRUE(near(t.trace()->object().position(), landing));

    // The run goes on off the lower run's end: no second jump is measured.
    for (int k = 0; k < 200; ++k) frames(1);
    EXPECT_FALSE(has(Point::Start, 1));
    EXPECT_EQ(world->prefs().getInt("JumpTesterBlast"), 1);
}

TEST_F(JumpTest, TheHighestPointIsTheTopOfTheRise) {
    JumpTester& t = tester();
    tap();
    runToTakeOff();
    lineObject().get<RigidBody>()->addVelocityChange({0, 5, 0});
    float top = -100;
    for (int k = 0; k < 300 && !line().isGrounded(); ++k) {
        frames(1);
        top = std::max(top, lineObject().position().y);
    }
    EXPECT_EQ(t.jumps(), 1);
    const Vec3 high = stored(Point::High, 0);
    EXPECT_NEAR(high.y, top, 0.01f);
    EXPECT_GT(high.y, 1.5f);
    EXPECT_TRUE(near(t.higherposition(0), high));
}

TEST_F(JumpTest, ATapOnTheGroundDropsAMarkerOnlyWithMoverize) {
    for (bool moverize : {false, true}) {
        SCOPED_TRACE(moverize);
        if (moverize) SetUp();  // a fresh track for the second case
        JumpTester& t = tester({0, 0.5f, 0});  // where the line stands
        t.Moverize = moverize;
        frames(3);
        ASSERT_TRUE(t.armed());
        tap();  // the start tap, on the ground
        EXPECT_EQ(clicks(), moverize ? 1 : 0);
    }
}

TEST_F(JumpTest, MoreJumpsThanTheTablesHoldAreStillStoredInPrefs) {
    JumpTester& t = tester({0, 0.5f, 0});
    t.loop = 130;
    frames(3);
    ASSERT_TRUE(t.armed());
    RigidBody& body = *lineObject().get<RigidBody>();
    for (int k = 0; k < 130; ++k) {  // up into the air and back onto the ground, not started
        lineObject().setPosition({0, 5, 0});
        body.setVelocity({0, 0, 0});
        frames(2);
        lineObject().setPosition({0, 0.5f, 0});
        body.setVelocity({0, 0, 0});
        frames(2);
    }
    EXPECT_EQ(t.jumps(), 130);
    EXPECT_EQ(world->prefs().getInt("JumpTesterBlast"), 130);
    EXPECT_TRUE(near(stored(Point::Start, 129), {0, 5, 0}, 0.1f));
    EXPECT_TRUE(near(stored(Point::End, 129), {0, 0.5f, 0}, 0.1f));
    EXPECT_TRUE(near(t.endposition(99), {0, 0.5f, 0}, 0.1f));
}

TEST_F(JumpTest, DebugRegularPositionsWritesEachJumpWithOneDecimal) {
    JumpTester& t = tester();
    frames(1);
    Prefs& prefs = world->prefs();
    prefs.setInt("JumpTesterBlast", 2);
    PrefsAttent::SetVector3(prefs, "JumpTesterstart:0", {1, 2.26f, -3});
    PrefsAttent::SetVector3(prefs, "JumpTesterend:0", {12.04f, -0.06f, 100});
    PrefsAttent::SetVector3(prefs, "JumpTesterhigh:0", {4, 5.5f, 6});
    LogLines log;
    t.Debugs();
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0],
              "StartPosition0(1.0, 2.3, -3.0),Endposition0(12.0, -0.1, 100.0),higherposition0(4.0, 5.5, 6.0)");
    EXPECT_EQ(log.lines[1], "StartPosition1(0.0, 0.0, 0.0),Endposition1(0.0, 0.0, 0.0),higherposition1(0.0, 0.0, 0.0)");
    EXPECT_EQ(clicks(), 2);
}

TEST_F(JumpTest, GetDistanceWritesTheJumpNumberAndTheDistanceBetweenTheChosenPoints) {
    JumpTester& t = tester();
    frames(1);
    Prefs& prefs = world->prefs();
    PrefsAttent::SetVector3(prefs, "JumpTesterstart:0", {0, 0, 0});
    PrefsAttent::SetVector3(prefs, "JumpTesterend:0", {3, 4, 0});
    PrefsAttent::SetVector3(prefs, "JumpTesterhigh:0", {0, 2, 0});
    PrefsAttent::SetVector3(prefs, "JumpTesterstart:1", {1, 1, 1});
    PrefsAttent::SetVector3(prefs, "JumpTesterend:1", {2, 2, 2});
    PrefsAttent::SetVector3(prefs, "JumpTesterhigh:1", {1, 1, 1});
    struct Case {
        int blast;
        Point from, to;
        std::vector<std::string> lines;
    } cases[] = {
        {0, Point::Start, Point::End, {}},
        {1, Point::Start, Point::End, {"0 5"}},
        {2, Point::Start, Point::End, {"0 5", "1 1.732051"}},
        {2, Point::High, Point::Start, {"0 2", "1 0"}},
        {2, static_cast<Point>(7), Point::End, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blast);
        prefs.setInt("JumpTesterBlast", c.blast);
        t.from = c.from;
        t.to = c.to;
        LogLines log;
        t.dis();
        EXPECT_EQ(log.lines, c.lines);
    }
}

}  // namespace
}  // namespace tap::test
