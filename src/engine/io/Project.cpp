/*
 * Reads a project file into a Project and finds its scenes by number, name or path. readProject
 * loads the file and passes its text and folder to readProjectText, which gathers problems as it
 * goes and hands out a Project only when there are none. Scene and font paths from the file go
 * through resolveInside, which follows links before it compares folders. Scenes are stored as
 * listed and joined to the folder on demand, while the font is stored resolved.
 */
#include "engine/io/Project.h"

#include "engine/base/JsonText.h"
#include "engine/base/MessageText.h"

#include <nlohmann/json.hpp>

namespace tap {

namespace fs = std::filesystem;

// The file need not exist: weakly_canonical resolves the part of the path that does and tidies the
// rest as text, so callers test for the file themselves. A ".." that stays inside is accepted, as
// in "scenes/../menu.json".
std::optional<fs::path> resolveInside(const fs::path& folder, std::string_view relative) {
    // A JSON string can hold a NUL through an escape. System calls end a path there, so the path
    // checked and the path opened would differ.
    if (relative.empty() || relative.find('\0') != std::string_view::npos) return std::nullopt;
    fs::path rel(relative);
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return std::nullopt;
    std::error_code ec;
    fs::path base = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) return std::nullopt;
    // weakly_canonical follows links, so a link that points out of the folder is caught too.
    fs::path full = fs::weakly_canonical(base / rel, ec);
    if (ec) return std::nullopt;
    // Whole parts are compared, not characters. With the folder /g/proj, "../proj2/a.json" becomes
    // /g/proj2/a.json; as text it starts with /g/proj, but the part "proj2" differs from "proj"
    // and it is refused.
    auto b = base.begin(), f = full.begin();
    for (; b != base.end(); ++b, ++f)
        if (f == full.end() || *b != *f) return std::nullopt;
    return full;
}

fs::path projectFolderOf(const fs::path& sceneFile) {
    std::error_code ec;
    fs::path own = sceneFile.parent_path().empty() ? fs::path(".") : sceneFile.parent_path();
    // The path is made absolute first, so that the climb can go above the current folder. An error
    // from exists() also ends the loop, and the scene's own folder is returned as it was given.
    for (fs::path p = fs::absolute(own, ec); !ec && !p.empty(); p = p.parent_path()) {
        if (fs::exists(p / "project.json", ec)) return p;
        // The root is its own parent, so without this test the climb would never end.
        if (p == p.parent_path()) break;
    }
    return own;
}

fs::path Project::scenePath(int number) const {
    // The test comes before the cast below, which would turn -1 into a huge index.
    if (number < 0 || number >= sceneCount()) return {};
    return folder / scenes[static_cast<size_t>(number)];
}

std::string Project::sceneName(int number) const {
    if (number < 0 || number >= sceneCount()) return {};
    return fs::path(scenes[static_cast<size_t>(number)]).stem().string();
}

// The first match wins: with "a/one.json" and "b/one.json" listed, "one" gives the first, and the
// second is found only by its path.
int Project::sceneNumber(std::string_view nameOrPath) const {
    for (int i = 0; i < sceneCount(); ++i)
        if (scenes[static_cast<size_t>(i)] == nameOrPath || sceneName(i) == nameOrPath) return i;
    return -1;
}

// `folder` is used to look up the named files on disk, so they must exist even when the project
// comes from a text. `label` only names the source in problems.
ProjectReadResult readProjectText(std::string_view text, const fs::path& folder, const std::string& label) {
    ProjectReadResult r;
    auto problem = [&](std::string path, std::string message) { r.problems.push_back({label, std::move(path), std::move(message)}); };
    nlohmann::json doc;
    std::string error;
    if (!parseJsonText(text, doc, error)) {
        problem("", error);
        return r;
    }
    if (!doc.is_object()) {
        problem("", "expected a project (an object with \"scenes\")");
        return r;
    }
    Project p;
    p.folder = folder;
    for (auto& [key, v] : doc.items())
        if (key != "scenes" && key != "quality" && key != "font")
            problem("/" + key, "unknown key " + quoteText(key) + " of a project (known: scenes, quality, font)");
    auto scenes = doc.find("scenes");
    if (scenes == doc.end() || !scenes->is_array()) {
        problem("/scenes", "expected an array of scene paths relative to the project folder");
    } else {
        for (size_t i = 0; i < scenes->size(); ++i) {
            const auto& s = (*scenes)[i];
            std::string at = "/scenes/" + std::to_string(i);
            if (!s.is_string()) {
                problem(at, "expected a scene path (a string)");
                continue;
            }
            const std::string& rel = s.get_ref<const std::string&>();
            auto full = resolveInside(folder, rel);
            // With an error code, is_regular_file returns false instead of throwing, so a file
            // that can't be examined is reported as missing.
            std::error_code ec;
            if (!full) problem(at, "the path " + quoteText(rel) + " leaves the project folder");
            else if (!fs::is_regular_file(*full, ec)) problem(at, "missing scene file " + quoteText(rel));
            // A bad path is added as well, which does no harm: its problem keeps the whole project
            // from being handed out.
            p.scenes.push_back(rel);
        }
    }
    if (auto q = doc.find("quality"); q != doc.end()) {
        if (!q->is_object()) {
            problem("/quality", "expected an object with \"names\" (six level names) and \"default\"");
        } else {
            for (auto& [key, v] : q->items())
                if (key != "names" && key != "default") problem("/quality/" + key, "unknown key " + quoteText(key) + " (known: names, default)");
            if (auto n = q->find("names"); n != q->end()) {
                // The size must match the fixed array qualityNames, which the loop below fills by
                // index. Without "names" the built-in names stay.
                if (!n->is_array() || n->size() != 6) {
                    problem("/quality/names", "expected six quality level names, lowest first");
                } else {
                    for (size_t i = 0; i < 6; ++i) {
                        if ((*n)[i].is_string()) p.qualityNames[i] = (*n)[i].get<std::string>();
                        else problem("/quality/names/" + std::to_string(i), "expected a string");
                    }
                }
            }
            if (auto d = q->find("default"); d != q->end()) {
                // The value is an index into the six names and is tested on 64 bits before it is
                // read as an int, so a huge number can't wrap into range.
                if (d->is_number_integer() && d->get<int64_t>() >= 0 && d->get<int64_t>() < 6) p.defaultQuality = d->get<int>();
                else problem("/quality/default", "expected a quality level from 0 to 5");
            }
        }
    }
    if (auto f = doc.find("font"); f != doc.end()) {
        // Stays null for any other shape, such as a number or an object without "file", and is
        // then reported below. A "face" is read only beside a "file".
        const nlohmann::json* file = nullptr;
        if (f->is_string()) file = &*f;
        else if (f->is_object() && f->contains("file")) {
            file = &(*f)["file"];
            if (auto face = f->find("face"); face != f->end()) {
                if (face->is_number_integer() && face->get<int64_t>() >= 0 && face->get<int64_t>() < 1000) p.fontFace = face->get<int>();
                else problem("/font/face", "expected a face index (0 for a single font)");
            }
        }
        std::string at = f->is_string() ? "/font" : "/font/file";
        if (!file || !file->is_string()) {
            problem(at, "expected a font file path (a string)");
        } else {
            const std::string& s = file->get_ref<const std::string&>();
            // An absolute path is first made relative to the font folder, so that resolveInside
            // can judge it. "/usr/share/fonts/x/a.ttf" becomes "x/a.ttf" and is accepted if no
            // link leads out; "/etc/a.ttf" becomes "../../../etc/a.ttf" and is refused.
            std::optional<fs::path> full;
            // Installed system fonts may be named where they are; nothing else outside.
            if (fs::path(s).is_absolute()) full = resolveInside("/usr/share/fonts", fs::path(s).lexically_relative("/usr/share/fonts").string());
            else full = resolveInside(folder, s);
            std::error_code ec;
            if (!full) problem(at, "the font " + quoteText(s) + " is neither inside the project folder nor an installed font under /usr/share/fonts");
            else if (!fs::is_regular_file(*full, ec)) problem(at, "missing font file " + quoteText(s));
            else p.fontFile = *full;
        }
    }
    if (r.problems.empty()) r.project = std::move(p);
    return r;
}

ProjectReadResult readProject(const fs::path& file) {
    auto text = readFile(file, file_caps::kScene);
    if (!text) {
        ProjectReadResult r;
        r.problems.push_back({file.string(), "", text.error()});
        return r;
    }
    // A bare file name has an empty parent path, which stands for the current folder.
    return readProjectText(*text, file.parent_path().empty() ? fs::path(".") : file.parent_path(), file.string());
}

}  // namespace tap
