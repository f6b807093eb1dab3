#pragma once
// Hot reload: while a level maker plays, the active scene is read again when its file,
// or a file it places as an instance, changes on the disk, and at once on F5. The
// window, the world and everything program-wide stay; the level starts over.
//
//   auto& watch = world.service<SceneWatch>();
//   watch.setWatching(true);     // from now on, changes reload the active scene
//   watch.reloads();             // how many reloads were done
//   watch.lastProblems();        // why the last one failed (empty once one succeeds)
//
// Files are looked at (modification time and size) at most every kPollSeconds of wall
// time. A save may be caught half-written: a reload that fails keeps the running scene,
// reports its problems once, and is tried again at the next change. A file that is gone
// for a moment (editors save by writing a new file and renaming it over the old one) is
// read again when it is back; only one that stays gone is reported. The reload goes
// through the SceneList, with the scene's number when the project lists it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/io/Problem.h"
#include "engine/io/SceneFile.h"
#include "engine/world/Service.h"

namespace tap {

class SceneWatch : public WorldService {
public:
    /// After the scene loader: a background load it just took up is a new scene to
    /// watch, not one to reload (FRAME.md).
    static constexpr PhasePlace kPhases[] = {{Phase::EndOfFrame, 300}};
    /// Seconds of wall time between two looks at the files.
    static constexpr double kPollSeconds = 0.25;
    /// A watched file missing this long (seconds of wall time) is reported, once.
    static constexpr double kGoneSeconds = 2.0;
    /// Reloads at once, changed or not.
    static constexpr Key kReloadKey = Key::F5;

    /// Seconds of wall time (any origin); tests give their own.
    using WallClock = std::function<double()>;

    explicit SceneWatch(World& world);

    /// Off by default. Turning it on takes the files of the active scene as they are
    /// now: only what changes after that reloads.
    void setWatching(bool on);
    bool watching() const { return watching_; }
    void setClock(WallClock clock);
    /// The wall clock's time now (for "reloaded 3 s ago").
    double now() const { return clock_(); }

    /// Reads the active scene's file again at the end of the next frame, as F5 does
    /// (also while not watching). false when the active scene was not read from a file.
    bool reloadNow();

    // --- what the editor panel shows
    /// Reloads that replaced the scene.
    int reloads() const { return reloads_; }
    /// The wall clock's time of the last one.
    std::optional<double> lastReloadTime() const { return lastReloadTime_; }
    /// The problems of the last reload when it failed; empty once a reload succeeded.
    const Problems& lastProblems() const { return lastProblems_; }
    /// The files watched: the active scene's own, then the files it places as instances
    /// (after a failed reload also those the failed read looked for).
    SceneFiles files() const;

    void endOfFramePhase() override;
    void sceneLoaded(Scene& scene) override;

private:
    struct Stamp {
        bool present = false;
        std::filesystem::file_time_type time{};
        uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Watched {
        std::filesystem::path file;
        Stamp stamp;
        std::optional<double> goneSince;  // when it went missing, if it did
        bool goneReported = false;
    };
    static Stamp stampOf(const std::filesystem::path& file);
    /// The watched files become `files`; those watched already keep their stamps.
    void watch(const SceneFiles& files);
    /// Looks at every file; the first that changed (or came back), or nothing.
    std::optional<std::filesystem::path> poll(double t);
    bool request(std::optional<std::filesystem::path> changed);
    void loaded(const SceneLoadResult& result, const std::filesystem::path& file,
                const std::optional<std::filesystem::path>& changed);

    World& world_;
    WallClock clock_;
    bool watching_ = false;
    std::vector<Watched> watched_;
    std::optional<double> polledAt_;
    std::optional<uint64_t> pendingSince_;  // the frame a reload was asked in, until it is done
    int reloads_ = 0;
    std::optional<double> lastReloadTime_;
    Problems lastProblems_;
};

}  // namespace tap
