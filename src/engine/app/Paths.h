#pragma once
// Where the program finds the bundled game and its documentation. Both are looked up
// beside the program itself, never through a folder compiled in, so an installed copy
// works from any prefix and a build tree works wherever it was configured:
//
//   <prefix>/bin/tapline  ->  <prefix>/share/tapline/content, <prefix>/share/doc/tapline
//   <build>/tapline       ->  <source>/content, <source>/docs, where <source> is the one
//                             line of <build>/tapline-source-tree (written when the build
//                             is configured; never installed)

#include <filesystem>

namespace tap {

/// The file the name of the source tree is kept in, beside a program in a build tree.
inline constexpr const char* kSourceTreeFile = "tapline-source-tree";

/// The running program's own file; empty when the system does not tell.
std::filesystem::path programFile();

/// The bundled game's folder (the one holding project.json) for the program at
/// `program`; empty when there is none beside it.
std::filesystem::path contentFolder(const std::filesystem::path& program = programFile());

/// The user's cache folder ($XDG_CACHE_HOME, else ~/.cache); empty when neither is known.
std::filesystem::path userCacheFolder();

/// The documentation folder (scene format, component reference) for the program at
/// `program`; empty when there is none beside it.
std::filesystem::path docsFolder(const std::filesystem::path& program = programFile());

}  // namespace tap
