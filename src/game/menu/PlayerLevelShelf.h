#pragma once
// The player's own levels in the level select, after the bundled ones: one entry each
// (a copy of LevelTemplate, 45 units on from the last model), with its name, preview
// music and best results under keys of its own. A level that does not read is listed
// greyed with its first problem, and cannot be started. The player's levels can be
// deleted from the menu, after a question. A level folder added or taken away while
// the menu is up (`tapline add`, `tapline new-level`) shows within a second.
//
// The shelf must begin before MenuSettings (it comes first in the menu scene), so that
// the menu starts with every level in LevelInfos.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/PlayerLevels.h"
#include "engine/reflect/ComponentType.h"

namespace tap {
class Scene;
class UIText;
class World;
}  // namespace tap

namespace tap::game {

class MenuSettings;

/// Keeps the results of every run of `scene` under the level's own keys, whatever keys
/// its maker wrote in the scene.
void usePlayerLevelKeys(Scene& scene, const PlayerLevel& level);

/// Puts a player's level into the scene loader's list; its runs keep their results
/// under the level's own keys. Returns its scene number.
int addPlayerLevelScene(World& world, const PlayerLevel& level);

class PlayerLevelShelf : public Behaviour {
    TAP_COMPONENT(PlayerLevelShelf)
public:
    Ref<MenuSettings> Menu;
    /// A template with a LevelMassage (its models, crowns and colour) copied per level.
    SceneObject LevelTemplate;
    /// Shows a broken level's problem.
    Ref<UIText> ProblemShower;
    /// Shown while one of the player's levels is chosen.
    SceneObject DeleteButton;
    /// The question asked before a level is deleted, and its text.
    SceneObject ConfirmDelete;
    Ref<UIText> ConfirmText;
    /// The name's colour for a level that cannot be played.
    Rgba BrokenColor{0.6f, 0.6f, 0.6f, 1};
    /// The levels folder; empty: the player's (the data folder's levels/).
    std::string LevelsFolder;

    void onBegin() override;
    void onLateFrame() override;
    /// Asks whether to delete the chosen level (one of the player's).
    void askDelete();
    /// Deletes the level asked about and shows the menu again without it.
    void confirmDelete();
    void cancelDelete();

    /// The player's levels as listed when the menu started.
    const std::vector<PlayerLevel>& levels() const { return levels_; }
    /// The index in LevelInfos of the first of them.
    int firstIndex() const { return first_; }
    /// The player's level chosen now, or null for a bundled one.
    const PlayerLevel* chosen() const;

private:
    std::filesystem::path folder() const;
    std::string signature() const;
    std::vector<PlayerLevel> levels_;
    int first_ = 0;
    std::string signature_;
    float sinceLook_ = 0;
    std::string asked_;  // the id of the level the question is about
    Rgba nameColor_{1, 1, 1, 1};
    Rgba playColor_{1, 1, 1, 1};
};

}  // namespace tap::game
