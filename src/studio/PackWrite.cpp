// Index of this file:
// [SECTION] Gathering the files the level uses, with their names in the pack
// [SECTION] The manifest: names, music, taps, the check
// [SECTION] Writing the zip
// [SECTION] writePack
#include "studio/PackWrite.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <system_error>

#include "engine/base/JsonText.h"
#include "engine/io/Project.h"
#include "engine/io/SceneFile.h"
#include "engine/world/World.h"
#include "game/core/TapList.h"
#include "studio/PackRead.h"

namespace tap::game {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

LevelCheckOptions PackOptions::quickCheck() {
    // Fields not set here keep their defaults. With a single jitter value, the one that
    // checkSummary records is the one all the jittered runs used.
    LevelCheckOptions o;
    o.frameRates = {30, 60, 144};
    o.shiftStep = 0.01;
    o.jitters = {0.020};
    o.seeds = 8;
    return o;
}

namespace {

// ------------------------------------------------------------ [SECTION] Gathering the files

bool isInside(const fs::path& file, const fs::path& folder) {
    // Compares the paths as text, so both must be absolute and normalized. Against /p/levels/one,
    // the file /p/levels/one/a.png gives "a.png" and is inside, while /p/art/b.png gives
    // "../../art/b.png" and is not.
    fs::path rel = file.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

// Starts at one scene and follows its instances and assets, giving each file a name in the pack.
// Problems are collected rather than stopping the walk, so one run can report several; writePack
// refuses to go on if there are any. nameOf() keeps `names` and `files` as inverses of each other.
struct Gatherer {
    fs::path project, level;
    Problems problems;
    std::map<fs::path, std::string> names;  // file in the project -> its name in the pack
    std::map<std::string, fs::path> files;  // name in the pack -> file
    std::map<std::string, ojson> scenes;    // scene files, by name in the pack, rewritten
    std::vector<std::string> audio;         // audio asset files, by name in the pack

    void problem(const fs::path& file, const std::string& at, const std::string& what) {
        problems.push_back({file.string(), at, what});
    }

    // The name in the pack of a file of the project; empty (with a problem) when it has none.
    std::string nameOf(const fs::path& file, const fs::path& from, const std::string& at) {
        // A file used from several places keeps its first name and is packed once.
        if (auto it = names.find(file); it != names.end()) return it->second;
        // With project /p and level /p/levels/one, /p/levels/one/art/a.png becomes "art/a.png" and
        // /p/art/b.png becomes "shared/art/b.png".
        std::string name = isInside(file, level) ? file.lexically_relative(level).generic_string()
                                                 : "shared/" + file.lexically_relative(project).generic_string();
        // The manifest's name is reserved because writePack puts its own manifest there.
        if (!isSafeLevelPath(name) || name == LevelManifest::kFileName) {
            problem(from, at, "the file '" + file.string() + "' has no plain name inside the pack");
            return {};
        }
        // Happens when the level has a folder called shared: /p/levels/one/shared/x.png and
        // /p/x.png would both be "shared/x.png".
        if (auto it = files.find(name); it != files.end() && it->second != file) {
            problem(from, at, "two files would be '" + name + "' in the pack");
            return {};
        }
        names[file] = name;
        files[name] = file;
        return name;
    }

    // A path a scene names, resolved in the project; empty (with a problem) when it leaves it.
    std::optional<fs::path> resolve(const std::string& rel, const fs::path& from, const std::string& at) {
        auto p = resolveInside(project, rel);
        if (!p) problem(from, at, "the path '" + rel + "' leaves the project folder");
        return p;
    }

    void scene(const fs::path& file, const fs::path& from = {}, const std::string& at = {}) {
        std::string name = nameOf(file, from.empty() ? file : from, at);
        // A scene already in `scenes` is not read again, even if its own visit is still going on,
        // so scenes that instance each other do not recurse for ever.
        if (name.empty() || scenes.count(name)) return;
        std::string text, error;
        nlohmann::json check;
        // ojson::parse throws on malformed text, so parseJsonText goes first and turns an error
        // into a problem. The second parse gives the ordered form, which keeps the keys in the
        // file's order when the scene is written back.
        if (!readTextFile(file, text, error) || !parseJsonText(text, check, error)) {
            problem(file, "", error);
            return;
        }
        ojson doc = ojson::parse(text);
        scenes[name] = ojson();  // marks it seen before its instances are visited
        instances(doc, file, "");
        if (doc.is_object())
            if (auto a = doc.find("assets"); a != doc.end() && a->is_array())
                for (size_t i = 0; i < a->size(); ++i) {
                    ojson& asset = (*a)[i];
                    auto f = asset.is_object() ? asset.find("file") : asset.end();
                    // An asset without a "file" string is left as it stands.
                    if (!asset.is_object() || f == asset.end() || !f->is_string()) continue;
                    std::string at = "/assets/" + std::to_string(i) + "/file";
                    auto p = resolve(f->get<std::string>(), file, at);
                    if (!p) continue;
                    std::error_code ec;
                    if (!fs::is_regular_file(*p, ec)) {
                        problem(file, at, "missing asset file '" + f->get<std::string>() + "'");
                        continue;
                    }
                    // The new path starts at the pack's top, not at the scene's folder, because
                    // the unpacked level is read with its own folder as the project.
                    std::string packed = nameOf(*p, file, at);
                    if (packed.empty()) continue;
                    *f = packed;
                    // A sound used by two scenes is listed twice, which does not change what
                    // musicOf() picks.
                    if (asset.value("type", "") == "AudioClip") audio.push_back(packed);
                }
        // Replaces the placeholder with the document whose paths have been rewritten; writePack
        // writes this instead of copying the scene file.
        scenes[name] = std::move(doc);
    }

    // Every "instance" of an object or a template, at any depth of the file.
    void instances(ojson& j, const fs::path& file, const std::string& at) {
        if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                std::string here = at + "/" + it.key();
                // An "instance" that is not a string is walked like any other value.
                if (it.key() == "instance" && it->is_string()) {
                    auto p = resolve(it->get<std::string>(), file, here);
                    if (!p) continue;
                    std::error_code ec;
                    if (!fs::is_regular_file(*p, ec)) {
                        problem(file, here, "missing instance file '" + it->get<std::string>() + "'");
                        continue;
                    }
                    scene(*p, file, here);
                    // The name is missing if nameOf() refused the file; the path then stays as it
                    // was, and the recorded problem keeps the pack from being written.
                    if (auto n = names.find(*p); n != names.end()) *it = n->second;
                } else {
                    instances(*it, file, here);
                }
            }
        } else if (j.is_array()) {
            for (size_t i = 0; i < j.size(); ++i) instances(j[i], file, at + "/" + std::to_string(i));
        }
    }
};

// ------------------------------------------------------------ [SECTION] The manifest

LevelManifest startManifest(const fs::path& level, const PackOptions& o) {
    LevelManifest m;
    std::string text, error;
    // Values come from the options first, then from a manifest already in the level's folder, then
    // from the folder's name. A manifest that is missing or does not read is passed over without a
    // problem.
    if (readTextFile(level / LevelManifest::kFileName, text, error, 64 * 1024))
        if (auto r = readLevelManifest(text); r.manifest) m = *r.manifest;
    if (m.level.empty()) m.level = levelIdFrom(level.filename().string());
    if (!o.nameEn.empty()) m.nameEn = o.nameEn;
    if (!o.nameZh.empty()) m.nameZh = o.nameZh;
    // Only when both names are empty: a level with just a nameZh keeps an empty nameEn.
    if (m.nameEn.empty() && m.nameZh.empty()) m.nameEn = level.filename().string();
    if (!o.author.empty()) m.author = o.author;
    if (!o.musicTitle.empty()) m.musicTitle = o.musicTitle;
    // An earlier check result is dropped, since the files may have changed; writePack fills this
    // in again only when it runs the check.
    m.check = ojson::object();
    return m;
}

// The level's music: an audio file called music, else the largest sound it uses.
std::string musicOf(const Gatherer& g) {
    std::string best;
    uintmax_t bestSize = 0;
    for (const std::string& name : g.audio) {
        // The stem leaves out folder and extension, so "shared/audio/music.ogg" matches. The first
        // match in gathering order wins.
        if (fs::path(name).stem() == "music") return name;
        std::error_code ec;
        uintmax_t size = fs::file_size(g.files.at(name), ec);
        // Of equal sizes the first stays. A file that is empty or whose size cannot be read is not
        // picked, so the result may be empty.
        if (!ec && size > bestSize) best = name, bestSize = size;
    }
    return best;
}


// ------------------------------------------------------------ [SECTION] Writing the zip

bool alreadyCompressed(const std::string& name) {
    std::string ext = fs::path(name).extension().string();
    return ext == ".ogg" || ext == ".png" || ext == ".flac";
}

bool writeZip(const fs::path& folder, const std::vector<std::string>& names, const fs::path& out, std::string& error) {
    int code = 0;
    // libzip writes a temporary file beside `out` and renames it over `out` on close.
    zip_t* z = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        error = zip_error_strerror(&e);
        zip_error_fini(&e);
        return false;
    }
    for (const std::string& name : names) {
        // libzip reads the source only in zip_close, so the files in `folder` must stay in place
        // until then.
        zip_source_t* src = zip_source_file(z, (folder / name).c_str(), 0, -1);
        zip_int64_t i = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            // The archive owns the source once zip_file_add succeeds; before that it must be freed
            // here. The message is copied before zip_discard frees the handle it belongs to.
            if (src) zip_source_free(src);
            error = std::string(name) + ": " + zip_strerror(z);
            zip_discard(z);
            return false;
        }
        auto index = static_cast<zip_uint64_t>(i);
        zip_set_file_compression(z, index, alreadyCompressed(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
        // The same level packs to the same bytes: fixed times and plain file modes.
        zip_file_set_mtime(z, index, 1577836800, 0);
        // The mode sits in the upper 16 bits, where the reader's entry() looks for it; 0100644 is
        // a regular file.
        zip_file_set_external_attributes(z, index, 0, ZIP_OPSYS_UNIX, zip_uint32_t(0100644) << 16);
    }
    // The compressing and writing happen here, so a full disk shows up at this call. A failed
    // zip_close leaves the handle alive, and it still has to be discarded.
    if (zip_close(z) != 0) {
        error = zip_strerror(z);
        zip_discard(z);
        return false;
    }
    return true;
}

}  // namespace

nlohmann::ordered_json checkSummary(const LevelCheckReport& r, const LevelCheckOptions& o) {
    ojson c;
    c["rates"] = ojson::array();
    c["winsAt"] = ojson::array();
    // With runs at 30, 60 and 144 of which the first is lost, "rates" is [30, 60, 144] and
    // "winsAt" is [60, 144].
    for (const auto& a : r.rates) {
        c["rates"].push_back(a.fps);
        if (a.run.won()) c["winsAt"].push_back(a.fps);
    }
    c["widestEarly"] = r.widestEarly;
    c["widestLate"] = r.widestLate;
    if (!r.jitter.empty()) {
        c["jitter"] = o.jitters.empty() ? 0.0 : o.jitters.front();
        int runs = 0, wins = 0;
        // Adds up all entries: 8 runs with 7 wins and 8 runs with 5 wins give 16 and 12. Without
        // jitter results the three keys are left out.
        for (const auto& j : r.jitter) runs += j.runs, wins += j.wins;
        c["runs"] = runs;
        c["wins"] = wins;
    }
    return c;
}

// ------------------------------------------------------------ [SECTION] writePack

PackWriteResult writePack(const fs::path& levelDir, const fs::path& out, const PackOptions& options) {
    PackWriteResult result;
    std::error_code ec;
    fs::path level = fs::absolute(levelDir, ec).lexically_normal();
    // "levels/one/" has an empty last part after normalizing; dropping it makes filename() give
    // "one", which startManifest needs for the level's id and name.
    if (!level.empty() && !level.has_filename()) level = level.parent_path();
    fs::path sceneFile = level / options.scene;
    if (!fs::is_regular_file(sceneFile, ec)) {
        result.problems.push_back({levelDir.string(), "", "there is no scene " + options.scene + " in the level's folder"});
        return result;
    }
    Gatherer g;
    g.project = projectFolderOf(sceneFile).lexically_normal();
    g.level = level;
    g.scene(sceneFile);
    const std::string sceneName = g.names.count(sceneFile) ? g.names[sceneFile] : options.scene;

    LevelManifest m = startManifest(level, options);
    m.scene = sceneName;
    fs::path tapsFile = options.taps.empty() ? level / "taps.txt" : fs::absolute(options.taps, ec).lexically_normal();
    std::optional<TapList> taps;
    if (options.taps.empty() && !fs::exists(tapsFile, ec)) {
        result.problems.push_back({levelDir.string(), "", "the level has no taps.txt (give its tap list with --taps)"});
    } else {
        std::string error;
        taps = TapList::read(tapsFile, &error);
        if (!taps) result.problems.push_back({tapsFile.string(), "", error});
        else {
            std::string name = isInside(tapsFile, level) ? tapsFile.lexically_relative(level).generic_string() : "taps.txt";
            // A tap list from outside the level is packed as "taps.txt"; if a gathered file
            // already has that name, it becomes "taps-taps.txt".
            if (g.files.count(name) && g.files[name] != tapsFile) name = "taps-" + name;
            g.files[name] = tapsFile;
            m.tapsFile = name;
            m.tapCount = static_cast<int>(taps->times.size());
        }
    }
    // Needs g.scene() to have run, as that fills the list of sounds. The title falls back to the
    // file's stem: "shared/dawn.ogg" gives "dawn".
    m.musicFile = musicOf(g);
    if (m.musicTitle.empty()) m.musicTitle = m.musicFile.empty() ? "" : fs::path(m.musicFile).stem().string();
    result.problems.insert(result.problems.end(), g.problems.begin(), g.problems.end());
    // Problems from the tap list and from the gathering are reported together, before anything is
    // written.
    if (!result.problems.empty()) return result;

    // The level as it will be unpacked, in a folder of its own.
    std::string pattern = (fs::temp_directory_path(ec) / "tapline-pack-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        result.problems.push_back({out.string(), "", std::string("cannot make a temporary folder: ") + std::strerror(errno)});
        return result;
    }
    fs::path temp = pattern;
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code e;
            fs::remove_all(p, e);
        }
    } cleanup{temp};
    auto fail = [&](const fs::path& file, const std::string& what) {
        result.problems.push_back({file.string(), "", what});
        return result;
    };
    // The map is sorted by name, so the entries go into the zip in the same order each time, which
    // the same-bytes rule in writeZip depends on.
    for (const auto& [name, file] : g.files) {
        fs::path to = temp / name;
        fs::create_directories(to.parent_path(), ec);
        std::string error;
        if (auto s = g.scenes.find(name); s != g.scenes.end()) {
            if (!writeTextFileAtomic(to, jsonText(s->second), error)) return fail(to, error);
        } else if (!fs::copy_file(file, to, ec)) {
            return fail(file, "cannot be copied: " + ec.message());
        }
        result.files.push_back(name);
    }
    // The same reading that unpackPack does before it accepts a level, so a pack that would be
    // refused there for its scene or taps is not written. The manifest is passed in because its
    // file does not exist yet.
    Problems level_ = checkLevelFolder(temp, m);
    if (!level_.empty()) {
        for (Problem& p : level_) p.message = "the packed level does not read: " + p.message;
        result.problems = std::move(level_);
        return result;
    }
    if (options.runCheck && taps) {
        // Made outside the lambda so that it lasts from one load to the next.
        auto cache = std::make_shared<SceneReadCache>();
        auto load = [&](World& world) {
            SceneReadOptions o;
            o.projectFolder = temp;
            o.cache = cache;
            SceneLoadResult r = loadSceneFile(world, temp / m.scene, o);
            if (!r.ok()) return false;
            world.setScene(std::move(r.scene));
            return true;
        };
        LevelCheckReport report = checkLevel(load, *taps, options.check, options.progress);
        // Must come before the manifest is written below, or the pack would carry an empty check.
        m.check = checkSummary(report, options.check);
    }
    std::string error;
    if (!writeTextFileAtomic(temp / LevelManifest::kFileName, jsonText(m.toJson()) + "\n", error)) return fail(temp, error);
    // Puts the manifest first in the zip. It cannot be there twice, because nameOf() refuses its
    // name to gathered files.
    result.files.insert(result.files.begin(), LevelManifest::kFileName);
    // `out` is first touched here, so a pack already at that path survives any earlier failure.
    if (!writeZip(temp, result.files, out, error)) return fail(out, "the pack was not written: " + error);
    result.manifest = std::move(m);
    return result;
}

}  // namespace tap::game
