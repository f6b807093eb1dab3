#include "engine/app/Paths.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace tap {

namespace {

// The source tree a build-tree program names in its tapline-source-tree file; empty
// for an installed program, which has no such file.
fs::path sourceTree(const fs::path& program) {
    std::ifstream in(program.parent_path() / kSourceTreeFile);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return fs::path(line);
}

// The folder in the source tree when the program was built there, else the one the
// install puts beside bin/; the first of them that `usable` accepts.
template <class Usable>
fs::path find(const fs::path& program, const char* inSource, const char* installed, Usable usable) {
    if (program.empty()) return {};
    fs::path source = sourceTree(program);
    fs::path candidates[] = {source.empty() ? fs::path() : source / inSource,
                             program.parent_path() / installed};
    for (const fs::path& folder : candidates) {
        std::error_code ec;
        if (!folder.empty() && usable(folder, ec)) return folder.lexically_normal();
    }
    return {};
}

}  // namespace

fs::path programFile() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
}

fs::path contentFolder(const fs::path& program) {
    return find(program, "content", TAPLINE_CONTENT_FROM_PROGRAM,
                [](const fs::path& f, std::error_code& ec) { return fs::is_regular_file(f / "project.json", ec); });
}

fs::path userCacheFolder() {
    // Only absolute folders count, as the XDG base directory rules say.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && fs::path(xdg).is_absolute()) return fs::path(xdg);
    if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) return fs::path(home) / ".cache";
    return {};
}

fs::path docsFolder(const fs::path& program) {
    return find(program, "docs", TAPLINE_DOCS_FROM_PROGRAM,
                [](const fs::path& f, std::error_code& ec) { return fs::is_directory(f, ec); });
}

}  // namespace tap
