#pragma once
// The project file (content/project.json): the scenes by number, the six quality
// levels and the default font.
//
//   {"scenes": ["scenes/menu.json", "scenes/level1.json"],
//    "quality": {"names": ["Very Low", "Low", "Medium", "High", "Very High", "Ultra"], "default": 3},
//    "font": {"file": "fonts/main.ttc", "face": 0}}
//
// Scene paths and the font file are relative to the folder of the project file and
// must stay inside it. The font may instead name an installed system font by its
// absolute path under /usr/share/fonts.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/io/Problem.h"

namespace tap {

struct Project {
    std::filesystem::path folder;  // where the project file lies
    std::vector<std::string> scenes;
    std::array<std::string, 6> qualityNames{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    int defaultQuality = 3;
    std::filesystem::path fontFile;  // resolved; empty when the project names none
    int fontFace = 0;

    int sceneCount() const { return static_cast<int>(scenes.size()); }
    /// The file of scene `number`, or empty when there is no such scene.
    std::filesystem::path scenePath(int number) const;
    /// A scene's name: its file name without extension ("level1").
    std::string sceneName(int number) const;
    /// The number of the scene with that name or path as listed, or -1.
    int sceneNumber(std::string_view nameOrPath) const;
};

struct ProjectReadResult {
    std::optional<Project> project;  // empty when there were problems
    Problems problems;
};

ProjectReadResult readProject(const std::filesystem::path& file);
ProjectReadResult readProjectText(std::string_view json, const std::filesystem::path& folder,
                                  const std::string& fileLabel = "project.json");

/// The project folder of a scene file: the nearest folder above it that holds a
/// project.json, else the scene's own folder.
std::filesystem::path projectFolderOf(const std::filesystem::path& sceneFile);

/// Resolves `relative` inside `folder`: nothing when it is absolute, leaves the
/// folder ("../x", links out of it) or is not a valid path.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& folder, std::string_view relative);

}  // namespace tap
