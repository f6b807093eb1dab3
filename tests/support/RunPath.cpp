/*
 * Records a headless run as position samples and events, then compares two such runs. Positions
 * are compared by looking up the reference at each music time of the other run, so the two need
 * not share a frame rate; events are compared in order, pair by pair. The lookup rebuilds corners
 * and teleports from the recorded events, so samples and events must come from the same run.
 */
#include "support/RunPath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/MusicClock.h"

namespace tap::test {

RunPath playPath(World& world, const game::TapList& taps, const game::HeadlessRunOptions& options) {
    RunPath out;
    auto line = world.findFirst<game::MainLine>();
    if (!line) return out;
    line->recordEvents(true);
    game::HeadlessRunOptions o = options;
    MusicClock& clock = world.service<MusicClock>();
    // Events are drained every frame, even before the start. Samples begin with the first frame
    // that finds the line started and go on to the end, even if start turns false again.
    o.afterFrame = [&] {
        for (game::LineEvent& e : line->takeEvents()) out.events.push_back(std::move(e));
        if (line->start || !out.samples.empty()) out.samples.push_back({clock.now(), line->object().position()});
    };
    out.summary = game::playHeadless(world, taps, o);
    // Picks up events still waiting after the last afterFrame call.
    for (game::LineEvent& e : line->takeEvents()) out.events.push_back(std::move(e));
    return out;
}

Vec3 RunPath::at(double t) const {
    if (samples.empty()) return {};
    // The binary search needs samples in ascending music time. Times outside the recorded range
    // get the first or last position.
    auto later = std::lower_bound(samples.begin(), samples.end(), t, [](const Sample& s, double v) { return s.music < v; });
    if (later == samples.begin()) return samples.front().position;
    if (later == samples.end()) return samples.back().position;
    Sample a = *(later - 1), b = *later;
    // A turn between the two samples is a corner of the path.
    for (const game::LineEvent& e : events)
        if (e.kind == game::LineEvent::Kind::Turn && e.musicTime > a.music && e.musicTime < b.music) {
            // Each turn narrows the interval to the side holding t, so a.music < t <= b.music
            // still holds. With samples at 1.00 and 1.02 and a turn at 1.01, t = 1.015 is taken
            // between the corner and the later sample.
            if (t <= e.musicTime) b = {e.musicTime, e.position};
            else a = {e.musicTime, e.position};
        }
    const double span = b.music - a.music;
    // A zone that moved the line (a teleport) between the two samples breaks the path:
    // the line ran on at its pace up to the zone and from it, each side on its own.
    for (const game::LineEvent& e : events)
        if (e.kind == game::LineEvent::Kind::Zone && e.musicTime > a.music && e.musicTime <= b.music && later - 1 != samples.begin()) {
            const Sample before = *(later - 2);
            const double gap = a.music - before.music;
            if (gap <= 0) break;
            const Vec3 pace = (a.position - before.position) * static_cast<float>(1.0 / gap);
            // A zone that did not move the line falls through to plain interpolation. At pace 10
            // over 0.1 s the line covers 1 unit, and a jump must exceed 2.1.
            if ((b.position - a.position).length() <= pace.length() * span * 2 + 0.1f) break;
            // With pace 10 along x, samples x = 5 at 1.0 and x = 50 at 1.1, and the zone at 1.04,
            // t = 1.02 gives 5.2 and t = 1.08 gives 49.8.
            return t <= e.musicTime ? a.position + pace * static_cast<float>(t - a.music)
                                    : b.position - pace * static_cast<float>(b.music - t);
        }
    const float f = span > 0 ? static_cast<float>((t - a.music) / span) : 0.f;
    return a.position + (b.position - a.position) * f;
}

PathGap pathGap(const RunPath& reference, const RunPath& run) {
    PathGap g;
    if (reference.samples.empty()) return g;
    const double end = reference.samples.back().music;
    for (const RunPath::Sample& s : run.samples) {
        if (s.music > end) break;
        const Vec3 d = reference.at(s.music) - s.position;
        const double h = std::hypot(d.x, d.z), v = std::fabs(d.y);
        // Across means the x-z plane. The strict comparison keeps the earliest time among equal
        // gaps; the vertical maximum is tracked apart and may come from another sample.
        if (h > g.horizontal) {
            g.horizontal = h;
            g.at = s.music;
        }
        g.vertical = std::max(g.vertical, v);
    }
    return g;
}

std::string PathGap::text() const {
    char buf[160];
    std::snprintf(buf, sizeof buf, "widest gap %.4f across (at music %.3f s), %.4f up or down", horizontal, at, vertical);
    return buf;
}

std::string eventsDiffer(const RunPath& reference, const RunPath& run, double tolerance,
                         const std::function<bool(const game::LineEvent&)>& counts) {
    // An empty filter keeps every event. The pointers refer into the two paths, which outlive this
    // call.
    auto pick = [&](const RunPath& p) {
        std::vector<const game::LineEvent*> out;
        for (const game::LineEvent& e : p.events)
            if (!counts || counts(e)) out.push_back(&e);
        return out;
    };
    const auto a = pick(reference), b = pick(run);
    char buf[256];
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const game::LineEvent &x = *a[i], &y = *b[i];
        // Positions are not compared, and a time difference of exactly the tolerance still agrees.
        // The message names the run's event first, then the reference's.
        if (x.kind != y.kind || x.zone != y.zone || std::fabs(x.musicTime - y.musicTime) > tolerance) {
            std::snprintf(buf, sizeof buf, "event %zu: %s %s at %.4f s, against %s %s at %.4f s", i,
                          game::lineEventName(y.kind), y.zone.c_str(), y.musicTime, game::lineEventName(x.kind),
                          x.zone.c_str(), x.musicTime);
            return buf;
        }
    }
    // Reached once the shared places all agree, so this reports extra or lacking events at the
    // end; one lacking earlier usually shows up above as a mismatch at its place.
    if (a.size() != b.size()) {
        std::snprintf(buf, sizeof buf, "%zu events, against %zu", b.size(), a.size());
        return buf;
    }
    return {};
}

}  // namespace tap::test
