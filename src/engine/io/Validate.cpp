/*
 * Tells a project from a scene by its JSON and gathers the problems of either into one list. A
 * document with a "scenes" key goes through the project reader, then each listed scene that
 * resolves to a regular file is checked; anything else is read as a scene. One cache is passed to
 * every scene read, while each scene gets a scratch world of its own.
 */
#include "engine/io/Validate.h"

#include "engine/base/JsonText.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/world/World.h"

namespace tap {

namespace fs = std::filesystem;

namespace {

Problems validateScene(const fs::path& file, const fs::path& folder, std::shared_ptr<SceneReadCache> cache) {
    WorldOptions options;
    options.headless = true;
    World scratch(options);
    SceneReadOptions o;
    o.projectFolder = folder;
    o.cache = std::move(cache);
    o.checkAll = true;
    SceneReadResult r = prepareSceneFile(scratch, file, o);
    // Returning a member would copy the list without the move.
    return std::move(r.problems);  // the prepared scene is dropped unbuilt
}

}  // namespace

Problems validateFile(const fs::path& file) {
    // The file is read and parsed once: a scene's reader takes the parsed document.
    auto cache = std::make_shared<SceneReadCache>();
    std::string error;
    const std::shared_ptr<const nlohmann::json> parsed = cache->document(file, error);
    if (!parsed) return {{file.string(), "", error}};
    const nlohmann::json& doc = *parsed;
    // A bare name such as "level.json" has an empty parent path, so "." stands in for it.
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (doc.is_object() && doc.contains("scenes")) {
        auto text = readFile(file, file_caps::kScene);
        if (!text) return {{file.string(), "", text.error()}};
        ProjectReadResult p = readProjectText(*text, folder, file.string());
        Problems all = p.problems;
        // When the value is no array, only the project reader's problems are returned.
        if (doc["scenes"].is_array())
            for (auto& s : doc["scenes"]) {
                if (!s.is_string()) continue;
                auto full = resolveInside(folder, s.get<std::string>());
                std::error_code ec;
                if (!full || !fs::is_regular_file(*full, ec)) continue;  // reported above
                Problems sp = validateScene(*full, folder, cache);
                all.insert(all.end(), sp.begin(), sp.end());
            }
        return all;
    }
    return validateScene(file, projectFolderOf(file), cache);
}

}  // namespace tap
