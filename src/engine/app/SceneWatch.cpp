#include "engine/app/SceneWatch.h"

#include <algorithm>
#include <chrono>

#include "engine/app/SceneList.h"
#include "engine/log/Log.h"
#include "engine/world/World.h"

namespace tap {

namespace fs = std::filesystem;

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// A file as a level maker knows it: from the working folder when it lies inside it.
std::string shown(const fs::path& file) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (!ec && file.is_absolute()) {
        fs::path rel = file.lexically_proximate(cwd);
        if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
    }
    return file.generic_string();
}

}  // namespace

SceneWatch::SceneWatch(World& world) : world_(world), clock_(steadySeconds) {}

void SceneWatch::setClock(WallClock clock) { clock_ = clock ? std::move(clock) : WallClock(steadySeconds); }

void SceneWatch::setWatching(bool on) {
    if (on == watching_) return;
    watching_ = on;
    watched_.clear();
    polledAt_.reset();
    if (!on) return;
    polledAt_ = clock_();
    if (const SceneSource* s = world_.scene().findData<SceneSource>(); s && !s->file.empty()) watch(s->files);
}

SceneFiles SceneWatch::files() const {
    SceneFiles out;
    for (const Watched& w : watched_) out.push_back(w.file);
    return out;
}

SceneWatch::Stamp SceneWatch::stampOf(const fs::path& file) {
    Stamp s;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return s;
    auto time = fs::last_write_time(file, ec);
    if (ec) return s;
    auto size = fs::file_size(file, ec);
    if (ec) return s;
    return {true, time, size};
}

void SceneWatch::watch(const SceneFiles& files) {
    std::vector<Watched> next;
    next.reserve(files.size());
    for (const fs::path& f : files) {
        if (std::any_of(next.begin(), next.end(), [&](const Watched& w) { return w.file == f; })) continue;
        auto old = std::find_if(watched_.begin(), watched_.end(), [&](const Watched& w) { return w.file == f; });
        // A file watched already keeps the stamp taken before the read: a save that
        // came after that look is still a change.
        if (old != watched_.end()) next.push_back(*old);
        else next.push_back({f, stampOf(f), {}, false});
    }
    watched_ = std::move(next);
}

std::optional<fs::path> SceneWatch::poll(double t) {
    std::optional<fs::path> changed;
    for (Watched& w : watched_) {
        Stamp s = stampOf(w.file);
        if (!s.present) {
            // Gone: an editor's rename may be under way. It is read when it is back.
            if (w.stamp.present) w.goneSince = t;
            else if (w.goneSince && !w.goneReported && t - *w.goneSince >= kGoneSeconds) {
                w.goneReported = true;
                log().warning("hot reload: " + shown(w.file) + " is gone; the running scene stays, and the file is " +
                              "read again when it is back");
            }
            w.stamp = s;
            continue;
        }
        if (s != w.stamp && !changed) changed = w.file;
        w.stamp = s;
        w.goneSince.reset();
        w.goneReported = false;
    }
    return changed;
}

bool SceneWatch::reloadNow() { return request(std::nullopt); }

bool SceneWatch::request(std::optional<fs::path> changed) {
    if (pendingSince_) return true;
    const SceneSource* s = world_.scene().findData<SceneSource>();
    if (!s || s->file.empty()) return false;
    fs::path file = s->file;
    pendingSince_ = world_.frame();
    world_.service<SceneList>().loadFile(file, world_.scene().buildIndex(),
                                           [this, file, changed](const SceneLoadResult& r) { loaded(r, file, changed); });
    return true;
}

void SceneWatch::loaded(const SceneLoadResult& result, const fs::path& file, const std::optional<fs::path>& changed) {
    pendingSince_.reset();
    if (result.ok()) {
        ++reloads_;
        lastReloadTime_ = clock_();
        lastProblems_.clear();
        std::string line = "reloaded " + shown(file);
        if (changed && *changed != file) line += " (" + shown(*changed) + " changed)";
        log().info(line);
        return;  // sceneLoaded takes the new scene's files
    }
    lastProblems_ = result.problems;
    size_t n = result.problems.size();
    log().warning("hot reload: " + shown(file) + " could not be read (" + std::to_string(n) +
                  (n == 1 ? " problem" : " problems") + " above); the running scene stays until the next change");
    // What the failed read looked for is watched too: a new instance file that was
    // missing or broken reloads when it is fixed.
    if (watching_) {
        SceneFiles both = files();
        both.insert(both.end(), result.files.begin(), result.files.end());
        watch(both);
    }
}

void SceneWatch::sceneLoaded(Scene& scene) {
    if (!watching_) return;
    const SceneSource* s = scene.findData<SceneSource>();
    if (s && !s->file.empty()) watch(s->files);
    else watched_.clear();
}

void SceneWatch::endOfFramePhase() {
    // A reload asked for in an earlier frame was carried out by now, or another scene
    // switch took its place (sceneLoaded then brought that scene's files).
    if (pendingSince_ && world_.frame() > *pendingSince_) pendingSince_.reset();
    if (!watching_ || pendingSince_) return;
    // A scene that is on its way (a background load taken up) is the one to watch next.
    if (world_.sceneSwitchPending()) return;
    if (const SceneList* loader = world_.findService<SceneList>(); loader && loader->loading()) return;
    const bool forced = world_.input().keyDown(kReloadKey);
    const double t = clock_();
    if (!forced && polledAt_ && t >= *polledAt_ && t - *polledAt_ < kPollSeconds) return;
    polledAt_ = t;
    std::optional<fs::path> changed = poll(t);
    if (forced || changed) request(changed);
}

}  // namespace tap
