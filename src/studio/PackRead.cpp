// Index of this file:
// [SECTION] Names the stranger gave, quoted for messages
// [SECTION] Opening a zip, from memory or a file
// [SECTION] Checking the entries
// [SECTION] Reading the entries through (to nothing, or to files)
// [SECTION] Unpacking into place
#include "studio/PackRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "engine/io/SceneFile.h"
#include "engine/world/World.h"
#include "game/core/TapList.h"
#include "game/line/MainLine.h"

namespace tap::game {

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------ [SECTION] Names the stranger gave

// A name from the pack in a message: control bytes escaped, cut after 80 bytes.
std::string shown(std::string_view s) {
    // The quote and the backslash are escaped too, so a name cannot close its own quotes or pass
    // for an escape: byte 0x0a comes out as \x0a. Bytes from 0x80 up go through unchanged.
    std::string out = "'";
    size_t n = 0;
    for (unsigned char c : s) {
        if (++n > 80) {
            out += "...";
            break;
        }
        if (c < 0x20 || c == 0x7f || c == '\'' || c == '\\') {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

// Rounds up, so a total just over a limit does not print as the limit: 268435457 bytes gives 257
// MB, while 268435456 gives 256 MB.
std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB"; }

// ------------------------------------------------------------ [SECTION] Opening a zip

struct ZipCloser {
    // zip_discard drops the handle without writing. unique_ptr skips its deleter for null, so a
    // failed open can be returned as an empty Zip.
    void operator()(zip_t* z) const { zip_discard(z); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// libzip's reasons, in a player's words where they mean something about the pack.
std::string openError(zip_error_t* err) {
    if (zip_error_code_zip(err) == ZIP_ER_EXISTS) return "two entries have the same name: a name is in the pack twice";
    // The text from zip_error_strerror belongs to `err`; it is copied here, so callers must call
    // zip_error_fini only afterwards.
    return std::string("not a level pack (not a readable zip: ") + zip_error_strerror(err) + ")";
}

Zip openBytes(std::span<const uint8_t> bytes, std::string& error) {
    zip_error_t err;
    zip_error_init(&err);
    // The 0 leaves the buffer with the caller: libzip neither copies nor frees it, so `bytes` must
    // outlive the returned Zip.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src) {
        error = openError(&err);
        zip_error_fini(&err);
        return nullptr;
    }
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) {
        // zip_open_from_source takes the source over only when it succeeds; after a failure it is
        // still ours to free.
        zip_source_free(src);
        error = openError(&err);
    }
    zip_error_fini(&err);
    return Zip(z);
}

Zip openFile(const fs::path& file, std::string& error) {
    int code = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        error = openError(&err);
        zip_error_fini(&err);
    }
    return Zip(z);
}

// ------------------------------------------------------------ [SECTION] Checking the entries

struct Entry {
    zip_uint64_t index;
    std::string name;  // without a folder's trailing '/'
    bool folder;
    uint64_t size;
};

struct Checked {
    std::vector<Entry> entries;
    std::optional<LevelManifest> manifest;
    uint64_t unpacked = 0;
};

// Checks one open zip and reads its entries. Callers run check() first and go on to readAll() only
// while `problems` is empty, since readAll() relies on names and sizes that have passed. The zip,
// the label and the limits are borrowed and must outlive the object.
class EditorPanel {
public:
    EditorPanel(zip_t* z, const std::string& label, const PackLimits& limits, uint64_t packBytes)
        : z_(z), label_(label), limits_(limits), packBytes_(packBytes) {}

    Problems problems;

    Checked check() {
        Checked c;
        zip_int64_t n = zip_get_num_entries(z_, 0);
        // fail() records the problem and the comma then yields `c`, so a refused pack comes back
        // without a manifest and the reason is in `problems`.
        if (n < 0) return fail("not a readable zip"), c;
        if (static_cast<uint64_t>(n) > limits_.maxEntries)
            return fail("holds " + std::to_string(n) + " entries; a level pack holds at most " +
                        std::to_string(limits_.maxEntries)),
                   c;
        // `names` holds files and folders alike, without the slash, so entries "art" and "art/"
        // count as one name given twice.
        std::set<std::string> names, folders;
        for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
            std::optional<Entry> e = entry(i);
            if (!e) continue;
            if (!names.insert(e->name).second) {
                problem(shown(e->name) + " is in the pack twice");
                continue;
            }
            if (e->folder) folders.insert(e->name);
            c.unpacked += e->size;
            c.entries.push_back(std::move(*e));
        }
        // A name that is a file and also the folder of another entry cannot be unpacked.
        for (const Entry& e : c.entries)
            for (size_t slash = e.name.find('/'); slash != std::string::npos; slash = e.name.find('/', slash + 1)) {
                // Tests each leading part: for "a/b/c.png" first "a", then "a/b". A parent with no
                // entry of its own passes, since ToFolder makes it when it opens the file.
                std::string parent = e.name.substr(0, slash);
                if (names.count(parent) && !folders.count(parent)) {
                    problem(shown(parent) + " is both a file and the folder of " + shown(e.name));
                    break;
                }
            }
        // The ratio counts only above the floor. With the default limits a 100000-byte pack that
        // unpacks to 20 MB gives 20971520 / 100000 = 209 and is refused, while one that unpacks to
        // 5 MB is under the 8 MB floor and passes. The division drops the fraction, so 100.9 times
        // is still allowed, and the max with 1 avoids dividing by zero.
        if (c.unpacked > limits_.maxUnpackedBytes)
            problem("unpacks to " + megabytes(c.unpacked) + "; a level pack unpacks to at most " +
                    megabytes(limits_.maxUnpackedBytes));
        else if (c.unpacked > limits_.ratioFloorBytes && c.unpacked / std::max<uint64_t>(packBytes_, 1) > limits_.maxRatio)
            problem("unpacks to " + megabytes(c.unpacked) + ", " + std::to_string(c.unpacked / std::max<uint64_t>(packBytes_, 1)) +
                    " times its own size: refused as a zip bomb");
        // No entry's data has been read so far. The manifest waits until the count, names and
        // sizes have passed.
        if (!problems.empty()) return c;
        c.manifest = manifest(c.entries);
        return c;
    }

    // Reads every file entry to its end, within its stated size; `sink` takes the
    // bytes (nothing with an empty sink). The CRC is checked at each entry's end.
    template <class Sink>
    bool readAll(const std::vector<Entry>& entries, Sink&& sink) {
        std::vector<char> buffer(64 * 1024);
        for (const Entry& e : entries) {
            if (e.folder) {
                if (!sink.folder(e.name)) return fail("could not make the folder " + shown(e.name));
                continue;
            }
            // Opened by index, so what is read is the very entry that entry() looked at. The
            // handle closes at the end of each turn, before the zip is discarded.
            std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(z_, e.index, 0));
            if (!f) return fail(shown(e.name) + " cannot be read: " + zip_strerror(z_));
            if (!sink.open(e.name)) return fail("could not write " + shown(e.name) + ": " + std::strerror(errno));
            uint64_t got = 0;
            for (;;) {
                zip_int64_t k = zip_fread(f.get(), buffer.data(), buffer.size());
                if (k < 0) return fail(shown(e.name) + " is damaged: " + zip_file_strerror(f.get()));
                if (k == 0) break;
                got += static_cast<uint64_t>(k);
                // Tested before the write, so a sink never receives more than the stated size. If
                // an entry states 10 bytes and a read brings 500, that chunk is dropped and the
                // pack refused.
                if (got > e.size) return fail(shown(e.name) + " holds more than the pack says it does");
                if (!sink.write(buffer.data(), static_cast<size_t>(k)))
                    return fail("could not write " + shown(e.name) + ": " + std::strerror(errno));
            }
            if (got != e.size) return fail(shown(e.name) + " holds less than the pack says it does");
            // A write error may show only at close, so this result counts as well.
            if (!sink.close()) return fail("could not write " + shown(e.name) + ": " + std::strerror(errno));
        }
        return true;
    }

    void problem(const std::string& what) { problems.push_back({label_, "", what}); }
    bool fail(const std::string& what) {
        problem(what);
        return false;
    }

private:
    // Returns an Entry, or records one problem and returns nothing. A returned Entry has a name
    // that isSafeLevelPath accepts, a stated size, and size zero if it is a folder; check() and
    // readAll() build on that.
    std::optional<Entry> entry(zip_uint64_t i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z_, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) {
            problem("entry " + std::to_string(i) + " cannot be read");
            return std::nullopt;
        }
        std::string name = st.name;
        bool folder = !name.empty() && name.back() == '/';
        // "art/" becomes "art", and both the path test and the duplicate test see this form.
        if (folder) name.pop_back();
        if (!isSafeLevelPath(name)) {
            if (!name.empty() && name.front() == '/') problem(shown(name) + " is an absolute path: every file of a pack lies inside it");
            else problem(shown(name) + " lies outside the pack's folder (or is not a plain relative name)");
            return std::nullopt;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(z_, i, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
            // For Unix entries the upper 16 bits are the file mode: 0xA1FF0000 shifts down to
            // octal 0120777, a symbolic link. Entries marked with another system skip these tests;
            // ToFolder creates nothing but files and folders whatever the entry says.
            mode_t mode = static_cast<mode_t>(attributes >> 16);
            if (S_ISLNK(mode)) {
                problem(shown(name) + " is a link: a pack holds plain files only");
                return std::nullopt;
            }
            // A mode without type bits says nothing about the kind and passes; pipes, sockets and
            // devices stop here.
            if ((mode & S_IFMT) != 0 && !S_ISREG(mode) && !S_ISDIR(mode)) {
                problem(shown(name) + " is not a plain file");
                return std::nullopt;
            }
            if (S_ISDIR(mode)) folder = true;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            problem(shown(name) + " is encrypted");
            return std::nullopt;
        }
        if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
            problem(shown(name) + " is compressed in a way this program does not read");
            return std::nullopt;
        }
        // readAll() only makes a folder and never reads its data, so bytes stored in one would go
        // unchecked.
        if (folder && st.size != 0) {
            problem(shown(name) + " is a folder that holds data");
            return std::nullopt;
        }
        return Entry{i, std::move(name), folder, st.size};
    }

    std::optional<LevelManifest> manifest(const std::vector<Entry>& entries) {
        const Entry* m = nullptr;
        std::set<std::string> files;
        for (const Entry& e : entries) {
            // Only files go in, so a manifest that names a folder as its scene is told that the
            // scene is not in the pack.
            if (!e.folder) files.insert(e.name);
            if (e.name == LevelManifest::kFileName && !e.folder) m = &e;
        }
        if (!m) return fail(std::string("has no ") + LevelManifest::kFileName + ": it is not a level pack"), std::nullopt;
        // readAll() holds the entry to its stated size, so with this test `text` cannot grow past
        // 65536 bytes.
        if (m->size > 64 * 1024) return fail(std::string(LevelManifest::kFileName) + " is larger than 64 KB"), std::nullopt;
        std::string text;
        struct ToText {
            std::string& t;
            bool folder(const std::string&) { return true; }
            bool open(const std::string&) { return true; }
            bool write(const char* d, size_t n) { return t.append(d, n), true; }
            bool close() { return true; }
        } sink{text};
        if (!readAll({*m}, sink)) return std::nullopt;
        LevelManifestResult r = readLevelManifest(text, label_ + ": " + LevelManifest::kFileName);
        if (!r.manifest) {
            problems.insert(problems.end(), r.problems.begin(), r.problems.end());
            return std::nullopt;
        }
        auto need = [&](const std::string& file, const char* what) {
            if (!file.empty() && !files.count(file)) problem(std::string(what) + " " + shown(file) + " is not in the pack");
        };
        need(r.manifest->scene, "the manifest's scene");
        need(r.manifest->musicFile, "the manifest's music");
        need(r.manifest->tapsFile, "the manifest's tap list");
        // check() calls this method only while `problems` is empty, so whatever is in it now came
        // from need().
        if (!problems.empty()) return std::nullopt;
        return r.manifest;
    }

    zip_t* z_;
    const std::string& label_;
    const PackLimits& limits_;
    uint64_t packBytes_;
};

// ------------------------------------------------------------ [SECTION] Reading the entries through

struct Discard {
    // Keeps nothing, yet a run of readAll() with this sink still makes the size and CRC tests on
    // each file.
    bool folder(const std::string&) { return true; }
    bool open(const std::string&) { return true; }
    bool write(const char*, size_t) { return true; }
    bool close() { return true; }
};

// Writes the entries under a folder this program just made: every folder is made new
// and every file created new without following a link, so nothing lands elsewhere
// even if something changes the folder while we write.
struct ToFolder {
    fs::path root;
    int fd = -1;
    ~ToFolder() {
        // readAll() returns early on an error without calling close(), so a file left open is
        // closed here.
        if (fd >= 0) ::close(fd);
    }
    bool makeParents(const std::string& name) {
        // Outermost first, because mkdir makes one level at a time: "a/b/c.png" needs "a", then
        // "a/b".
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            if (!folder(name.substr(0, slash))) return false;
        return true;
    }
    bool folder(const std::string& name) {
        fs::path p = root / name;
        if (::mkdir(p.c_str(), 0755) == 0) return true;
        struct stat st;
        // A folder that is already there will do, since several files share a parent. lstat does
        // not follow links, so a link to a folder is refused. errno must be read before lstat can
        // change it.
        return errno == EEXIST && ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    bool open(const std::string& name) {
        if (!makeParents(name)) return false;
        // O_EXCL refuses a name that exists, a link included. On a file system that ignores case,
        // "A.png" and "a.png" pass check() as two names and the second fails here.
        fd = ::open((root / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        return fd >= 0;
    }
    bool write(const char* d, size_t n) {
        while (n > 0) {
            // write() may take less than it was given: of 65536 bytes perhaps 40000, and the next
            // turn sends the other 25536.
            ssize_t k = ::write(fd, d, n);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return false;
            d += k;
            n -= static_cast<size_t>(k);
        }
        return true;
    }
    bool close() {
        int r = ::close(fd);
        // Reset even when close fails, so the destructor does not close the same descriptor again.
        fd = -1;
        return r == 0;
    }
};

}  // namespace

PackCheck checkPackBytes(std::span<const uint8_t> bytes, const std::string& label, const PackLimits& limits) {
    PackCheck out;
    std::string error;
    Zip z = openBytes(bytes, error);
    if (!z) {
        out.problems.push_back({label, "", error});
        return out;
    }
    EditorPanel in(z.get(), label, limits, bytes.size());
    Checked c = in.check();
    // Filled in for a refused pack too; entries that were refused or came twice are in neither
    // figure.
    out.entries = c.entries.size();
    out.unpackedBytes = c.unpacked;
    // The result can be ignored because a failure leaves its reason in `in.problems`, which is
    // what decides below whether the manifest is handed out.
    if (in.problems.empty()) in.readAll(c.entries, Discard{});
    out.problems = std::move(in.problems);
    if (out.problems.empty()) out.manifest = std::move(c.manifest);
    return out;
}

Problems checkLevelFolder(const fs::path& folder, const LevelManifest& manifest) {
    Problems problems;
    std::string label = manifest.level.empty() ? folder.filename().string() : manifest.level;
    {
        WorldOptions options;
        options.headless = true;
        World scratch(options);
        SceneReadOptions o;
        // The level folder stands in for the project, which is why writePack rewrites the paths in
        // its scenes to start at the pack's top.
        o.projectFolder = folder;
        // Checking a level before it is packed or installed reads its files in full: a
        // picture that does not decode is a problem here, not a white square later.
        o.checkAll = true;
        SceneReadResult r = prepareSceneFile(scratch, folder / manifest.scene, o);
        problems = std::move(r.problems);
        // A scene that had problems is not built, so a missing MainLine is not reported on top of
        // them.
        if (problems.empty() && r.prepared) {
            std::unique_ptr<Scene> scene = r.prepared->finish();
            if (!scene || !scene->findFirst<MainLine>())
                problems.push_back({label + ": " + manifest.scene, "", "the scene has no MainLine: there is no line to play"});
        }
    }
    if (!manifest.tapsFile.empty()) {
        std::string error;
        // The list must also match the manifest: 120 taps under a tapCount of 118 is a problem.
        auto taps = TapList::read(folder / manifest.tapsFile, &error);
        if (!taps) problems.push_back({label, "", error});
        else if (static_cast<int>(taps->times.size()) != manifest.tapCount)
            problems.push_back({label, "", "the tap list holds " + std::to_string(taps->times.size()) +
                                               " taps; the manifest says " + std::to_string(manifest.tapCount)});
    }
    return problems;
}

// ------------------------------------------------------------ [SECTION] Unpacking into place

PackUnpack unpackPack(const fs::path& pack, const fs::path& levels, const UnpackOptions& options) {
    PackUnpack out;
    const std::string label = pack.filename().string();
    // Adds to `out` and returns a copy of it, so fields set earlier are kept; one problem is
    // enough to make ok() false.
    auto fail = [&](const std::string& what) {
        out.problems.push_back({label, "", what});
        return out;
    };
    std::error_code ec;
    fs::file_status st = fs::status(pack, ec);
    if (ec || !fs::is_regular_file(st)) return fail("not found, or not a file");
    uint64_t packBytes = fs::file_size(pack, ec);
    if (ec) return fail("cannot be read: " + ec.message());
    // A pack never holds more than it unpacks to, and that is bounded.
    if (packBytes > options.limits.maxUnpackedBytes + (uint64_t(16) << 20))
        return fail("is " + megabytes(packBytes) + "; a level pack is at most " + megabytes(options.limits.maxUnpackedBytes));
    std::string error;
    Zip z = openFile(pack, error);
    if (!z) return fail(error);
    EditorPanel in(z.get(), label, options.limits, packBytes);
    Checked c = in.check();
    if (!in.problems.empty()) {
        out.problems = std::move(in.problems);
        return out;
    }
    out.manifest = c.manifest;
    // The dereference counts on check() leaving a problem whenever it returns no manifest.
    const std::string name = options.folderName.empty() ? c.manifest->level : options.folderName;
    // The name may come from the pack itself, so it is tested before it is joined to `levels`.
    if (!isSafeLevelId(name)) return fail("the level's folder name " + shown(name) + " is not a plain name");
    fs::path target = levels / name;
    // symlink_status looks at the name itself, so even a link that points nowhere counts as taken.
    if (fs::exists(fs::symlink_status(target, ec)) && !options.replace)
        return fail("a level named '" + name + "' is already among your levels (add --replace to put this one in its place)");

    fs::create_directories(levels, ec);
    if (ec) return fail("cannot make the levels folder " + levels.string() + ": " + ec.message());
    // The temporary folder lies beside the target, so the last step is one rename.
    std::string pattern = (levels / ".unpack-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in `pattern`, so the path can be taken from it
    // only afterwards.
    if (!::mkdtemp(pattern.data())) return fail("cannot make a temporary folder in " + levels.string() + ": " + std::strerror(errno));
    fs::path temp = pattern;
    struct Cleanup {
        fs::path p;
        // Runs on each return after this point and removes the temporary folder, unless the path
        // was cleared. It uses the error_code form because a destructor must not throw.
        ~Cleanup() {
            std::error_code e;
            if (!p.empty()) fs::remove_all(p, e);
        }
    } cleanup{temp};

    if (!in.readAll(c.entries, ToFolder{temp})) {
        out.problems = std::move(in.problems);
        return out;
    }
    Problems level = checkLevelFolder(temp, *c.manifest);
    if (!level.empty()) {
        // Problems name the temporary folder's files by their names in the pack.
        for (Problem& p : level) {
            // For a pack friend.tapline, "levels/.unpack-a1B2c3/main.json" becomes
            // "friend.tapline: main.json".
            std::string prefix = temp.string() + "/";
            if (p.file.rfind(prefix, 0) == 0) p.file = label + ": " + p.file.substr(prefix.size());
        }
        out.problems = std::move(level);
        return out;
    }
    ::chmod(temp.c_str(), 0755);
    fs::path aside;
    // A rename cannot put a folder over one that holds files, so the old level has to move out
    // first. `aside` stays empty when there was none.
    if (fs::exists(fs::symlink_status(target, ec))) {
        std::string asidePattern = (levels / ".replaced-XXXXXX").string();
        if (!::mkdtemp(asidePattern.data())) return fail("cannot make a temporary folder: " + std::string(std::strerror(errno)));
        aside = fs::path(asidePattern) / "old";
        fs::rename(target, aside, ec);
        if (ec) return fail("cannot move the old level aside: " + ec.message());
    }
    fs::rename(temp, target, ec);
    if (ec) {
        if (!aside.empty()) fs::rename(aside, target, ec);
        return fail("cannot move the level into place: " + ec.message());
    }
    // The temporary path is gone after the rename; clearing it turns Cleanup off.
    cleanup.p.clear();
    // The old level is deleted only once the new one is in place, together with the folder made to
    // hold it. A failure to delete does not fail the unpacking.
    if (!aside.empty()) fs::remove_all(aside.parent_path(), ec);
    out.folder = target;
    return out;
}

}  // namespace tap::game
