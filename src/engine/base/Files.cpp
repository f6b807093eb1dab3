#include "engine/base/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace tap {

namespace fs = std::filesystem;

namespace {

std::string sizeText(size_t bytes) {
    return bytes >> 20 ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes) + " bytes";
}

Refusal tooBig(size_t maxBytes) {
    return {"is larger than " + sizeText(maxBytes) + ", the most a file of this kind may hold"};
}

Refusal fromErrno(const char* what) { return {std::string(what) + ": " + std::strerror(errno)}; }

/// Opens `file` for reading without blocking on a pipe and checks what it is.
Result<int> openChecked(const fs::path& file, size_t maxBytes, const fs::path& within, off_t* size) {
    if (!within.empty() && !isInside(file, within)) return Refusal{"is outside " + within.string()};
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fromErrno("cannot be opened");
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        Refusal f = fromErrno("cannot be read");
        ::close(fd);
        return f;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Refusal{S_ISDIR(st.st_mode) ? "is a folder, not a file"
                                           : "is not a regular file (a pipe, a device or a socket is never read)"};
    }
    if (maxBytes && static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return tooBig(maxBytes);
    }
    *size = st.st_size;
    return fd;
}

}  // namespace

bool isInside(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) return false;
    const fs::path full = fs::weakly_canonical(file, ec);
    if (ec) return false;
    auto b = base.begin(), f = full.begin();
    for (; b != base.end(); ++b, ++f) {
        if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator
        if (f == full.end() || *b != *f) return false;
    }
    return true;
}

Result<void> checkReadable(const fs::path& file, size_t maxBytes, const fs::path& within) {
    off_t size = 0;
    auto fd = openChecked(file, maxBytes, within, &size);
    if (!fd) return Refusal{fd.error()};
    ::close(*fd);
    return {};
}

Result<std::string> readFile(const fs::path& file, size_t maxBytes, const fs::path& within) {
    off_t size = 0;
    auto fd = openChecked(file, maxBytes, within, &size);
    if (!fd) return Refusal{fd.error()};
    std::string out;
    out.reserve(static_cast<size_t>(size));
    // A file that grows while it is read is read no further than its kind allows.
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(*fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            Refusal f = fromErrno("cannot be read");
            ::close(*fd);
            return f;
        }
        if (n == 0) break;
        if (out.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(*fd);
            return tooBig(maxBytes);
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(*fd);
    return out;
}

Result<void> writeFile(const fs::path& file, std::string_view text, unsigned mode) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    // A fresh name each time, made exclusively: whatever sits at a name already (a link
    // planted there, a file left by another writer) is never opened.
    static thread_local std::mt19937_64 rng{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(rng()));
        tmp = folder / ("." + file.filename().string() + suffix);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Refusal{"cannot write in " + folder.string() + ": " + std::strerror(errno)};
    auto fail = [&](const char* what) {
        Refusal f{std::string(what) + " " + tmp.string() + ": " + std::strerror(errno)};
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return f;
    };
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("cannot write");
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("cannot flush");
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail("cannot close");
    // rename() replaces the target's directory entry: a link there is replaced, not followed.
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        Refusal f{"cannot replace " + file.string() + ": " + std::strerror(errno)};
        ::unlink(tmp.c_str());
        return f;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // The new file is in place whatever this says; a folder that cannot be flushed
        // (some file systems refuse) only loses the guarantee across a power cut.
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace tap
