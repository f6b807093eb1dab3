/*
 * Replays a list of taps against a level without a window and reports how the run ended. TapList
 * turns text into ascending times, playHeadless feeds them to the world's input while it steps
 * frames of fixed length, and RunSummary gives the result as a line of text or as JSON. Taps are
 * timed by the music's precise time, or by world time when the line has no player. After a death
 * the run may go on through Continue, and the place in the tap list is then worked out again from
 * the music.
 */
#include "game/tools/HeadlessRun.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioPlayer.h"
#include "engine/world/World.h"
#include "game/line/Crown.h"
#include "game/line/MainLine.h"

namespace tap::game {

std::optional<TapList> TapList::parse(std::string_view text, std::string_view label, std::string* error) {
    TapList list;
    int lineNo = 0;
    size_t pos = 0;
    // pos may equal the size, so an empty text gives an empty list and not an error, and a final
    // newline only adds one blank line.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // The comment is cut before the trimming, so "1.5 # jump" ends up as "1.5".
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        if (line.empty()) {
            if (end == text.size()) break;
            continue;
        }
        double t = 0;
        auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), t);
        // from_chars stops at the first character it cannot use, so the ptr test is what rejects
        // "1.5s". It also accepts "inf" and "nan", which isfinite turns away.
        if (ec != std::errc() || ptr != line.data() + line.size() || !std::isfinite(t) || t < 0) {
            if (error)
                *error = std::string(label) + ":" + std::to_string(lineNo) + ": '" + std::string(line) +
                         "' is not a time in seconds";
            return std::nullopt;
        }
        // Equal times are allowed. playHeadless relies on the ascending order, since it walks the
        // list with a single index.
        if (!list.times.empty() && t < list.times.back()) {
            if (error)
                *error = std::string(label) + ":" + std::to_string(lineNo) + ": " + std::string(line) +
                         " comes before the tap above it";
            return std::nullopt;
        }
        list.times.push_back(t);
        if (end == text.size()) break;
    }
    return list;
}

std::optional<TapList> TapList::read(const std::filesystem::path& file, std::string* error) {
    // Binary mode may leave a carriage return at the end of a line; parse trims it as white space.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), file.string(), error);
}

namespace {
double musicTimeOf(MainLine& line) {
    if (auto* p = line.start_audio.get()) return p->preciseTime();
    return line.world().time();
}
}  // namespace

RunSummary playHeadless(World& world, const TapList& taps, const HeadlessRunOptions& options) {
    RunSummary s;
    auto wallStart = std::chrono::steady_clock::now();
    auto lineRef = world.findFirst<MainLine>();
    if (!lineRef) throw std::runtime_error("the scene has no MainLine");
    const float dt = static_cast<float>(1.0 / options.fps);
    // The cast drops any fraction of a frame; the defaults give 600 * 60 = 36000 frames.
    const uint64_t maxFrames = static_cast<uint64_t>(options.maxSeconds * options.fps);
    size_t next = 0;
    double lastMusic = musicTimeOf(*lineRef);
    // Picking a run up part way (after a revival): the taps before the music's time are
    // behind us, and a line waiting to resume gets its start tap at once.
    if (lastMusic > 0)
        while (next < taps.times.size() && taps.times[next] + options.tapOffset <= lastMusic) ++next;
    bool resumeTap = lastMusic > 0 && !lineRef->start;
    for (; s.frames < maxFrames; ++s.frames) {
        MainLine& line = *lineRef;
        double music = musicTimeOf(line);
        // A revival sets the music back: the taps from there on count again.
        if (music + 1e-6 < lastMusic)
            for (next = 0; next < taps.times.size() && taps.times[next] + options.tapOffset <= music;) ++next;
        lastMusic = music;
        // The first tap starts the run before any music plays; the others fall on music time.
        bool due = false;
        if (resumeTap) {
            // This tap does not come from the list, so next stays where it is.
            due = true;
            resumeTap = false;
        } else if (next < taps.times.size()) {
            // At 60 fps half a frame is about 0.0083 s, so a tap at 2.000 goes in on the first
            // frame whose music time is at least about 1.9917. At most one tap goes in per frame,
            // so two equal times land on successive frames.
            double at = taps.times[next] + options.tapOffset;
            bool running = line.start;
            // A tap goes in with the frame whose music time is nearest to it.
            due = running ? music + dt / 2 >= at : next == 0 || at <= music + dt / 2;
            if (due) ++next;
        }
        // Has to come before the step, so that the line sees the tap in this very frame.
        if (due) world.input().tapPointer();
        world.step(dt);

        if (line.Win) {
            s.end = RunSummary::End::Won;
            // The break skips the loop's own increment, so the last frame is counted by hand.
            ++s.frames;
            break;
        }
        // Over alone is not enough: the world keeps stepping until the line has stopped as well.
        if (line.Over && line.Is_Stop) {
            bool panel = line.ContinueTab && line.ContinueTab.activeSelf();
            if (panel && s.continuesUsed < options.continues) {
                // Without a Continue object the death ends the run even though the panel is up.
                if (auto cont = world.findFirst<Continue>()) {
                    cont->Click();
                    ++s.continuesUsed;
                    // The line waits for a tap after the revival, and the next frame gives it one.
                    // The continue below still counts this frame.
                    resumeTap = true;
                    continue;
                }
            }
            s.end = RunSummary::End::Dead;
            ++s.frames;
            break;
        }
    }
    MainLine& line = *lineRef;
    s.percentage = line.NowPercentage;
    s.diamonds = line.PickDiamondCount;
    s.crowns = line.PickCrown;
    s.musicTime = musicTimeOf(line);
    s.simulatedSeconds = world.time();
    for (auto& [k, n] : world.failureCounts()) s.hookFailures += n;
    s.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return s;
}

std::string RunSummary::text() const {
    char buf[512];
    const char* how = end == End::Won ? "won" : end == End::Dead ? "dead" : "time up";
    // The string behind the last argument is a temporary that lives until the call ends, so its
    // c_str() is valid here. Text beyond the buffer would be cut off.
    std::snprintf(buf, sizeof buf,
                  "%s at %d%% (music %.3f s): %d diamond%s, %d crown%s; %llu frames, %.3f s simulated, %.3f s wall%s",
                  how, percentage, musicTime, diamonds, diamonds == 1 ? "" : "s", crowns, crowns == 1 ? "" : "s",
                  static_cast<unsigned long long>(frames), simulatedSeconds, wallSeconds,
                  continuesUsed ? (", " + std::to_string(continuesUsed) + " continue(s)").c_str() : "");
    return buf;
}

std::string RunSummary::json() const {
    // The ordered type keeps the keys in the order they are added here; the plain json type would
    // sort them by name.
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
    return j.dump();
}

}  // namespace tap::game
