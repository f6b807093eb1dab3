// Tap markers: dropped under and above the line at taps, consumed by a tap inside, and
// turning the line by themselves.
#include <gtest/gtest.h>

#include "engine/physics/BoxCollider.h"
#include "game/tools/TapMarkers.h"
#include "tools/TimingFixture.h"

namespace tap::test {
namespace {

class TapMarkers : public TimingFixture {
protected:
    /// The line drops flat markers under it and notes above it; the note template is turned.
    Json withMakers(Json s) {
        auto& comps = lineEntry(s)["components"];
        comps.push_back({{"type", "TaperMaker"}, {"Taper", "marker"}});
        comps.push_back({{"type", "HeadPhoneNote"}, {"Note", "note"}});
        s["templates"].push_back({{"id", "marker"}, {"name", "Marker"}, {"scale", {0.8, 0.8, 0.02}},
                                  {"components", Json::array()}});
        s["templates"].push_back({{"id", "note"}, {"name", "Note"}, {"rotation", {10, 20, 30}},
                                  {"components", Json::array()}});
        return s;
    }
    /// A marker standing on the line's way at z (the line passes it at z / 10 s).
    static Json marker(const std::string& name, float z, Json components) {
        Json comps = {{{"type", "BoxCollider"}, {"isTrigger", true}}};
        for (auto& c : components) comps.push_back(c);
        return {{"name", name}, {"position", {0, 0.5, z}}, {"components", comps}};
    }
    static void addSpark(Json& s) {
        s["templates"].push_back({{"id", "spark"}, {"name", "Spark"}, {"components", Json::array()}});
    }
    size_t count(const std::string& name) {
        size_t n = 0;
        for (SceneObject o : world->scene().objects())
            if (o.name() == name) ++n;
        return n;
    }
    SceneObject last(const std::string& name) {
        SceneObject found;
        for (SceneObject o : world->scene().objects())
            if (o.name() == name) found = o;
        return found;
    }
};

TEST_F(TapMarkers, MakersDropAtEveryTapTheStartTapTooButNotInTheAir) {
    Json s = trackJson();
    floorWithDrop(s);
    load(withMakers(s));
    start();
    EXPECT_EQ(count("Marker"), 1u) << "the start tap drops one";
    EXPECT_EQ(count("Note"), 1u);
    const Vec3 p = lineObject().position();
    SceneObject m = last("Marker");
    EXPECT_NEAR(m.position().y, p.y - 0.45f, 2e-3);
    const Quat q = m.rotation();
    EXPECT_NEAR(q.x, 0.7071068f, 1e-5) << "a quarter turn about x: flat on the track";
    EXPECT_NEAR(q.w, 0.7071068f, 1e-5);
    SceneObject n = last("Note");
    EXPECT_NEAR(n.position().y, p.y + 1, 2e-3);
    EXPECT_TRUE(n.eulerAngles() == Vec3{});
    bool templateReset = false;
    for (SceneObject t : world->scene().objects(true))
        if (t.isTemplate() && t.name() == "Note") templateReset = t.eulerAngles() == Vec3{};
    EXPECT_TRUE(templateReset) << "the note template's own rotation is reset";

    tapAt(0.5);  // turns toward +x: off the upper floor at about 1.1 s
    EXPECT_EQ(count("Marker"), 2u);
    runTo(1.25);
    ASSERT_TRUE(line().isFall);
    tapAt(1.3);
    EXPECT_EQ(count("Marker"), 2u) << "taps while the line falls drop nothing";
    EXPECT_EQ(count("Note"), 2u);
    runTo(2.0);
    line().setEnabled(false);
    tapAt(2.1);
    EXPECT_EQ(count("Marker"), 2u) << "nor while the line is switched off";
    line().setEnabled(true);
    tapAt(2.5);
    EXPECT_EQ(count("Marker"), 3u);
}

TEST_F(TapMarkers, ZonesAreResizedEveryFrameToACoreInAutoModeOrAFullBlock) {
    struct Case {
        bool autoMode;
        Vec3 size;
    } cases[] = {{true, {0.005f, 0.005f, 1.5f}}, {false, {1, 1, 1.5f}}};
    for (const Case& c : cases) {
        Json s = trackJson();
        wideFloor(s);
        s["objects"].push_back(marker("Mark", 30, {{{"type", "Tapers"}, {"AutoMode", c.autoMode}}}));
        load(s);
        frames(1);
        BoxCollider& zone = *find("Mark").get<BoxCollider>();
        EXPECT_TRUE(zone.size() == c.size) << "AutoMode " << c.autoMode;
        zone.setSize({3, 3, 3});
        frames(1);
        EXPECT_TRUE(zone.size() == c.size) << "set back the next frame";
    }
}

TEST_F(TapMarkers, ATapWhileTheLineIsInsideConsumesAMarkerWithItsEffectAPlainOneNeverReacts) {
    // At 144 frames a second most frames have no physics step: the tap still finds the line inside.
    for (float frame : {1.f / 60, 1.f / 144}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(1 / frame + 0.5f)) + " fps");
        Json s = trackJson();
        wideFloor(s);
        addSpark(s);
        s["objects"].push_back(marker("Tap Here", 5, {{{"type", "Tapers"}, {"PlayEffect", "spark"}}}));
        s["objects"].push_back(marker("Plain", 5, Json::array()));
        load(s);
        dt = frame;
        line().canuse = false;  // the taps leave the line running straight
        start();
        tapAt(0.2);  // the line (z 2) is not inside yet
        EXPECT_TRUE(find("Tap Here"));
        tapAt(0.5);  // the line is at the marker
        EXPECT_FALSE(find("Tap Here")) << "consumed";
        ASSERT_EQ(count("Spark"), 1u);
        EXPECT_NEAR(last("Spark").position().z, 5, 1e-4) << "the effect where the marker was";
        EXPECT_TRUE(find("Plain")) << "a marker without Tapers never reacts";
    }
}

TEST_F(TapMarkers, ATurnMarkerTurnsTheLineOnceWhenItEntersAndVanishesWithItsEffect) {
    Json s = trackJson();
    wideFloor(s);
    addSpark(s);
    s["objects"].push_back(marker("Turn Here", 5,
                                  {{{"type", "Tapers"}, {"PlayEffect", "spark"}, {"AutoMode", true}},
                                   {{"type", "Taper_Turn"}}}));
    load(s);
    start();
    runTo(0.3);
    EXPECT_TRUE(turns().empty());
    runTo(1.5);
    const auto t = turns();
    ASSERT_EQ(t.size(), 1u) << "once";
    // The line's front face meets the rod's end at z = 4.25: its middle is at 3.75.
    EXPECT_NEAR(t[0], 0.375, 0.03);
    EXPECT_FALSE(find("Turn Here"));
    EXPECT_EQ(count("Spark"), 1u);
}

}  // namespace
}  // namespace tap::test
