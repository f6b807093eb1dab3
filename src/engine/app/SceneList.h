#pragma once
// Scene loading by number or by name, at once or in the background.
//
//   auto& loader = world.service<SceneList>();
//   loader.setProject(project);
//   loader.load(2);              // replaces the scene at the end of this frame
//   loader.loadInBackground(2);  // read and built on another thread, swapped in at a
//                                // frame boundary once ready
//   loader.reload();             // the active scene again
//
// Program-wide state (statics, world services such as prefs and quality) survives a
// load; everything of the old scene goes. A scene file with problems is not loaded:
// its problems go to the log and the current scene stays.

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/world/Service.h"

namespace tap {

class SceneList : public WorldService {
public:
    /// A finished background load is taken up after the frame's audio (FRAME.md).
    static constexpr PhasePlace kPhases[] = {{Phase::EndOfFrame, 200}};
    explicit SceneList(World& world);
    ~SceneList() override;

    /// The scene list; the project's quality level names go to the Quality service.
    void setProject(Project project);
    const Project* project() const { return project_ ? &*project_ : nullptr; }

    /// Scene `number` of the project replaces the active scene at the end of this
    /// frame. false (with a log line) when there is no such scene.
    bool load(int number);
    /// The scene with that name (file name without extension) or listed path.
    bool load(std::string_view name);
    /// Called with what a load read, inside the frame's scene switch, before the new
    /// scene (when the read gave one) becomes active.
    using LoadDone = std::function<void(const SceneLoadResult&)>;
    /// Runs on a scene read from a scene added with addScene, before it becomes active.
    using Prepare = std::function<void(Scene&)>;
    /// A scene file from outside the project (a player's level) joins the scene list
    /// under a number after the project's; its asset and instance files resolve inside
    /// `folder`. Loads and reloads of that number call `prepare` on each scene read.
    /// The same file added again keeps its number (and takes the new `prepare`).
    int addScene(const std::filesystem::path& file, const std::filesystem::path& folder, Prepare prepare = {});
    /// Any scene file (tools, `tapline run FILE`, hot reload). `done` hears how it went,
    /// unless another switch asked for in the same frame takes this one's place.
    bool loadFile(const std::filesystem::path& file, int buildIndex = -1, LoadDone done = {});
    /// Reads and builds scene `number` on another thread. A load asked for while one
    /// is under way replaces it once it is done.
    bool loadInBackground(int number);
    bool loadInBackground(std::string_view name);
    /// The active scene again: by its number when it has one, else by its name.
    bool reload();
    /// A background load is under way (not swapped in yet).
    bool loading() const { return background_.valid() || swapPending_; }
    /// The problems of the last load that failed.
    const Problems& lastProblems() const { return lastProblems_; }

    void endOfFramePhase() override;

private:
    std::filesystem::path fileOf(int number) const;
    struct Added {
        std::filesystem::path file, folder;
        Prepare prepare;
    };
    const Added* added(int number) const;
    SceneReadOptions optionsFor(int number) const;
    void report(const Problems& problems);

    World& world_;
    std::optional<Project> project_;
    std::future<SceneReadResult> background_;
    bool swapPending_ = false;
    std::optional<int> queued_;
    std::vector<Added> added_;
    Problems lastProblems_;
    // The last scene file loaded by path, for reload() of a scene outside the project.
    std::filesystem::path lastFile_;
    std::string lastFileScene_;
};

}  // namespace tap
