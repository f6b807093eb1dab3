#include "game/line/MainLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/anim/AnimationPlayer.h"
#include "engine/audio/AudioPlayer.h"
#include "engine/audio/Audio.h"
#include "engine/audio/MusicClock.h"
#include "engine/log/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Contact.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Material.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIGraphics.h"
#include "engine/ui/UIGroup.h"
#include "engine/world/World.h"
#include "game/core/ProgramState.h"
#include "game/line/Crown.h"
#include "game/line/Ending.h"
#include "game/line/OverMenu.h"

namespace tap::game {

namespace {
// Zone edges met in one stretch of the run, at most (a ring of zones that keep switching
// each other on and off would otherwise hold the frame); the physics steps see the rest.
constexpr int kMaxCrossings = 64;
// In the air the line moves in pieces this long (its way is a straight chord of the
// parabola on each: 2e-5 units off at most under the default gravity).
constexpr double kFallPiece = 1.0 / 240;
// The line stands on what its box, this much lower, overlaps.
constexpr float kSupportDepth = 0.01f;
// A contact that begins this soon (game time) after the line's own landing is that landing.
constexpr double kLandingEcho = 0.05;
constexpr int kMaxStills = 4;
// Percentage ticks are counted up to this index at most (a clip a few samples long).
constexpr double kMaxTicks = 1e15;
std::string percentText(int32_t p) { return std::to_string(p) + "%"; }
/// A tap's press: pointer button 0 or the space key going down.
bool isTapPress(const InputEvent& e) {
    return e.type == InputEvent::Type::PointerDown || (e.type == InputEvent::Type::KeyDown && e.key == Key::Space);
}
}  // namespace

void MainLine::onBegin() {
    // The template stands as the current segment until the first tap replaces it;
    // nothing grows before the start.
    LineBody = tail;
    for (auto& a : Start_AniObj) a->setEnabled(false);
    ifStart_ = false;
    NowForward = Block_Foward1;
    object().setLocalEulerAngles(NowForward);
    // The music player is the level's clock.
    if (start_audio) {
        MusicClock& clock = world().service<MusicClock>();
        if (!clock.hasSource()) clock.setSource(start_audio);
    }
    tick_ = 0;
    if (PercentageOnUI) {
        const double length = require(start_audio->clip(), "the clip of start_audio").length();
        invokeRepeating("setPercentage", 0, static_cast<float>(length) / 100);
        tick_ = length / 100;
    }
    require(LineMaterial, "LineMaterial").setColor(ThisLevelLineColor);
    require(DiamondMaterial, "DiamondMaterial").setColor(ThisLevelDiamondColor);
    Other_Line = object().get<MainLine>();
    LevelDiamonds = static_cast<int32_t>(world().findAll<Diamond>().size());
    LevelCrowns = static_cast<int32_t>(world().findAll<Crown>().size());
}

void MainLine::onFrame() {
    World& w = world();
    Input& in = w.input();
    MusicClock& clock = w.service<MusicClock>();

    // The run. The line keeps in step with the music: in each frame it covers the
    // stretch of music time the frame covers, and a tap turns it where it was at the
    // tap's own time, so the same taps give the same run at any frame rate.
    if (running()) {
        const MusicClock::Span span = clock.frame();
        runTime_ = span.start;
        settleTimedTurns();
        if (isGrounded() || fly) {
            // A music delay holds the clock: the line waits and takes no tap meanwhile.
            if (canuse && !clock.holding()) {
                // Each press in this frame, in the order they came, at its own time.
                bool pressed = false;
                for (const InputEvent& e : in.frameEvents()) {
                    const bool press = isTapPress(e);
                    pressed = pressed || press;
                    if (press && !keydown) {
                        runTo(clock.stamp(e));
                        if (!running()) break;
                        keydown = true;
                        tapTurn_ = true;
                        TurnBlock();
                        tapTurn_ = false;
                    } else if (e.type == InputEvent::Type::PointerUp) {
                        keydown = false;  // a release re-arms the latch
                    }
                }
                // A pointer held down through the air turns on the first grounded frame
                // (at the landing itself when the line falls by itself).
                if (!pressed && in.pointerHeld() && !keydown && !ownsFall_) {
                    keydown = true;
                    tapTurn_ = true;
                    TurnBlock();
                    tapTurn_ = false;
                } else if (!in.pointerHeld()) {
                    keydown = false;
                }
            }
        } else if (LineBody) {
            // Airborne: the segment stops growing where it is.
            Way.push_back(LineBody);
            LineBody = {};
        }
        runTo(span.end);
    }

    // The start tap. The keydown latch keeps it from also turning the line. The run
    // starts at the tap's own time: the line covers the rest of the frame's music.
    if (!start && (in.pointerDown() || in.keyDown(Key::Space))) {
        for (auto& a : Start_AniObj) a->setEnabled(true);
        Over = false;
        keydown = true;
        start = true;
        Can_Tail = true;
        Is_Stop = false;
        CreateLineBody();
        if (start_audio) start_audio->play();
        const MusicClock::Span span = clock.frame();
        double at = span.start;
        for (const InputEvent& e : in.frameEvents())
            if (isTapPress(e)) {
                at = clock.stamp(e);
                break;
            }
        runTime_ = at;
        // Ticks count from here on: those due at or before the start (the music's 0, a
        // crown's time) are not this run's.
        counting_ = tick_ > 0;
        nextTick_ = 1;
        if (counting_) nextTick_ = lastTickBy(at, 0) + 1;
        note(LineEvent::Kind::Start);
        takeFall();
        runTo(span.end);
    }

    // Actions due while the line stands (dead, or not started).
    if (!running())
        while (actDue(clock.now())) {
        }

    // Best results while stopped dead.
    if (Over && Is_Stop) {
        Prefs& prefs = w.prefs();
        if (prefs.getInt(PerSet) < NowPercentage) prefs.setInt(PerSet, NowPercentage);
        if (prefs.getInt(DiaSet) < PickDiamondCount) prefs.setInt(DiaSet, PickDiamondCount);
        PickCrown = 0;  // crowns count only for a won run; PC keeps them for a revival
    }
}

void MainLine::takeFall() {
    // From the start on the line moves itself, up and down too: its body is held by the
    // physics (kinematic: it still meets walls and the ground) and falls by the line.
    auto body = object().get<RigidBody>();
    auto box = object().get<BoxCollider>();
    ownsFall_ = body && box;
    if (!ownsFall_) return;
    vy_ = body->velocity().y;
    body->isKinematic = true;
    supported_ = !world().service<Physics>().supportEnds(*box, {}, kSupportDepth);
    if (supported_) {
        vy_ = 0;  // standing: what the ground's contact left of a bounce is no motion
        isFall = false;
    }
    body->setVelocity({0, static_cast<float>(vy_), 0});
}

std::shared_ptr<TimedTurn> MainLine::turnAt(double at, int chain, double until, bool onGround) {
    auto t = std::make_shared<TimedTurn>(TimedTurn{at, until, onGround, chain, TimedTurn::State::Waiting});
    auto where = std::upper_bound(timedTurns_.begin(), timedTurns_.end(), at,
                                  [](double a, const std::shared_ptr<TimedTurn>& b) { return a < b->at; });
    timedTurns_.insert(where, t);
    return t;
}

void MainLine::missChain(int chain) {
    for (auto& u : timedTurns_)
        if (u->chain == chain) u->state = TimedTurn::State::Missed;
}

void MainLine::settleTimedTurns() {
    // A turn that met the line in the air: it turns on the first frame the line stands
    // again within its time, or it is missed with the rest of its chain.
    for (auto& t : timedTurns_) {
        if (t->state != TimedTurn::State::Waiting || !t->airborne) continue;
        if (runTime_ > t->until) {
            missChain(t->chain);
        } else if (isGrounded() || fly) {
            t->state = TimedTurn::State::Done;
            TurnBlock();
        }
    }
    std::erase_if(timedTurns_, [](const auto& t) { return t->state != TimedTurn::State::Waiting; });
}

void MainLine::actAt(double at, std::function<void()> action) {
    auto where = std::upper_bound(actions_.begin(), actions_.end(), at,
                                  [](double a, const auto& b) { return a < b.first; });
    actions_.insert(where, {at, std::move(action)});
}

bool MainLine::actDue(double t) {
    if (actions_.empty() || actions_.front().first > t) return false;
    auto action = std::move(actions_.front().second);
    actions_.erase(actions_.begin());
    if (action) action();
    return true;
}

void MainLine::runTo(double t) {
    while (running()) {
        TimedTurn* next = nullptr;
        for (auto& w : timedTurns_)
            if (!w->airborne) {
                next = w.get();
                break;
            }
        // An action due before the next turn comes first.
        if (!actions_.empty() && actions_.front().first <= t && (!next || actions_.front().first <= next->at)) {
            runAcrossZones(std::max(actions_.front().first, runTime_));
            if (!running()) return;
            actDue(runTime_);
            continue;
        }
        if (!next || next->at > t) break;
        runAcrossZones(std::max(next->at, runTime_));
        if (!running()) return;
        if (!next->onGround || isGrounded() || fly) {
            next->state = TimedTurn::State::Done;
            TurnBlock();
        } else if (runTime_ > next->until) {
            missChain(next->chain);
        } else {
            next->airborne = true;
        }
        std::erase_if(timedTurns_, [](const auto& w) { return w->state != TimedTurn::State::Waiting; });
    }
    runAcrossZones(t);
}

void MainLine::runAcrossZones(double t) {
    // Each zone the line's box meets on the way acts at the instant of its edge: the
    // line gets there, the zone does what it does (a new speed, heading, position, a
    // death), and the line goes on from there with what it has become. In the air it
    // follows its parabola on music time, in short pieces, and lands at the instant its
    // box comes down on something; on the ground it falls from the instant nothing is
    // under its box any more. It dies at the instant its box comes to touch a wall (as a
    // step's contact would begin: across a face), and stops there.
    Physics& physics = world().service<Physics>();
    auto box = object().get<BoxCollider>();
    auto body = object().get<RigidBody>();
    enum class Next { Nothing, Zone, Landing, Fall, Wall };
    for (int crossings = 0, stills = 0; running() && runTime_ < t;) {
        // Landings and falls that keep coming at one instant (a box just touching the
        // ground's edge) stop being looked for in this stretch.
        const bool own = ownsFall_ && box && body;
        const bool feel = own && stills < kMaxStills;
        const double from = runTime_;
        if (own) {
            // The body's vertical speed is the line's: a jump zone or a script may change it.
            vy_ = body->velocity().y;
            if (supported_ && vy_ > 0) supported_ = false;
            if (supported_) vy_ = 0;
        }
        double left = t - runTime_;
        if (own && !supported_) left = std::min(left, kFallPiece);
        const Vec3 across = object().forward() * static_cast<float>(Speed * 5.0 * left);
        const double g = own && body->useGravity ? physics.gravity().y : 0.0;
        const double rise = own && !supported_ ? vy_ * left + 0.5 * g * left * left : 0.0;
        const Vec3 way{across.x, across.y + static_cast<float>(rise), across.z};
        Next next = Next::Nothing;
        double at = 1;
        std::optional<Physics::ZoneCrossing> c;
        std::optional<Physics::SolidContact> wall;  // walls kill unless No_Clip
        if (box) {
            c = No_Clip ? physics.nextZoneCrossing(*box, way) : physics.nextZoneCrossing(*box, way, "Wall", wall);
            if (crossings >= kMaxCrossings) c.reset();
        }
        if (c) {
            at = c->at;
            next = Next::Zone;
        }
        if (feel && !supported_ && rise < 0)
            if (auto l = physics.nextLanding(*box, way); l && *l < at) {
                at = *l;
                next = Next::Landing;
            }
        if (feel && supported_)
            if (auto e = physics.supportEnds(*box, across, kSupportDepth); e && *e < at) {
                at = *e;
                next = Next::Fall;
            }
        if (wall && wall->at < at) {
            at = wall->at;
            next = Next::Wall;
        }
        const double part = left * at;
        // Up or down along the parabola; a landing where the box touches, on the piece's chord.
        double dy = own && !supported_ ? vy_ * part + 0.5 * g * part * part : 0.0;
        if (next == Next::Landing || next == Next::Wall) dy = rise * at;
        if (part > 0 || dy != 0) advance(part, dy);
        if (own && !supported_) vy_ += g * part;
        if (own) body->setVelocity({0, static_cast<float>(vy_), 0});
        runTime_ = next != Next::Nothing ? from + part : left == t - from ? t : from + left;
        if ((next == Next::Landing || next == Next::Fall) && part <= 0) ++stills;
        switch (next) {
            case Next::Nothing: break;
            case Next::Zone:
                if (recordEvents_ && c->enters)
                    if (Collider* z = c->zone.get()) note(LineEvent::Kind::Zone, "", z->object().name());
                physics.cross(*box, *c);
                ++crossings;
                break;
            case Next::Landing: land(); break;
            case Next::Fall:
                supported_ = false;
                isFall = true;
                vy_ = 0;
                break;
            case Next::Wall: hitWall(); break;
        }
    }
}

void MainLine::land() {
    supported_ = true;
    vy_ = 0;
    landedAt_ = world().time();
    if (!start) return;
    if (jump_effect && isFall) {
        SceneObject o = object();
        Vec3 p = o.position();
        Vec3 at{p.x, p.y - 0.5f * o.worldScale().y + 0.2f, p.z};
        Jump_Effect_temp = world().clone(jump_effect, at, o.rotation());
        Jump_Effect_temp.destroyAfter(0.8f);
    }
    note(LineEvent::Kind::Land);
    CreateLineBody();
    isFall = false;
    if (auto body = object().get<RigidBody>()) body->setVelocity({});
    // A pointer held through the air turns at the landing.
    if (canuse && world().input().pointerHeld() && !keydown) {
        keydown = true;
        tapTurn_ = true;
        TurnBlock();
        tapTurn_ = false;
    }
}

void MainLine::advance(double seconds, double rise) {
    // The line's position is summed in double precision: thousands of small steps a
    // second far from the origin would otherwise drift by float rounding, and the run
    // would depend on the frame rate after all. An axis that something else moved
    // (physics, a teleport) is taken up from where it is now.
    SceneObject o = object();
    const Vec3 p = o.position();
    double* axes[3] = {&runX_, &runY_, &runZ_};
    const float now[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a)
        if (static_cast<float>(*axes[a]) != now[a]) *axes[a] = now[a];
    const Vec3 f = o.forward();
    const double step = Speed * 5.0 * seconds;
    runX_ += f.x * step;
    runY_ += f.y * step + rise;
    runZ_ += f.z * step;
    o.setPosition({static_cast<float>(runX_), static_cast<float>(runY_), static_cast<float>(runZ_)});
    if (LineBody && !ProgramState::TransporterWithOK) {
        // Growing by the full distance while moving by half of it keeps the back end
        // fixed and the front end level with the line. The back end and the length are
        // held in double precision too, as the line's position is: added up in float
        // far from the origin, the segment would slide off the line by centimetres.
        Vec3 s = LineBody.localScale();
        const Vec3 at = LineBody.position(), along = LineBody.forward();
        if (LineBody != grownBody_ || at != grownAt_ || s.z != static_cast<float>(grownLength_)) {
            // A new segment, or one that something else moved: take it up from where it is.
            grownBody_ = LineBody;
            grownLength_ = s.z;
            grownBack_[0] = at.x - along.x * 0.5 * s.z;
            grownBack_[1] = at.y - along.y * 0.5 * s.z;
            grownBack_[2] = at.z - along.z * 0.5 * s.z;
        }
        grownLength_ += step;
        s.z = static_cast<float>(grownLength_);
        LineBody.setLocalScale(s);
        const double half = grownLength_ * 0.5;
        grownAt_ = {static_cast<float>(grownBack_[0] + along.x * half), static_cast<float>(grownBack_[1] + along.y * half),
                    static_cast<float>(grownBack_[2] + along.z * half)};
        LineBody.setPosition(grownAt_);
        grownAt_ = LineBody.position();
    }
}

const char* lineEventName(LineEvent::Kind k) {
    switch (k) {
        case LineEvent::Kind::Start: return "start";
        case LineEvent::Kind::Turn: return "turn";
        case LineEvent::Kind::Land: return "land";
        case LineEvent::Kind::Death: return "death";
        case LineEvent::Kind::Win: return "win";
        case LineEvent::Kind::Zone: return "zone";
    }
    return "event";
}

void MainLine::note(LineEvent::Kind kind, const char* cause, std::string zone) {
    if (!recordEvents_ && kind != LineEvent::Kind::Death) return;
    const double at = start ? runTime_ : world().service<MusicClock>().now();
    LineEvent e{kind, at, object().position(), cause, std::move(zone)};
    if (kind == LineEvent::Kind::Death) lastDeath_ = e;
    // A trace reads them every frame; a list nobody reads stays small.
    if (recordEvents_ && events_.size() < 100000) events_.push_back(e);
}

void MainLine::TurnBlock() {
    NowForward = NowForward == Block_Foward1 ? Block_Foward2 : Block_Foward1;
    object().setEulerAngles(NowForward);
    CreateLineBody();
    note(LineEvent::Kind::Turn, tapTurn_ ? "tap" : "");
}

void MainLine::CreateLineBody() {
    LineBody = world().clone(tail, object().position(), object().rotation());
    if (LineBody) LastLineBody = LineBody;
    if (LastLineBody) Way.push_back(LastLineBody);
    LineBody.setActive(Can_Tail);
}

bool MainLine::isGrounded() {
    SceneObject o = object();
    return world().service<Physics>().raycast(o.position(), {0, -1, 0}, o.localScale().y * 0.5f + 0.1f);
}

void MainLine::setPercentage() {
    PercentageOnUI->text = percentText(NowPercentage);  // the value before this tick
    if (!start) return;
    if (!Over) countPercentage(runTime_);
    if (Win) NowPercentage = 100;
}

int64_t MainLine::lastTickBy(double t, int64_t from) const {
    // floor(t / tick_), set right by one where the quotient rounds across a product k * tick_.
    if (!(t >= static_cast<double>(from) * tick_)) return from - 1;
    int64_t k = static_cast<int64_t>(std::min(std::floor(t / tick_), kMaxTicks));
    if (static_cast<double>(k) * tick_ > t) --k;
    else if (static_cast<double>(k) < kMaxTicks && static_cast<double>(k + 1) * tick_ <= t) ++k;
    return std::max(k, from - 1);
}

int32_t MainLine::countPercentage(double t) {
    if (!counting_) return NowPercentage;
    const int64_t last = lastTickBy(t, nextTick_);
    const int64_t ticks = last - nextTick_ + 1;
    nextTick_ = last + 1;
    if (ticks > 0 && NowPercentage < 100)
        NowPercentage = static_cast<int32_t>(std::min<int64_t>(100, NowPercentage + ticks));
    return NowPercentage;
}

void MainLine::onContactBegin(const Contact& contact) {
    if (Over) {
        isFall = false;
        return;
    }
    bool land = true;
    if (No_Clip) {
        HitCount += 1;  // walls do not kill
    } else if (contact.otherTag == "Wall") {
        // The run meets walls on its way (runAcrossZones); this is a wall it did not
        // meet so (one on a rigid body, say): it ends the run at this step.
        hitWall();
        land = false;
    }
    if (!land) return;
    // In the run the line lands by itself, at the instant its box comes down (land());
    // the contact that follows is that landing, or the next box of the ground.
    const bool own = ownsFall_ && start;
    if (own && world().time() - landedAt_ < kLandingEcho) {
        landedAt_ = -1e300;
        isFall = false;
        return;
    }
    if (jump_effect && isFall && start && !own) {
        SceneObject o = object();
        Vec3 p = o.position();
        Vec3 at{p.x, p.y - 0.5f * o.worldScale().y + 0.2f, p.z};
        Jump_Effect_temp = world().clone(jump_effect, at, o.rotation());
        Jump_Effect_temp.destroyAfter(0.8f);
    }
    if (isFall && start && !own) note(LineEvent::Kind::Land);
    // Every contact that begins during the run starts a new segment.
    if (start) CreateLineBody();
    isFall = false;
}

void MainLine::hitWall() {
    noteDeathCause("wall");
    GameOver(false, true);
    if (start) CreateLineBody();  // a last segment at the point of death
    isFall = false;
}

void MainLine::onContactEnd(const Contact&) { isFall = !isGrounded(); }

// --- the end of a run

void MainLine::fadeIn(SceneObject panel) {
    UIGroup& group = *panel.get<UIGroup>();
    group.opacity = 0;
    panel.setActive(true);
    tween::field(Ref<UIGroup>(group), &UIGroup::opacity, 1.f, 1);
}

void MainLine::showResult() {
    fadeIn(OverTab);
    OverTab.get<OverMenu>()->GameOver(false, NowPercentage, PickDiamondCount, PickCrown);
}

void MainLine::GameOver(bool win, bool stop) {
    World& w = world();
    // The run ends at its own instant: the ticks due by then count, no later ones.
    countPercentage(runTime_);
    counting_ = false;
    if (win) {
        Prefs& prefs = w.prefs();
        if (prefs.getInt(CroSet) < PickCrown) prefs.setInt(CroSet, PickCrown);
        if (prefs.getInt(PerSet) < NowPercentage) prefs.setInt(PerSet, NowPercentage);
        if (prefs.getInt(DiaSet) < PickDiamondCount) prefs.setInt(DiaSet, PickDiamondCount);
        Win = true;
        Is_Stop = true;
        note(LineEvent::Kind::Win);
        showResult();
        return;
    }
    for (auto& a : Die_animator) a->speed = 0;
    Over = true;
    note(LineEvent::Kind::Death, *deathCause_ ? deathCause_ : "other");
    deathCause_ = "";
    SceneObject o = object();
    w.clone(die_effect, o.position(), o.rotation()).destroyAfter(10);
    w.service<Audio>().playOneShot(die_sound, o.position());
    if (start_audio) {
        float t = start_audio->time();
        start_audio->pause();
        start_audio->setTime(t);
    }
    if (!Other_Line->Over) Other_Line->GameOver(false, stop);
    Is_Stop = stop;
    o.get<RigidBody>()->isKinematic = stop;
    if (Crown1) {
        if (ContinueTab) fadeIn(ContinueTab);
        return;
    }
    if (OverTab) showResult();
}

int MainLine::GetPickCrownCount() const {
    int n = 0;
    for (SceneObject c : {Crown3, Crown2, Crown1})
        if (c && !c.get<Crown>()->used) ++n;
    return n;
}

void MainLine::GoToEaster() {
    SceneObject c = Crown3 ? Crown3 : Crown2 ? Crown2 : Crown1;
    if (!c) return;
    c.get<Crown>()->Easter();
}

// --- zones

void TurnBlock::onZoneEnter(Collider& other) {
    if (ok || !other.object().has<game::MainLine>()) return;
    MainLine->TurnBlock();
    log().debug("OK");
    ok = true;
}

bool OutMap::admits(const Collider& other) const { return taggedLine(other) && carriesMainLine(other); }

void OutMap::enter(Collider& other) {
    auto line = other.object().get<MainLine>();
    // Below the track (nothing under the line) is a fall; elsewhere it left the map.
    line->noteDeathCause(line->isGrounded() ? "out of map" : "fall");
    line->Over = true;
    line->Is_Stop = true;
    line->GameOver(false, true);
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::MainLine, tap::Behaviour) {
    t.menu("Tapline/Line/MainLine");
    t.help("The player's line: runs, turns on taps, leaves its trail, ends the run.");
    t.method("setPercentage", &MainLine::setPercentage);
    t.method("TurnBlock", &MainLine::TurnBlock);
    t.method("CreateLineBody", &MainLine::CreateLineBody);
    t.method("GoToEaster", &MainLine::GoToEaster);
    TAP_FIELD(tail).help("template of every body segment");
    TAP_FIELD(die_effect).help("cloned where the line dies");
    TAP_FIELD(die_sound).help("played once where the line dies");
    TAP_FIELD(start_audio).help("the level's music player: its play time is the level's clock");
    TAP_FIELD(jump_effect).help("landing effect template");
    TAP_FIELD(Other_Line).help("the partner line that dies with this one (set at the start)");
    TAP_FIELD(Camera).help("the camera object that follows the line");
    TAP_FIELD(LineMaterial);
    TAP_FIELD(DiamondMaterial);
    TAP_FIELD(ThisLevelLineColor);
    TAP_FIELD(ThisLevelDiamondColor);
    TAP_FIELD(Start_AniObj).help("scenery animations held still until the first tap");
    TAP_FIELD(Die_animator).help("animations frozen when the line dies");
    TAP_FIELD(HitCount).hidden();
    TAP_FIELD(isFall);
    t.field(&MainLine::ifStart_, "ifStart").hidden();
    TAP_FIELD(NowForward).help("the current heading (Euler angles)");
    TAP_FIELD(Block_Foward1).help("first turning direction, also the heading at the start");
    TAP_FIELD(Block_Foward2).help("second turning direction");
    TAP_FIELD(Speed).help("the line moves Speed x 5 units a second");
    TAP_FIELD(Jump_Effect_Deviation);
    TAP_FIELD(NowPercentage);
    TAP_FIELD(Jump_Effect_temp).hidden();
    TAP_FIELD(No_Clip).help("no contact kills the line");
    TAP_FIELD(Is_Stop);
    TAP_FIELD(fly).help("counts as grounded with nothing under it");
    TAP_FIELD(start);
    TAP_FIELD(Can_Tail);
    TAP_FIELD(Over);
    TAP_FIELD(canuse);
    TAP_FIELD(PercentageOnUI)
        .header("如果不做关卡内UI的话那下面三个不用选")
        .help("where the percentage shows; without it the percentage timer does not run");
    TAP_FIELD(OverTab).help("result screen");
    TAP_FIELD(ContinueTab).help("panel that offers to continue from the last crown");
    TAP_FIELD(PerSet).header("如果不做选关UI的话那下面三个不用填写").help("prefs key of the best percentage");
    TAP_FIELD(DiaSet).help("prefs key of the best diamond count");
    TAP_FIELD(CroSet).help("prefs key of the best crown count");
    TAP_FIELD(LineBody);
    TAP_FIELD(LastLineBody);
    TAP_FIELD(Pause);
    TAP_FIELD(keydown);
    TAP_FIELD(Crown1);
    TAP_FIELD(Crown2);
    TAP_FIELD(Crown3);
    TAP_FIELD(PickDiamondCount);
    TAP_FIELD(PickCrown);
    TAP_FIELD(PC);
    TAP_FIELD(Win);
    TAP_FIELD(LevelDiamonds).hidden();
    TAP_FIELD(LevelCrowns).hidden();
}

TAP_REGISTER(tap::game::TurnBlock, tap::Behaviour) {
    t.menu("Tapline/Line/TurnBlock");
    t.help("A zone that turns the line once by itself.");
    TAP_FIELD(MainLine);
    TAP_FIELD(ok).hidden();
}

TAP_REGISTER(tap::game::OutMap, tap::game::LineTrigger) {
    t.menu("Tapline/Line/OutMap");
    t.help("A zone that kills the line when it enters (below or beside the track).");
}
