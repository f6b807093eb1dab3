// Loading a scene of 10,000 objects, next to parsing its JSON alone; reading the first
// level's pictures as a world that draws nothing reads them and as one that draws.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/io/SceneFile.h"
#include "engine/render/Texture.h"
#include "engine/world/World.h"

namespace {

// A level-sized scene: 10,000 objects in 100 groups, each with a transform, a mesh
// renderer naming shared assets and a behaviour with a few fields.
const std::string& levelText() {
    static const std::string text = [] {
        std::string s = R"({"assets": [{"id": "box", "type": "Mesh", "primitive": "cube"},
            {"id": "floor", "type": "Material", "color": [0.8, 0.8, 0.9, 1]}], "objects": [)";
        for (int i = 0; i < 10000; ++i) {
            if (i) s += ",\n";
            bool group = i % 100 == 0;
            s += R"({"id": "o)" + std::to_string(i) + R"(", "name": "Block )" + std::to_string(i) + "\"";
            if (!group) s += R"(, "parent": "o)" + std::to_string(i / 100 * 100) + "\"";
            s += R"(, "position": [)" + std::to_string(i % 100) + R"(.5, 0, )" + std::to_string(i / 100) +
                 R"(], "rotation": [0, 90, 0], "scale": [1, 0.5, 1], "components": [)"
                 R"({"type": "MeshRenderer", "mesh": "box", "sharedMaterial": "floor"},)"
                 R"({"type": "DemoRunner", "Speed": 3.25}]})";
        }
        return s + "]}";
    }();
    return text;
}

void BM_ParseJsonOnly(benchmark::State& state) {
    const std::string& text = levelText();
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMillisecond);

void BM_LoadScene10k(benchmark::State& state) {
    const std::string& text = levelText();
    tap::World world;
    for (auto _ : state) {
        tap::SceneLoadResult r = tap::loadScene(world, text);
        if (!r.ok()) state.SkipWithError(tap::problemsText(r.problems).c_str());
        state.PauseTiming();
        r.scene.reset();  // tearing the scene down is not loading it
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadScene10k)->Unit(benchmark::kMillisecond);

void BM_WriteScene10k(benchmark::State& state) {
    tap::World world;
    tap::SceneLoadResult r = tap::loadScene(world, levelText());
    for (auto _ : state) benchmark::DoNotOptimize(tap::writeSceneText(*r.scene));
}
BENCHMARK(BM_WriteScene10k)->Unit(benchmark::kMillisecond);

// The first level's seven PNG pictures (17 kB in all): header only, the pixels left to
// the first reader (argument 0: a headless world), and decoded at once (1).
void BM_ReadLevelPictures(benchmark::State& state) {
    const auto when = state.range(0) == 0 ? tap::Texture::Pixels::WhenNeeded : tap::Texture::Pixels::Now;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(TAPLINE_SOURCE_DIR "/content/levels/first"))
        if (e.path().extension() == ".png") files.push_back(e.path());
    if (files.empty()) return state.SkipWithError("no pictures in the first level");
    for (auto _ : state)
        for (const auto& f : files) {
            auto t = tap::Texture::read(f, when);
            if (!t) return state.SkipWithError(t.error().c_str());
            benchmark::DoNotOptimize(t->get());
        }
}
BENCHMARK(BM_ReadLevelPictures)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
