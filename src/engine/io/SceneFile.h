#pragma once
// Scene files: reading a scene from JSON, checking it, and writing a scene back.
// The format is described in docs/scene-format.md. In short:
//
//   {"objects":   [{"id": "line", "name": "Line", "tag": "line", "position": [0, 1, 0],
//                   "rotation": [0, 90, 0], "parent": "track",
//                   "components": [{"type": "MainLine", "Speed": 12, "tail": "tail"}]}],
//    "templates": [...objects kept out of the live scene, cloned at run time...],
//    "assets":    [{"id": "floor", "type": "Material", "color": [1, 1, 1, 1]}],
//    "settings":  {"fog": {"enabled": true, "density": 0.02}}}
//
// An object may place another scene file as an instance, with overrides of what is in
// it: {"id": "base", "instance": "levels/first/base.json", "overrides": [{"object": "line",
// "position": [0, 0.5, 0], "components": [{"type": "MainLine", "Speed": 2}]}]}. Ids inside
// an instance are named from outside by the instance's id and theirs: "base/camera".
//
// Reading checks everything and reports every problem it finds (file, JSON pointer,
// what was expected). A scene with any problem is not built at all.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/io/Problem.h"
#include "engine/scene/Scene.h"

namespace tap {

class World;

/// What reads of the same scene files may share, for work that reads a level many times
/// over (a level check reads it once a run, each run in a world of its own): every scene
/// file is read and parsed once, and what an asset kind decoded from a file is kept for
/// the next read. The files are taken to stay as they were while it lives. Safe to use
/// from several threads at once.
class SceneReadCache {
public:
    /// The parsed document of `file` (its first use reads and parses it); null with
    /// `error` set when it cannot be read or is not JSON. A failure is not kept.
    std::shared_ptr<const nlohmann::json> document(const std::filesystem::path& file, std::string& error);
    /// What the asset kind `kind` kept from `file`, or null.
    std::shared_ptr<const void> kept(std::string_view kind, const std::filesystem::path& file) const;
    void keep(std::string_view kind, const std::filesystem::path& file, std::shared_ptr<const void> value);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const nlohmann::json>> documents_;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const void>, std::less<>> kept_;
};

struct SceneReadOptions {
    /// Asset files resolve inside this folder; empty: the folder of the scene file
    /// (for text: the world's project folder, else the working folder).
    std::filesystem::path projectFolder;
    /// The name problems give for the file (reading a file: its path).
    std::string fileLabel = "scene";
    /// The scene's name (reading a file: its file name without extension).
    std::string sceneName;
    /// Its number in the project's scene list, or -1.
    int buildIndex = -1;
    /// The file the text came from, if any (reading a file: that file), so that an
    /// instance that places it again is refused.
    std::filesystem::path file;
    /// A scene with everything its instances bring in holds at most this many objects.
    size_t maxObjects = 250000;
    /// Shared with other reads of the same files (null: the files are read afresh).
    std::shared_ptr<SceneReadCache> cache;
    /// Every asset file is checked in full (validating), even where the world would
    /// leave part of it unread (a headless world decodes no picture and no sound).
    bool checkAll = false;
};

/// A scene that was read and checked but is not live yet: its objects exist, its
/// components are made and filled, and finish() attaches them (engine services see
/// them from then on). Everything before finish() may run on another thread;
/// finish() must run on the world's thread.
class PreparedScene {
public:
    ~PreparedScene();
    std::unique_ptr<Scene> finish();

private:
    friend struct SceneReader;
    PreparedScene() = default;
    struct Pending {
        SceneObject object;
        std::unique_ptr<Component> component;
    };
    std::unique_ptr<Scene> scene_;
    std::vector<Pending> pending_;
};

/// The scene files a read opened or looked for: the scene's own (when it was read from a
/// file), then each instance's file once, in the order they were placed. A read that
/// failed lists them too, a missing or broken one included, so that whoever waits for
/// the scene to be fixed knows which files to wait on.
using SceneFiles = std::vector<std::filesystem::path>;

struct SceneReadResult {
    std::unique_ptr<PreparedScene> prepared;  // null when there were problems
    Problems problems;
    SceneFiles files;
    bool ok() const { return prepared != nullptr; }
};

struct SceneLoadResult {
    std::unique_ptr<Scene> scene;  // null when there were problems
    Problems problems;
    SceneFiles files;
    bool ok() const { return scene != nullptr; }
};

/// Reads and checks a scene (the part that may run off the world's thread).
SceneReadResult prepareScene(World& world, std::string_view json, const SceneReadOptions& options);
SceneReadResult prepareSceneFile(World& world, const std::filesystem::path& file, SceneReadOptions options = {});

/// Reads, checks and builds a scene, ready for World::setScene.
SceneLoadResult loadScene(World& world, std::string_view json, const SceneReadOptions& options = {});
SceneLoadResult loadSceneFile(World& world, const std::filesystem::path& file, SceneReadOptions options = {});

/// The scene as a JSON document of the same format: objects and templates in scene
/// order, fields that differ from their construction defaults, and every asset that
/// a field or another asset names. Reading it back gives the same scene.
nlohmann::ordered_json writeScene(const Scene& scene);
std::string writeSceneText(const Scene& scene);
/// Writes the scene to `file` through a temporary file renamed over it; false with
/// `error` set when it could not be written.
bool saveScene(const Scene& scene, const std::filesystem::path& file, std::string* error = nullptr);

/// Where a scene read from a file came from (kept with the scene): components resolve
/// the files their fields name inside the project folder.
struct SceneSource {
    std::filesystem::path file;           // empty for a scene read from text
    std::filesystem::path projectFolder;  // where the scene's asset files resolve
    SceneFiles files;                     // every scene file it was read from, its instances' too
};

/// The assets a scene's file listed, in file order (kept for writing it back).
struct SceneAssets {
    std::vector<std::shared_ptr<Asset>> list;
    /// An asset by its id, or null.
    std::shared_ptr<Asset> find(std::string_view id) const;
    template <class A>
    std::shared_ptr<A> find(std::string_view id) const { return std::dynamic_pointer_cast<A>(find(id)); }
};

}  // namespace tap
