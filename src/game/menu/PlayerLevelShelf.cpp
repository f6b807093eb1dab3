/*
 * Adds the player's own levels to the level select and keeps them in step with the levels folder.
 * onBegin lists the folder, appends one LevelMassage per level to LevelInfos and registers the
 * playable ones with the SceneList. From then on onLateFrame works out the chosen level from the
 * shared MenuSettings::NowLevelId, tints the menu for a broken one and compares folder signatures.
 * A changed signature or a successful deletion ends in a scene reload, so the list is built afresh
 * rather than patched in place.
 */
#include "game/menu/PlayerLevelShelf.h"

#include <algorithm>
#include <system_error>

#include "engine/app/SceneList.h"
#include "engine/audio/AudioClip.h"
#include "engine/log/Log.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIGraphics.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"
#include "game/menu/LevelSelect.h"

namespace tap::game {

namespace fs = std::filesystem;

void usePlayerLevelKeys(Scene& scene, const PlayerLevel& level) {
    for (Ref<MainLine> line : scene.findAll<MainLine>()) {
        line->PerSet = level.perKey();
        line->DiaSet = level.diaKey();
        line->CroSet = level.croKey();
    }
}

// The callback captures the level by value, so it still has the keys after the caller's
// PlayerLevel or the shelf's list is gone.
int addPlayerLevelScene(World& world, const PlayerLevel& level) {
    return world.service<tap::SceneList>().addScene(level.scene, level.folder,
                                                      [level](Scene& scene) { usePlayerLevelKeys(scene, level); });
}

fs::path PlayerLevelShelf::folder() const { return LevelsFolder.empty() ? playerLevelsFolder() : fs::path(LevelsFolder); }

// What changes when a level is added, taken away or rewritten: the folders' names and
// the times of their manifests and scenes.
std::string PlayerLevelShelf::signature() const {
    std::string s;
    std::error_code ec;
    std::vector<std::string> names;
    // Errors go into ec instead of being thrown: a folder that cannot be opened ends the loop at
    // once and gives an empty signature.
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.') names.push_back(name);
    }
    // Directory order is unspecified, so without the sort an unchanged folder could yield a
    // different string and cause a needless reload.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        s += name;
        for (const char* file : {LevelManifest::kFileName, "level.json"}) {
            std::error_code e;
            // A file whose time cannot be read counts as "-", so its appearing or vanishing
            // changes the string too. A folder a with a manifest time of 5 and no level.json gives
            // a:5:- and a line break.
            auto t = fs::last_write_time(folder() / name / file, e);
            s += ':';
            s += e ? std::string("-") : std::to_string(t.time_since_epoch().count());
        }
        s += "\n";
    }
    return s;
}

void PlayerLevelShelf::onBegin() {
    Menu = world().findFirst<MenuSettings>();
    MenuSettings& menu = *Menu;
    levels_ = listPlayerLevels(folder());
    signature_ = signature();
    first_ = static_cast<int>(menu.LevelInfos.size());
    for (size_t i = 0; i < levels_.size(); ++i) {
        const PlayerLevel& level = levels_[i];
        SceneObject entry = world().clone(LevelTemplate, {}, Quat{}, menu.LevelModelHolder);
        entry.setLocalPosition({MenuSettings::kModelSpacing * static_cast<float>(first_ + static_cast<int>(i)), 0, 0});
        entry.setName("Player Level " + level.id);
        Ref<LevelMassage> record = entry.get<LevelMassage>();
        record->LevelNames = level.name;
        record->ThisLevelPerGeter = level.perKey();
        record->ThisLevelDiamondGeter = level.diaKey();
        record->ThisLevelCrownGeter = level.croKey();
        // A broken level keeps its entry in the menu, but nothing is added to the SceneList for it
        // and -1 stands in place of a scene number.
        record->SceneId = level.playable() ? addPlayerLevelScene(world(), level) : -1;
        if (!level.music.empty()) {
            try {
                record->ThisLevelSound = AudioClip::load(level.music);
            } catch (const std::exception& e) {
                log().warning("player level " + level.id + ": no preview: " + e.what());
            }
        }
        menu.LevelInfos.push_back(record);
    }
    // A level deleted since the menu was last shown: the last one is chosen instead.
    auto count = static_cast<int32_t>(menu.LevelInfos.size());
    // With six levels left and NowLevelId at 7, the choice becomes 5 and NowLevelModelX minus five
    // spacings; with no level left, the max keeps the id at 0.
    if (MenuSettings::NowLevelId >= count) {
        MenuSettings::NowLevelId = std::max(0, count - 1);
        MenuSettings::NowLevelModelX = -MenuSettings::kModelSpacing * static_cast<float>(MenuSettings::NowLevelId);
    }
    // The normal colours are saved before onLateFrame first tints anything, as it needs them to
    // undo the grey.
    nameColor_ = menu.NameShower->color;
    // If PlayButton is not set at this point, the image is sought on the first PlayLevel's object;
    // if that finds none either, playColor_ stays white.
    if (auto image = menu.PlayButton ? menu.PlayButton.object().get<UIImage>() : Ref<UIImage>{})
        playColor_ = image->color;
    else if (auto play = world().findFirst<PlayLevel>())
        if (auto img = play.object().get<UIImage>()) playColor_ = img->color;
    ConfirmDelete.setActive(false);
}

// With first_ at 3 and two player levels, NowLevelId 4 gives the second one, while 2 and 5 give
// null. The pointer leads into levels_, so it holds only until onBegin fills that list again.
const PlayerLevel* PlayerLevelShelf::chosen() const {
    int i = MenuSettings::NowLevelId - first_;
    if (i < 0 || i >= static_cast<int>(levels_.size())) return nullptr;
    return &levels_[static_cast<size_t>(i)];
}

void PlayerLevelShelf::onLateFrame() {
    MenuSettings& menu = *Menu;
    const PlayerLevel* level = chosen();
    bool broken = level && !level->playable();
    DeleteButton.setActive(level != nullptr);
    menu.NameShower->color = broken ? BrokenColor : nameColor_;
    ProblemShower.object().setActive(broken);
    if (broken) ProblemShower->text = "无法开始 Cannot start: " + level->problem;
    SceneObject play = menu.PlayButton.object();
    play.get<UIImage>()->color = broken ? BrokenColor : playColor_;
    // The arrows' rest turns the play button back on; a broken level keeps it off.
    if (broken) play.get<UIButton>()->interactable = false;

    // A level added or taken away shows without leaving the menu.
    sinceLook_ += world().deltaTime();
    // An open question holds the check back, since a reload would take it off the screen.
    // sinceLook_ goes on counting, so an overdue look happens on the first late frame after it
    // closes.
    if (sinceLook_ >= 1 && !ConfirmDelete.activeSelf()) {
        sinceLook_ = 0;
        if (signature() != signature_) {
            log().info("the player's levels changed: the menu shows them again");
            world().service<tap::SceneList>().reload();
        }
    }
}

// Keeps the id rather than an index or pointer, so confirmDelete removes the level named in the
// question even if the choice has moved since.
void PlayerLevelShelf::askDelete() {
    const PlayerLevel* level = chosen();
    if (!level) return;
    asked_ = level->id;
    ConfirmText->text = "删除「" + level->name + "」？ Delete \"" + level->name + "\"?";
    ConfirmDelete.setActive(true);
}

void PlayerLevelShelf::confirmDelete() {
    ConfirmDelete.setActive(false);
    auto it = std::find_if(levels_.begin(), levels_.end(), [&](const PlayerLevel& l) { return l.id == asked_; });
    asked_.clear();
    if (it == levels_.end()) return;
    std::string error;
    // On failure the error is logged and the menu keeps its list; only a deletion that worked
    // leads to the reload.
    if (!deletePlayerLevel(*it, error)) {
        log().error(error);
        return;
    }
    log().info("deleted the level " + it->folder.string());
    world().service<tap::SceneList>().reload();
}

void PlayerLevelShelf::cancelDelete() {
    asked_.clear();
    ConfirmDelete.setActive(false);
}

}  // namespace tap::game

TAP_REGISTER(tap::game::PlayerLevelShelf, tap::Behaviour) {
    t.menu("Tapline/Menu/PlayerLevelShelf");
    t.help("The player's own levels (the data folder's levels/) in the level select, after the bundled ones; a "
           "broken one greyed with its problem; deleting one asks first. It must come before MenuSettings.");
    TAP_FIELD(Menu).help("set at the start to the scene's MenuSettings");
    TAP_FIELD(LevelTemplate).help("a template with a LevelMassage, its models and crowns, copied for each level");
    TAP_FIELD(ProblemShower).help("the text that shows why a level cannot be played");
    TAP_FIELD(DeleteButton).help("shown while one of the player's levels is chosen");
    TAP_FIELD(ConfirmDelete).help("the question asked before a level is deleted");
    TAP_FIELD(ConfirmText).help("the question's text");
    TAP_FIELD(BrokenColor).help("the colour of the name and the play button of a level that cannot be played");
    TAP_FIELD(LevelsFolder).hidden();
    t.method("askDelete", &PlayerLevelShelf::askDelete);
    t.method("confirmDelete", &PlayerLevelShelf::confirmDelete);
    t.method("cancelDelete", &PlayerLevelShelf::cancelDelete);
}
