/*
 * Turns level folders on disk into PlayerLevel records for the menu, and deletes such folders.
 * listPlayerLevels gathers and sorts the subfolders, then hands each one to readPlayerLevel, which
 * fills in fallback values first and lets the manifest replace them. A check that fails ends the
 * reading of that level: its text goes into `problem`, and the record comes back with what was
 * filled in by then.
 */
#include "engine/app/PlayerLevels.h"

#include <algorithm>
#include <system_error>

#include "engine/base/JsonText.h"
#include "engine/io/SceneFile.h"
#include "engine/prefs/Prefs.h"
#include "engine/world/World.h"

namespace tap {

namespace fs = std::filesystem;

fs::path playerLevelsFolder() { return Prefs::defaultFolder() / "levels"; }

namespace {

// A problem's text with the level's folder taken off the file names: the player sees
// "level.json: /objects/3: ..." rather than a long path.
std::string shortText(const Problem& p, const fs::path& folder) {
    // Works on a copy because `p` is const. With the folder "/d/levels/a", the file
    // "/d/levels/a/level.json" becomes "level.json"; a file outside the folder keeps its full
    // name.
    Problem q = p;
    std::string prefix = folder.string() + "/";
    if (q.file.rfind(prefix, 0) == 0) q.file = q.file.substr(prefix.size());
    return q.text();
}

}  // namespace

PlayerLevel readPlayerLevel(const fs::path& folder, bool check) {
    PlayerLevel l;
    l.folder = folder;
    l.id = folder.filename().string();
    // These fallbacks also stand on the early returns below, so a level with a broken manifest
    // still has a name to show.
    l.name = l.id;
    l.scene = folder / "level.json";
    std::error_code ec;
    fs::path manifestFile = folder / LevelManifest::kFileName;
    // symlink_status does not follow links, so a manifest that is a link, even a dangling one,
    // counts as present and is refused below instead of being taken for a level without a
    // manifest.
    if (fs::exists(fs::symlink_status(manifestFile, ec))) {
        std::string text, error;
        if (!fs::is_regular_file(fs::symlink_status(manifestFile, ec))) {
            l.problem = std::string(LevelManifest::kFileName) + ": not a plain file";
            return l;
        }
        if (!readTextFile(manifestFile, text, error, 64 * 1024)) {
            l.problem = std::string(LevelManifest::kFileName) + ": " + error;
            return l;
        }
        LevelManifestResult r = readLevelManifest(text);
        if (!r.manifest) {
            // Relies on readLevelManifest giving at least one problem whenever it gives no
            // manifest.
            l.problem = r.problems.front().text();
            return l;
        }
        l.manifest = *r.manifest;
        l.name = l.manifest->shownName();
        l.scene = folder / l.manifest->scene;
        if (!l.manifest->musicFile.empty()) l.music = folder / l.manifest->musicFile;
    }
    // Music named by the manifest wins. Otherwise the order of the names decides: a folder with
    // both music.wav and music.flac gets music.wav.
    if (l.music.empty())
        for (const char* name : {"music.ogg", "music.wav", "music.flac"})
            if (fs::is_regular_file(fs::symlink_status(folder / name, ec))) {
                l.music = folder / name;
                break;
            }
    if (!fs::is_regular_file(fs::symlink_status(l.scene, ec))) {
        l.problem = "there is no scene " + l.scene.filename().string() + " in the level's folder";
        return l;
    }
    if (check) {
        WorldOptions options;
        options.headless = true;
        // The scene is prepared in a throwaway headless world; only the first problem outlives
        // this block.
        World scratch(options);
        SceneReadOptions o;
        o.projectFolder = folder;
        SceneReadResult r = prepareSceneFile(scratch, l.scene, o);
        if (!r.problems.empty()) l.problem = shortText(r.problems.front(), folder);
    }
    return l;
}

std::vector<PlayerLevel> listPlayerLevels(const fs::path& folder, bool check) {
    std::vector<fs::path> folders;
    std::error_code ec;
    // increment(ec) reports an error instead of throwing. A folder that cannot be opened gives an
    // empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        // Kept apart from `ec`, which the loop condition tests: a failure on one entry must not
        // end the listing.
        std::error_code e;
        // A link among the levels is not followed: a level lies in the folder itself.
        if (!it->is_directory(e) || it->is_symlink(e)) continue;
        folders.push_back(it->path());
    }
    // Directory order is unspecified, so sorting comes before the cut. Of 600 folders the first
    // 500 by path stay, and the rest are never read.
    std::sort(folders.begin(), folders.end());
    if (folders.size() > kMaxPlayerLevels) folders.resize(kMaxPlayerLevels);
    std::vector<PlayerLevel> levels;
    for (const fs::path& f : folders) levels.push_back(readPlayerLevel(f, check));
    return levels;
}

bool deletePlayerLevel(const PlayerLevel& level, std::string& error) {
    std::error_code ec;
    // is_directory follows links, so the link test is needed to refuse a level folder that is
    // itself a link.
    if (level.folder.empty() || fs::is_symlink(level.folder, ec) || !fs::is_directory(level.folder, ec)) {
        error = "there is no level folder " + level.folder.string();
        return false;
    }
    // remove_all removes a link inside the folder as a link; it never goes through one.
    fs::remove_all(level.folder, ec);
    if (ec) {
        error = "could not delete " + level.folder.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace tap
