#include "studio/HeadlessRun.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioPlayer.h"
#include "engine/audio/MusicClock.h"
#include "engine/base/JsonText.h"
#include "engine/world/World.h"
#include "game/line/Crown.h"
#include "game/line/MainLine.h"

namespace tap::game {

namespace {
// How far to the side of the line's way a watching player's corner may lie and still be
// the one it runs toward (earlier taps' errors put it off by a little).
constexpr double kOnCourse = 1.5;
double musicTimeOf(World& world) { return world.service<MusicClock>().now(); }

void writeVec(nlohmann::ordered_json& j, const char* key, Vec3 v) { j[key] = {v.x, v.y, v.z}; }

/// One line of a trace: the frame's music time, where the line is and where it heads,
/// whether it stands on something, the taps fed and what happened.
void traceFrame(std::ostream& out, World& world, MainLine& line, int tapsFed, int diamondsBefore, int crownsBefore) {
    nlohmann::ordered_json j;
    j["frame"] = world.frame();
    j["music"] = musicTimeOf(world);
    SceneObject o = line.object();
    writeVec(j, "position", o.position());
    writeVec(j, "heading", line.NowForward);
    j["grounded"] = line.isGrounded();
    j["taps"] = tapsFed;
    auto events = nlohmann::ordered_json::array();
    for (const LineEvent& e : line.takeEvents()) {
        nlohmann::ordered_json ev;
        ev["event"] = lineEventName(e.kind);
        ev["music"] = e.musicTime;
        writeVec(ev, "position", e.position);
        if (*e.cause) ev["cause"] = e.cause;
        if (!e.zone.empty()) ev["zone"] = e.zone;
        events.push_back(std::move(ev));
    }
    for (int i = diamondsBefore; i < line.PickDiamondCount; ++i) events.push_back({{"event", "pick-up"}});
    for (int i = crownsBefore; i < line.PC; ++i) events.push_back({{"event", "crown"}});
    j["events"] = std::move(events);
    out << j.dump() << '\n';
}
}  // namespace

std::vector<Vec3> cornersOf(World& world, const TapList& taps, double fps, std::string* why) {
    auto line = world.findFirst<MainLine>();
    if (!line) return {};
    const size_t before = StartTaps(taps.times, world).count();
    line->recordEvents(true);
    HeadlessRunOptions o;
    o.fps = fps;
    RunSummary s = playHeadless(world, taps, o);
    // The line's own turns by taps, each the corner of the next tap after the start;
    // turns that zones and recorded lists make are no tap's.
    std::vector<Vec3> out;
    Vec3 start{};
    size_t otherTurns = 0;
    for (const LineEvent& e : line->takeEvents()) {
        if (e.kind == LineEvent::Kind::Start) start = e.position;
        if (e.kind != LineEvent::Kind::Turn) continue;
        if (std::string_view(e.cause) == "tap") out.push_back(e.position);
        else ++otherTurns;
    }
    line->recordEvents(false);
    if (!s.won()) {
        if (why) *why = "the level's own taps do not win";
        return {};
    }
    const size_t after = taps.times.size() - std::min(before, taps.times.size());
    if (out.size() != after) {
        if (why)
            *why = std::to_string(out.size()) + " turns by taps for " + std::to_string(after) + " taps after the start" +
                   (otherTurns ? " (and " + std::to_string(otherTurns) + " by zones or recorded lists)" : "");
        return {};
    }
    out.insert(out.begin(), std::min(before, taps.times.size()), start);
    return out;
}

StartTaps::StartTaps(const std::vector<double>& taps, World& world) {
    if (!world.findFirst<MainLine>()) return;
    while (count_ < taps.size() && taps[count_] <= taps.front()) ++count_;
}

void StartTaps::feed(World& world) {
    if (fed_ >= count_) return;
    auto line = world.findFirst<MainLine>();
    if (!line || line->start) return;
    if (fed_ == 0 || line->enabled()) {
        world.input().tapPointer();
        ++fed_;
    }
}

std::vector<double> playedTaps(const TapList& taps, const HeadlessRunOptions& options) {
    std::vector<double> out;
    out.reserve(taps.times.size());
    std::mt19937_64 rng(options.seed);
    std::normal_distribution<double> error(0, options.jitter > 0 ? options.jitter : 1);
    for (size_t i = 0; i < taps.times.size(); ++i) {
        if (i == 0) {
            out.push_back(taps.times[0]);  // the start tap starts the music: it has no error
            continue;
        }
        double t = taps.times[i] + options.tapOffset;
        if (options.jitter > 0) t += error(rng);
        out.push_back(std::max(t, 0.0));
    }
    std::sort(out.begin() + (out.empty() ? 0 : 1), out.end());
    return out;
}

RunSummary playHeadless(World& world, const TapList& list, const HeadlessRunOptions& options) {
    RunSummary s;
    auto wallStart = std::chrono::steady_clock::now();
    auto lineRef = world.findFirst<MainLine>();
    if (!lineRef) throw std::runtime_error("the scene has no MainLine");
    if (options.trace) lineRef->recordEvents(true);
    const std::vector<double> taps = playedTaps(list, options);
    // A watching player: each tap's own error, drawn as playedTaps draws them.
    const bool watching = options.corners && options.jitter > 0 && options.corners->size() == list.times.size();
    std::vector<double> errors(list.times.size(), 0.0);
    if (watching) {
        std::mt19937_64 rng(options.seed);
        std::normal_distribution<double> error(0, options.jitter);
        for (size_t i = 1; i < errors.size(); ++i) errors[i] = options.tapOffset + error(rng);
    }
    const bool wander = options.maxFrameTime > 0 && options.maxFrameTime >= options.minFrameTime;
    std::mt19937_64 frameRng(options.seed ^ 0x5deece66dULL);
    std::uniform_real_distribution<double> frameTime(options.minFrameTime, options.maxFrameTime);
    const double fixedDt = 1.0 / options.fps;
    size_t next = 0;
    double lastMusic = musicTimeOf(world);
    // Picking a run up part way (after a revival): the taps before the music's time are
    // behind us, and a line waiting to resume gets its start tap at once.
    if (lastMusic > 0)
        while (next < taps.size() && taps[next] <= lastMusic) ++next;
    bool resumeTap = lastMusic > 0 && !lineRef->start;
    bool begun = lineRef->start || resumeTap;  // the run has started once
    const double startTime = world.time();
    for (; world.time() - startTime < options.maxSeconds - 1e-9; ++s.frames) {
        MainLine& line = *lineRef;
        const float dt = static_cast<float>(wander ? frameTime(frameRng) : fixedDt);
        double music = musicTimeOf(world);
        // A revival sets the music back: the taps from there on count again.
        if (music + 1e-6 < lastMusic)
            for (next = 0; next < taps.size() && taps[next] <= music;) ++next;
        lastMusic = music;
        int fed = 0;
        if (line.start) begun = true;
        // Before the run, the list may hold more than the start tap: a base that carries
        // the line down at the level's start takes the first tap and switches the runner
        // off until it lets go; the next tap goes in once the runner is on again.
        const bool beforeRun = !begun && next < taps.size() && (next == 0 || line.enabled());
        if (resumeTap || beforeRun) {
            // The tap that starts (or resumes) the run starts the music: it goes in at once.
            world.input().tapPointerAt(music);
            if (!resumeTap) ++next;
            resumeTap = false;
            fed = 1;
        } else if (line.start && watching) {
            // The tap aimed at the next corner: when the line, running on as it heads now,
            // comes level with it, plus the tap's error.
            if (next < taps.size()) {
                SceneObject o = line.object();
                const Vec3 to = (*options.corners)[next] - o.position();
                const Vec3 f = o.forward();
                const double speed = line.Speed * 5.0;
                const double along = to.x * f.x + to.z * f.z, across = std::fabs(to.x * f.z - to.z * f.x);
                const double at = music + (speed > 0 ? along / speed : 0) + errors[next];
                // Only a corner the line runs toward: one that a zone's turn still has to
                // bring ahead of it lies off to the side.
                const bool ahead = across <= kOnCourse;
                // One a frame: the next corner is measured from where this turn leaves the line.
                if (ahead && at <= music + dt) {
                    world.input().tapPointerAt(std::max(at, music));
                    ++next;
                    ++fed;
                }
            }
        } else if (line.start) {
            // Every tap whose time falls within this frame's stretch of music goes in with
            // it, carrying its own time. A player taps to the music heard: with a music
            // delay the clock (the line's) leads or lags the music by the delay.
            const double lead = world.service<MusicClock>().lead();
            while (next < taps.size() && taps[next] + lead <= music + dt) {
                world.input().tapPointerAt(taps[next++] + lead);
                ++fed;
            }
        }
        const int diamonds = line.PickDiamondCount, crowns = line.PC;
        world.step(dt);
        if (options.trace) traceFrame(*options.trace, world, line, fed, diamonds, crowns);
        if (options.afterFrame) options.afterFrame();

        if (line.Win) {
            s.end = RunSummary::End::Won;
            ++s.frames;
            break;
        }
        if (line.Over && line.Is_Stop) {
            bool panel = line.ContinueTab && line.ContinueTab.activeSelf();
            if (panel && s.continuesUsed < options.continues) {
                if (auto cont = world.findFirst<Continue>()) {
                    cont->Click();
                    ++s.continuesUsed;
                    resumeTap = true;
                    continue;
                }
            }
            s.end = RunSummary::End::Dead;
            if (const auto& d = line.lastDeath()) {
                s.death = RunDeath{d->musicTime, d->cause, d->position.x, d->position.y, d->position.z};
            }
            ++s.frames;
            break;
        }
    }
    MainLine& line = *lineRef;
    s.percentage = line.NowPercentage;
    s.diamonds = line.PickDiamondCount;
    s.crowns = line.PickCrown;
    // A death ends the run at its own instant, not at the frame that saw it.
    s.musicTime = s.death ? s.death->musicTime : musicTimeOf(world);
    s.simulatedSeconds = world.time();
    for (auto& [k, n] : world.failureCounts()) s.hookFailures += n;
    s.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return s;
}

std::string RunSummary::text() const {
    char buf[512];
    const char* how = end == End::Won ? "won" : end == End::Dead ? "dead" : "time up";
    std::snprintf(buf, sizeof buf,
                  "%s at %d%% (music %.3f s): %d diamond%s, %d crown%s; %llu frames, %.3f s simulated, %.3f s wall%s",
                  how, percentage, musicTime, diamonds, diamonds == 1 ? "" : "s", crowns, crowns == 1 ? "" : "s",
                  static_cast<unsigned long long>(frames), simulatedSeconds, wallSeconds,
                  continuesUsed ? (", " + std::to_string(continuesUsed) + " continue(s)").c_str() : "");
    std::string out = buf;
    if (death) {
        std::snprintf(buf, sizeof buf, "; died (%s) at music %.3f s at (%.2f, %.2f, %.2f)", death->cause.c_str(),
                      death->musicTime, death->x, death->y, death->z);
        out += buf;
    }
    return out;
}

std::string RunSummary::json() const {
    nlohmann::ordered_json j;
    j["won"] = won();
    j["dead"] = end == End::Dead;
    j["percentage"] = percentage;
    j["diamonds"] = diamonds;
    j["crowns"] = crowns;
    j["music_time"] = musicTime;
    j["frames"] = frames;
    j["simulated_seconds"] = simulatedSeconds;
    j["wall_seconds"] = wallSeconds;
    j["continues"] = continuesUsed;
    j["hook_failures"] = hookFailures;
    if (death) {
        j["death"] = {{"music_time", death->musicTime},
                      {"cause", death->cause},
                      {"position", {death->x, death->y, death->z}}};
    } else {
        j["death"] = nullptr;
    }
    return j.dump();
}

}  // namespace tap::game
