// Saving from the editor panel: the scene written back, and the run's changes kept in
// the scene file.
#include "engine/editor/EditorPanel.h"
#include "engine/editor/EditorPanelParts.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/app/SceneWatch.h"
#include "engine/assets/AssetKinds.h"
#include "engine/app/Window.h"
#include "engine/base/JsonText.h"
#include "engine/audio/Audio.h"
#include "engine/io/SceneFile.h"
#include "engine/io/SceneIds.h"
#include "engine/io/SceneInstances.h"
#include "engine/log/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/reflect/ComponentType.h"
#include "engine/scene/Behaviour.h"
#include "engine/world/World.h"

namespace tap {

using namespace editor_panel_parts;

// Either outcome is put in status_ and the log; on failure the reason is the error text from
// saveScene.
bool EditorPanel::save(const std::filesystem::path& file) {
    std::string error;
    if (!saveScene(world_.scene(), file, &error)) {
        status_ = "not saved: " + error;
        log().warning("editor panel: " + status_);
        return false;
    }
    status_ = "saved " + std::to_string(world_.scene().objectCount()) + " objects to " + file.string();
    log().info("editor panel: " + status_);
    return true;
}

// Appends objects made during the run to the scene file. The filter is a case-sensitive part of a
// name, and an empty one matches every name. Returns the number of objects added, or -1 with the
// reason in status_. Ids are given out first, the live scene is turned into JSON, the entries with
// those ids are picked out, and the combined text is test-read before it replaces the file.
int EditorPanel::keepInSceneFile(const std::string& filter) {
    followScene();
    using ojson = nlohmann::ordered_json;
    auto fail = [&](std::string why) {
        status_ = "nothing kept: " + why;
        log().warning("editor panel: " + status_);
        return -1;
    };
    const std::filesystem::path file = sceneFile_;
    if (file.empty()) return fail("the scene did not come from a file");
    // An ordered document keeps the file's keys in their own order when it is written back.
    ojson doc;
    {
        // The same bound as every text file the game reads.
        std::string text, error;
        if (!readTextFile(file, text, error)) return fail(error);
        // The last argument turns exceptions off, so malformed JSON comes back as a discarded
        // value.
        doc = ojson::parse(text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) return fail(file.string() + " is not a scene file");
    }
    ojson& objects = doc["objects"];
    if (!objects.is_array()) objects = ojson::array();
    std::set<std::string> fileIds, fileAssets;
    for (const ojson& e : objects)
        if (e.is_object() && e.contains("id") && e["id"].is_string()) fileIds.insert(e["id"].get<std::string>());
    if (doc.contains("assets") && doc["assets"].is_array())
        for (const ojson& a : doc["assets"])
            if (a.is_object() && a.contains("id") && a["id"].is_string()) fileAssets.insert(a["id"].get<std::string>());

    // The objects the run made (neither read from the file nor brought in by an
    // instance) that the filter shows, with everything under them. They get ids in the
    // scene's id table, so the writer names them, and a second keep knows them as the
    // file's own.
    Scene& scene = world_.scene();
    SceneIds& ids = scene.data<SceneIds>();
    const SceneInstances* inst = scene.findData<SceneInstances>();
    auto isNew = [&](SceneObject o) {
        const uint64_t k = SceneIds::key(o.handle());
        return !ids.objects.count(k) && !(inst && inst->objects.count(k));
    };
    std::set<uint64_t> keptKeys;
    std::vector<uint64_t> given;
    // The ids in the file and in the running scene can differ, so a new id has to avoid both sets.
    std::set<std::string> taken = fileIds;
    for (const auto& [k, id] : ids.objects) taken.insert(id);
    for (SceneObject o : scene.objects(false)) {
        if (!isNew(o)) continue;
        SceneObject parent = o.parent();
        // A child of a kept object is kept whatever its name, which relies on the scene listing
        // parents before their children. Otherwise the object must be the top of a new branch and
        // match the filter: a new child under a new parent that was passed over is skipped even if
        // its own name matches.
        const bool under = parent && keptKeys.count(SceneIds::key(parent.handle()));
        const bool root = !parent || !isNew(parent);
        if (!under && !(root && (filter.empty() || o.name().find(filter) != std::string::npos))) continue;
        std::string slug;
        for (char ch : o.name())
            if (std::isalnum(static_cast<unsigned char>(ch))) slug += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (slug.empty()) slug = "object";
        std::string id;
        // An object named "Red Box 2" gets "kept-redbox2-1", or "kept-redbox2-2" if that is taken.
        // A name with no letters or digits uses "object" as its middle part.
        for (int n = 1; taken.count(id = "kept-" + slug + "-" + std::to_string(n)); ++n) {}
        taken.insert(id);
        const uint64_t k = SceneIds::key(o.handle());
        ids.objects[k] = id;
        given.push_back(k);
        keptKeys.insert(k);
    }
    // Each failure from here on has to call this before returning. Otherwise the objects would
    // count as the file's own although they were never written, and the next keep would skip them.
    auto forget = [&] {
        for (uint64_t k : given) ids.objects.erase(k);
    };
    std::set<std::string> kept;
    for (uint64_t k : given) kept.insert(ids.objects[k]);
    const ojson live = writeScene(scene);
    // These pointers lead into live, so it must stay unchanged and in scope until the entries have
    // been copied into the document.
    std::vector<const ojson*> keep;
    if (auto all = live.find("objects"); all != live.end())
        for (const ojson& e : *all)
            if (kept.count(e.value("id", ""))) keep.push_back(&e);
    if (keep.empty()) {
        forget();
        return fail("the run made no object" + (filter.empty() ? std::string() : " named *" + filter + "*"));
    }
    for (const ojson* e : keep) objects.push_back(*e);
    // Assets the kept objects name and the file does not list come with them.
    if (live.contains("assets"))
        for (const ojson& a : live["assets"])
            if (a.is_object() && !fileAssets.count(a.value("id", ""))) doc["assets"].push_back(a);

    // The file must still read as a scene before it is replaced.
    const std::string text = doc.dump(2) + "\n";
    {
        // The trial read fills a separate headless world that is not playing, so the running scene
        // is not touched by it.
        WorldOptions wo;
        wo.headless = true;
        wo.playing = false;
        World scratch(wo);
        SceneReadOptions ro;
        ro.file = file;
        ro.fileLabel = file.string();
        ro.sceneName = file.stem().string();
        if (auto* src = world_.scene().findData<SceneSource>()) ro.projectFolder = src->projectFolder;
        SceneReadResult r = prepareScene(scratch, text, ro);
        if (!r.ok()) {
            forget();
            return fail("the scene file would not read back:\n" + problemsText(r.problems));
        }
    }
    std::string error;
    if (!writeTextFileAtomic(file, text, error)) {
        forget();
        return fail(error);
    }
    status_ = "kept " + std::to_string(keep.size()) + " objects in " + file.string();
    log().info("editor panel: " + status_);
    return static_cast<int>(keep.size());
}

}  // namespace tap
