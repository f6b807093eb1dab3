#pragma once
// MainLine: the player's line. It waits for the first tap, starts the level's music,
// runs forward at a constant speed, turns to the other of the level's two headings on
// every tap, and leaves a trail of body segments behind it. With nothing under it,
// it stops drawing and falls; a landing starts a new segment with a small effect. A
// solid contact with a "Wall" ends the run. A repeating timer turns the music's length
// into a progress percentage. GameOver ends every run, won or lost.
//
// In the run everything that moves the line happens at its own music time, whatever the
// frame rate: a tap turns it where it was at the tap's time, a zone acts at the instant
// its box crosses the zone's edge, a recorded turn at the record's time, and the line
// falls and lands by itself (its body held by the physics, kinematic, still meeting
// walls and the ground): a parabola on music time, landing at the instant its box comes
// down on something, falling from the instant nothing is under it. It dies at the
// instant its box comes to touch a "Wall" on its way (in the air too, and a wall that an
// animation moves where it stands in that frame), and stays there.
//
// The percentage counts ticks on the music clock: tick k is due at music time
// k * length / 100 and counts when the run has got to it, the line alive (ticks due at or
// before the run's start do not). A death has the ticks due by its own instant, a crown
// the ticks due by its entry's; the timer only shows the value and catches it up between
// those, so what a run shows and stores is the same at any frame rate.
//
// TurnBlock: a zone that turns the line once by itself.
// OutMap: a zone that kills the line when it leaves the playable area.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "engine/reflect/ComponentType.h"
#include "game/triggers/LineTrigger.h"

namespace tap {
class AudioClip;
class AudioPlayer;
class AnimationPlayer;
class Material;
class UIText;
}  // namespace tap

namespace tap::game {

/// What the line did, with the music time and where: for traces and level reports.
struct LineEvent {
    enum class Kind { Start, Turn, Land, Death, Win, Zone };
    Kind kind;
    double musicTime = 0;
    Vec3 position{};
    /// Deaths: "wall", "fall" or "out of map"; turns: "tap" for a tap's (pointer or
    /// space), empty for the others (zones, recorded turns).
    const char* cause = "";
    /// Zone: the object whose zone the line's box entered (on its way; entries that a
    /// physics step finds, as in a fall, are not listed).
    std::string zone;
};
const char* lineEventName(LineEvent::Kind k);

/// A turn at a music time of a record, as a stamped tap turns the line: it turns when its
/// run reaches `at`, where it is then (MainLine::turnAt).
struct TimedTurn {
    enum class State { Waiting, Done, Missed };
    double at = 0;
    /// With onGround: the latest time it may still turn, once on the ground again.
    double until = 1e300;
    bool onGround = false;
    /// Turns of one chain go in order: a missed one drops the rest of its chain.
    int chain = 0;
    State state = State::Waiting;
    /// It met the line in the air and waits for the ground.
    bool airborne = false;
};

class MainLine : public Behaviour {
    TAP_COMPONENT(MainLine)
public:
    SceneObject tail;
    SceneObject die_effect;
    std::shared_ptr<AudioClip> die_sound;
    Ref<AudioPlayer> start_audio;
    SceneObject jump_effect;
    Ref<MainLine> Other_Line;
    SceneObject Camera;
    std::shared_ptr<Material> LineMaterial;
    std::shared_ptr<Material> DiamondMaterial;
    Rgba ThisLevelLineColor{0, 1, 0, 1};
    Rgba ThisLevelDiamondColor{100 / 255.f, 200 / 255.f, 1, 1};
    std::vector<Ref<AnimationPlayer>> Start_AniObj;
    std::vector<Ref<AnimationPlayer>> Die_animator;

private:
    int32_t HitCount = 0;

public:
    bool isFall = true;
    bool ifStart() const { return ifStart_; }
    Vec3 NowForward{0, 0, 0};
    Vec3 Block_Foward1{0, 0, 0};
    Vec3 Block_Foward2{0, 0, 0};
    float Speed = 0;
    float Jump_Effect_Deviation = -0.9f;
    int32_t NowPercentage = 0;
    /// Every trail segment made, oldest first; whoever drains it destroys each entry.
    std::deque<SceneObject> Way;

private:
    SceneObject Jump_Effect_temp;

public:
    bool No_Clip = false;
    bool Is_Stop = false;
    bool fly = false;
    bool start = false;
    bool Can_Tail = true;
    bool Over = true;
    bool canuse = true;
    Ref<UIText> PercentageOnUI;
    SceneObject OverTab;
    SceneObject ContinueTab;
    std::string PerSet;
    std::string DiaSet;
    std::string CroSet;
    SceneObject LineBody;
    SceneObject LastLineBody;
    bool Pause = false;
    bool keydown = false;
    SceneObject Crown1;
    SceneObject Crown2;
    SceneObject Crown3;
    int32_t PickDiamondCount = 0;
    int32_t PickCrown = 0;
    int32_t PC = 0;
    bool Win = false;
    /// The diamonds and crowns the level holds, counted when it starts: what the
    /// displays count out of, and what a perfect run takes.
    int32_t LevelDiamonds = 0;
    int32_t LevelCrowns = 0;

    // --- operations
    /// Switches the heading to the other direction and starts a new segment.
    void TurnBlock();
    /// Starts a new segment at the line.
    void CreateLineBody();
    /// The ground test: a ray straight down of length scale.y * 0.5 + 0.1.
    bool isGrounded();
    /// One percentage tick (called by the repeating timer "setPercentage"): shows the
    /// value, then counts the ticks the run has got to.
    void setPercentage();
    /// Counts the percentage ticks due by music time `t` that this run has not counted
    /// yet (while the run is on and the timer runs), and gives NowPercentage.
    int32_t countPercentage(double t);
    /// Ends the run: a win (results stored, line halted, result screen) or a death.
    void GameOver(bool win, bool stop);
    /// Picked crowns not yet spent on a revival.
    int GetPickCrownCount() const;
    /// Revives at the most recent crown.
    void GoToEaster();
    int32_t hitCount() const { return HitCount; }
    /// Keeps a list of what the line does (off by default; traces and reports turn it on).
    void recordEvents(bool on) { recordEvents_ = on; }
    /// The events since the last call, oldest first.
    std::vector<LineEvent> takeEvents() { return std::exchange(events_, {}); }
    /// The last death of this run (kind Death), if any.
    const std::optional<LineEvent>& lastDeath() const { return lastDeath_; }
    /// Says why the next GameOver(false, ...) happens ("wall", "fall", "out of map").
    void noteDeathCause(const char* cause) { deathCause_ = cause; }
    SceneObject jumpEffectTemp() const { return Jump_Effect_temp; }
    /// The music time the line's run has got to: inside a frame, the instant being dealt
    /// with (a tap, a zone's edge, a recorded turn); between frames, the last frame's end.
    double runTime() const { return runTime_; }
    /// Schedules a turn at a recorded music time (see TimedTurn); `until` and `onGround`
    /// as there. A time already behind the run turns at once.
    std::shared_ptr<TimedTurn> turnAt(double at, int chain, double until = 1e300, bool onGround = false);
    /// Does `action` when the run reaches music time `at`, the line there and then (the
    /// gate's win); if the line has stopped by then, in the first frame after it.
    void actAt(double at, std::function<void()> action);

    void onBegin() override;
    void onFrame() override;
    void onContactBegin(const Contact& contact) override;
    void onContactEnd(const Contact& contact) override;

private:
    /// Moves the line (and grows its segment) along its heading by `seconds` of run, and
    /// `rise` up (down when negative).
    void advance(double seconds, double rise = 0);
    /// At the run's start: the line's own fall from here on (its body held by the physics).
    void takeFall();
    void land();
    /// A solid contact with a wall: the run ends here, now.
    void hitWall();
    /// Runs on to music time t: zones met on the way act at their edge, recorded turns at
    /// their time; a death or a win on the way stops it there.
    void runTo(double t);
    void runAcrossZones(double t);
    bool running() const { return !Over && !Is_Stop && start; }
    void settleTimedTurns();
    void missChain(int chain);
    void note(LineEvent::Kind kind, const char* cause = "", std::string zone = {});
    void fadeIn(SceneObject panel);
    void showResult();
    bool ifStart_ = false;
    double runX_ = 0, runY_ = 0, runZ_ = 0;  // the line's position, summed in double
    SceneObject grownBody_;                  // the segment whose growth is summed here
    double grownBack_[3] = {0, 0, 0}, grownLength_ = 0;
    Vec3 grownAt_{};  // where it was put last
    double runTime_ = 0;
    // The line's own vertical motion during the run: its upward speed, whether it stands
    // on something, and when (game time) it last landed.
    bool ownsFall_ = false;
    bool supported_ = true;
    double vy_ = 0;
    double landedAt_ = -1e300;
    std::vector<std::shared_ptr<TimedTurn>> timedTurns_;  // waiting, by time
    std::vector<std::pair<double, std::function<void()>>> actions_;  // by time
    /// Does the first action due by `t` (true), or none.
    bool actDue(double t);
    bool tapTurn_ = false;  // the turn being made is a tap's
    bool recordEvents_ = false;
    std::vector<LineEvent> events_;
    std::optional<LineEvent> lastDeath_;
    const char* deathCause_ = "";
    // The percentage on the music clock: a tick every tick_ seconds of music; ticks
    // count while counting_ (the timer runs and the run is on), the next one is nextTick_.
    double tick_ = 0;
    bool counting_ = false;
    int64_t nextTick_ = 1;
    /// The last tick due by music time t (k * tick_ <= t), from - 1 if none from `from` on.
    int64_t lastTickBy(double t, int64_t from) const;
};

class TurnBlock : public Behaviour {
    TAP_COMPONENT(TurnBlock)
public:
    Ref<game::MainLine> MainLine;
    bool fired() const { return ok; }
    void onZoneEnter(Collider& other) override;

private:
    bool ok = false;
};

class OutMap : public LineTrigger {
    TAP_COMPONENT(OutMap)
protected:
    /// The line tagged "line" that carries a MainLine.
    bool admits(const Collider& other) const override;
    void enter(Collider& other) override;
};

}  // namespace tap::game
