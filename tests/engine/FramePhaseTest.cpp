// The order of a frame's steps and of the services inside each phase (World.h, FRAME.md).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/anim/AnimationPlayer.h"
#include "engine/app/SceneList.h"
#include "engine/app/SceneWatch.h"
#include "engine/app/UrlOpener.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Quality.h"
#include "engine/render/Screen.h"
#include "engine/tween/Spins.h"
#include "engine/tween/Tween.h"
#include "engine/tween/Tweens.h"
#include "engine/world/World.h"
#include "support/TestWorld.h"

using namespace tap;

namespace {

std::vector<std::string> order;

// Three services of one phase, to be made in any order.
struct First : WorldService {
    static constexpr PhasePlace kPhases[] = {{Phase::Tweens, 10}};
    explicit First(World& w) : world(w) {}
    void tweenPhase(float) override {
        order.push_back("first");
        if (makeOthers) {
            makeOthers = false;
            world.service<Second>();  // its place is after this one: it runs in this pass
            world.service<Zeroth>();  // before this one: it waits for the next frame
        }
    }
    struct Second : WorldService {
        static constexpr PhasePlace kPhases[] = {{Phase::Tweens, 20}};
        explicit Second(World&) {}
        void tweenPhase(float) override { order.push_back("second"); }
    };
    struct Zeroth : WorldService {
        static constexpr PhasePlace kPhases[] = {{Phase::Tweens, 5}};
        explicit Zeroth(World&) {}
        void tweenPhase(float) override { order.push_back("zeroth"); }
    };
    World& world;
    static inline bool makeOthers = false;
};

// Takes the place that First holds.
struct Squatter : WorldService {
    static constexpr PhasePlace kPhases[] = {{Phase::Tweens, 10}};
    explicit Squatter(World&) {}
    void tweenPhase(float) override {}
};

// Sets its object somewhere else from a timer (frame step 4).
class Mover : public Behaviour {
    TAP_COMPONENT(Mover)
public:
    void jump() { object().setPosition({100, 0, 0}); }
};

// Rises from y 0 to 10 in 2 s, keying only the position.
std::shared_ptr<AnimationClip> rise() {
    auto c = std::make_shared<AnimationClip>();
    c->position = {{0, {0, 0, 0}}, {2, {0, 10, 0}}};
    return c;
}

}  // namespace

TAP_REGISTER(Mover, tap::Behaviour) { t.method("jump", &Mover::jump); }

TEST(FramePhases, ServicesRunAtTheirDeclaredPlaceWhicheverWasMadeFirst) {
    auto w = test::makeWorld();
    order.clear();
    w->service<First::Second>();
    First::makeOthers = true;
    w->service<First>();
    w->step(0.01f);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}))
        << "made after Second, First still runs before it; Second runs once though it was made during the pass";
    order.clear();
    w->step(0.01f);
    EXPECT_EQ(order, (std::vector<std::string>{"zeroth", "first", "second"}));

    try {
        w->service<Squatter>();
        ADD_FAILURE() << "two services at one place";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("Squatter"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("First"), std::string::npos) << e.what();
    }
    EXPECT_EQ(w->findService<Squatter>(), nullptr) << "the refused service is not made";
}

TEST(FramePhases, AClipAndATweenOnOneObjectEndAsTheClipPosesItWhicheverServiceCameFirst) {
    // The tweens run before the animation players: where both move a value, the clip's
    // pose is what the frame shows; what the clip does not key, the tween moves.
    for (bool tweensFirst : {true, false}) {
        SCOPED_TRACE(tweensFirst ? "the tween service made first" : "the animation service made first");
        auto w = test::makeWorld();
        SceneObject o = w->create("Gate");
        auto startTweens = [&] {
            tween::moveTo(o, {5, 20, 0}, 1);
            tween::scaleTo(o, {3, 3, 3}, 1);
        };
        if (tweensFirst) startTweens();
        o.add<AnimationPlayer>().clip = rise();
        if (!tweensFirst) startTweens();
        ASSERT_NE(w->findService<Tweens>(), nullptr);
        ASSERT_NE(w->findService<AnimationPlayers>(), nullptr);

        test::stepFrames(*w, 50, 0.01f);  // 0.5 s
        EXPECT_NEAR(o.localPosition().x, 0, 1e-4) << "the clip's pose, not the tween's";
        EXPECT_NEAR(o.localPosition().y, 2.5f, 1e-4);
        EXPECT_NEAR(o.localScale().x, 3 - 2 * 0.25f, 1e-3) << "the scale, which the clip leaves alone, is tweened";
        test::stepFrames(*w, 200, 0.01f);  // past both ends
        EXPECT_NEAR(o.localPosition().y, 10, 1e-4);
        EXPECT_NEAR(o.localPosition().x, 0, 1e-4);
        EXPECT_NEAR(o.localScale().x, 3, 1e-4);
    }
}

TEST(FramePhases, TweensRunAfterTheTimersOfTheirFrame) {
    // A timer puts the object at x 100; the tween, stepping after it in the same frame,
    // writes its own value over that.
    auto w = test::makeWorld();
    SceneObject o = w->create("Box");
    Mover& m = o.add<Mover>();
    tween::value<float>(*w, TweenOwner::scene(), [] { return 0.f; }, [o](float x) { o.setPosition({x, 0, 0}); }, 10, 1);
    test::stepFrames(*w, 3, 0.01f);
    m.invoke("jump", 0);  // due in the next frame's timer step
    w->step(0.01f);
    EXPECT_NEAR(o.position().x, 10 * applyEase(Ease::OutQuad, 0.04f), 1e-3)
        << "the timer's jump to 100 is overwritten in its own frame";
}

TEST(FramePhases, PhysicsCatchesUpAtMostAThirdOfASecondInOneFrame) {
    // Fixed steps of 0.02 s for the time since the last frame; a long frame runs
    // 0.333 s of them (16 steps) and drops the rest instead of carrying it on.
    struct Case {
        float frame;
        uint64_t steps;  // in that frame
        uint64_t stepsInNextFrameOf20ms;
    } cases[] = {
        {0.02f, 1, 1},
        {0.1f, 5, 1},
        {0.3f, 15, 1},
        {0.333f, 16, 1},  // 0.013 s left over: 0.033 s in the next frame
        {1.0f, 16, 1},
        {10.0f, 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("a frame of " + std::to_string(c.frame) + " s");
        auto w = test::makeWorld();
        Physics& physics = w->service<Physics>();
        w->step(c.frame);
        EXPECT_EQ(physics.stats().steps, c.steps);
        w->step(0.02f);
        EXPECT_EQ(physics.stats().steps, c.steps + c.stepsInNextFrameOf20ms) << "the rest of a long frame is dropped";
    }
}

// Every engine service, found in the engine's headers (a class on WorldService and its
// kPhases), has its row in FRAME.md, or is named there when it runs in no phase.
TEST(FramePhases, FrameMdGivesEveryEngineServiceItsDeclaredPlace) {
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const std::string doc = read(TAPLINE_SOURCE_DIR "/src/engine/world/FRAME.md");
    ASSERT_FALSE(doc.empty());
    // "EndOfFrame" is the phase phaseName calls "end of frame".
    auto phaseByName = [](const std::string& id) -> std::optional<Phase> {
        std::string words;
        for (char c : id) {
            if (std::isupper(static_cast<unsigned char>(c)) && !words.empty()) words += ' ';
            words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        for (int i = 0; i < kPhaseCount; ++i)
            if (phaseName(static_cast<Phase>(i)) == words) return static_cast<Phase>(i);
        return std::nullopt;
    };
    const std::regex service(R"(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+WorldService\s*\{)");
    const std::regex places(R"(kPhases(\[\])?\s*=\s*([^;]*);)");
    const std::regex place(R"(\{\s*Phase::(\w+)\s*,\s*(\d+)\s*\})");
    int found = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(TAPLINE_SOURCE_DIR "/src/engine")) {
        if (f.path().extension() != ".h" || f.path().filename() == "Service.h") continue;
        const std::string text = read(f.path());
        for (std::sregex_iterator it(text.begin(), text.end(), service), end; it != end; ++it) {
            const std::string name = (*it)[1];
            SCOPED_TRACE(name + " in " + f.path().filename().string());
            ++found;
            std::smatch m;
            const std::string rest = text.substr(static_cast<size_t>(it->position() + it->length()));
            ASSERT_TRUE(std::regex_search(rest, m, places)) << "no kPhases";
            const std::string list = m[2];
            if (list.find("kNoPhases") != std::string::npos) {
                EXPECT_NE(doc.find("`" + name + "`"), std::string::npos) << name << " is not in FRAME.md";
                continue;
            }
            int rows = 0;
            for (std::sregex_iterator p(list.begin(), list.end(), place), pend; p != pend; ++p, ++rows) {
                const auto phase = phaseByName((*p)[1]);
                ASSERT_TRUE(phase) << "unknown phase " << (*p)[1];
                const std::string row = "| " + std::string(phaseName(*phase)) + " | " + std::string((*p)[2]) + " | `" + name + "` |";
                EXPECT_NE(doc.find(row), std::string::npos) << "FRAME.md lacks the row " << row;
            }
            EXPECT_GT(rows, 0) << "kPhases names no place";
        }
    }
    EXPECT_GE(found, 11) << "the engine's services were not found in its headers";
}
