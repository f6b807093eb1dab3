#include "engine/app/SceneList.h"

#include <thread>

#include "engine/log/Log.h"
#include "engine/render/Quality.h"
#include "engine/world/World.h"

namespace tap {

SceneList::SceneList(World& world) : world_(world) {}

SceneList::~SceneList() {
    // A load still under way finishes reading before the world goes.
    if (background_.valid()) background_.wait();
}

void SceneList::setProject(Project project) {
    // The project names the quality levels; the level chosen stays the program's.
    world_.service<Quality>().setNames(project.qualityNames);
    project_ = std::move(project);
}

std::filesystem::path SceneList::fileOf(int number) const {
    if (const Added* a = added(number)) return a->file;
    if (!project_) return {};
    return project_->scenePath(number);
}

const SceneList::Added* SceneList::added(int number) const {
    int first = project_ ? project_->sceneCount() : 0;
    if (number < first || number - first >= static_cast<int>(added_.size())) return nullptr;
    return &added_[static_cast<size_t>(number - first)];
}

SceneReadOptions SceneList::optionsFor(int number) const {
    SceneReadOptions o;
    o.buildIndex = number;
    if (const Added* a = added(number)) o.projectFolder = a->folder;
    else if (project_) o.projectFolder = project_->folder;
    return o;
}

int SceneList::addScene(const std::filesystem::path& file, const std::filesystem::path& folder, Prepare prepare) {
    int first = project_ ? project_->sceneCount() : 0;
    for (size_t i = 0; i < added_.size(); ++i)
        if (added_[i].file == file) {
            added_[i].folder = folder;
            added_[i].prepare = std::move(prepare);
            return first + static_cast<int>(i);
        }
    added_.push_back({file, folder, std::move(prepare)});
    return first + static_cast<int>(added_.size()) - 1;
}

void SceneList::report(const Problems& problems) {
    lastProblems_ = problems;
    for (auto& p : problems) log().error(p.text());
}

bool SceneList::loadFile(const std::filesystem::path& file, int buildIndex, LoadDone done) {
    swapPending_ = false;  // a load asked for now wins over a background one waiting to swap
    world_.switchScene([this, file, buildIndex, done = std::move(done)](World& w) -> std::unique_ptr<Scene> {
        // A file other than the one added under this number (hot reload of a project's
        // scene, tools) resolves in the project as before.
        const Added* a = added(buildIndex);
        if (a && a->file != file) a = nullptr;
        SceneReadOptions o;
        o.buildIndex = buildIndex;
        if (a) o.projectFolder = a->folder;
        else if (project_) o.projectFolder = project_->folder;
        SceneLoadResult r = loadSceneFile(w, file, o);
        if (!r.ok()) report(r.problems);
        else if (a && a->prepare) a->prepare(*r.scene);
        else {
            lastFile_ = file;
            lastFileScene_ = r.scene->name();
        }
        if (done) done(r);
        return std::move(r.scene);
    });
    return true;
}

bool SceneList::load(int number) {
    std::filesystem::path file = fileOf(number);
    if (file.empty()) {
        log().error("scene list: there is no scene number " + std::to_string(number));
        return false;
    }
    return loadFile(file, number);
}

bool SceneList::load(std::string_view name) {
    int n = project_ ? project_->sceneNumber(name) : -1;
    if (n < 0) {
        log().error("scene list: there is no scene named '" + std::string(name) + "'");
        return false;
    }
    return load(n);
}

bool SceneList::loadInBackground(int number) {
    std::filesystem::path file = fileOf(number);
    if (file.empty()) {
        log().error("scene list: there is no scene number " + std::to_string(number));
        return false;
    }
    if (background_.valid() || swapPending_) {
        queued_ = number;
        return true;
    }
    SceneReadOptions o = optionsFor(number);
    World* w = &world_;
    background_ = std::async(std::launch::async, [w, file, o] { return prepareSceneFile(*w, file, o); });
    return true;
}

bool SceneList::loadInBackground(std::string_view name) {
    int n = project_ ? project_->sceneNumber(name) : -1;
    if (n < 0) {
        log().error("scene list: there is no scene named '" + std::string(name) + "'");
        return false;
    }
    return loadInBackground(n);
}

bool SceneList::reload() {
    const Scene& s = world_.scene();
    if (project_ && s.buildIndex() >= 0 && s.buildIndex() < project_->sceneCount()) return load(s.buildIndex());
    if (added(s.buildIndex())) return load(s.buildIndex());
    // A scene read from a file, however it was opened (`tapline play FILE`, a tool),
    // is read again from that file.
    if (const SceneSource* source = s.findData<SceneSource>(); source && !source->file.empty())
        return loadFile(source->file, s.buildIndex());
    // A scene file loaded on its own (tools, tests) is found again by its path.
    if (!lastFile_.empty() && lastFileScene_ == s.name() && (!project_ || project_->sceneNumber(s.name()) < 0))
        return loadFile(lastFile_, s.buildIndex());
    return load(std::string_view(s.name()));
}

void SceneList::endOfFramePhase() {
    if (!background_.valid()) return;
    if (background_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    auto result = std::make_shared<SceneReadResult>(background_.get());
    if (!result->ok()) {
        report(result->problems);
        if (queued_) {
            int n = *queued_;
            queued_.reset();
            loadInBackground(n);
        }
        return;
    }
    // The swap happens at the next frame's end, where every scene switch happens;
    // attaching the components runs there, on the world's thread.
    swapPending_ = true;
    world_.switchScene([this, result](World&) -> std::unique_ptr<Scene> {
        swapPending_ = false;
        std::unique_ptr<Scene> s = result->prepared->finish();
        if (const Added* a = added(s->buildIndex()); a && a->prepare) a->prepare(*s);
        if (queued_) {
            int n = *queued_;
            queued_.reset();
            loadInBackground(n);
        }
        return s;
    });
}

}  // namespace tap
