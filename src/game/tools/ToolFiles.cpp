/*
 * Resolves paths that come from scene fields against a component's project folder, and reads or
 * writes the files there. Both reading and writing go through toolPath first, which logs a refused
 * path, and they stop there when it gives nothing back.
 */
#include "game/tools/ToolFiles.h"

#include <cstdio>

#include "engine/base/Files.h"
#include "engine/base/MessageText.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/log/Log.h"
#include "engine/scene/Component.h"
#include "engine/world/World.h"

namespace tap::game {

namespace fs = std::filesystem;

fs::path projectFolderOf(const Component& c) {
    World& w = c.world();
    if (const SceneSource* s = w.scene().findData<SceneSource>(); s && !s->projectFolder.empty())
        return s->projectFolder;
    if (!w.options().projectFolder.empty()) return w.options().projectFolder;
    std::error_code ec;
    // The error-code form keeps a lost working folder from throwing; "." stands in then.
    fs::path here = fs::current_path(ec);
    return ec ? fs::path(".") : here;
}

std::optional<fs::path> toolPath(const Component& c, std::string_view field, std::string_view path) {
    const fs::path folder = projectFolderOf(c);
    auto full = resolveInside(folder, path);
    if (!full) {
        std::string why = path.empty() ? "is empty" : "is absolute or leaves the project folder (" + folder.string() + ")";
        log().error(c.describe() + ": " + std::string(field) + " " + quoteText(path, 200) + " " + why + ": refused");
    }
    return full;
}

bool readToolFile(const Component& c, std::string_view field, std::string_view path, std::string& text) {
    auto file = toolPath(c, field, path);
    if (!file) return false;
    auto read = readFile(*file, file_caps::kToolFile, projectFolderOf(c));
    if (!read) {
        log().error(c.describe() + ": " + quoteText(file->string(), 200) + ": " + read.error());
        return false;
    }
    // Assigned only after a complete read, so `text` keeps its old value when this returns false.
    text = std::move(*read);
    return true;
}

bool writeToolFile(const Component& c, std::string_view field, std::string_view path, std::string_view text) {
    auto file = toolPath(c, field, path);
    if (!file) return false;
    std::error_code ec;
    // A failure here is not reported on its own; the write below is what reports it.
    if (file->has_parent_path()) fs::create_directories(file->parent_path(), ec);
    if (auto written = writeFile(*file, text); !written) {
        log().error(c.describe() + ": " + written.error());
        return false;
    }
    return true;
}

std::string timeText(float seconds) {
    char buf[32];
    // Seven digits hide the float's tail: 0.1f, about 0.100000001 as a double, gives "0.1".
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(seconds));
    return buf;
}

}  // namespace tap::game
