// Loading a scene of 10,000 objects, next to parsing its JSON alone (nlohmann's parse,
// and the engine's own); reading the first level's pictures as a world that draws
// nothing reads them and as one that draws.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/base/JsonText.h"
#include "engine/io/SceneFile.h"
#include "engine/render/Texture.h"
#include "engine/world/World.h"

#include "LevelText.h"

namespace {

void BM_ParseJsonOnly(benchmark::State& state) {
    const std::string& text = tap::bench::levelText();
    for (auto _ : state) {
        auto doc = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMillisecond);

// The same text through the engine's own parse (the quick one, nlohmann's for what it
// declines): the load's parse alone, so what the load adds over it reads off too.
void BM_ParseJsonText(benchmark::State& state) {
    const std::string& text = tap::bench::levelText();
    for (auto _ : state) {
        nlohmann::json doc;
        std::string error;
        if (!tap::parseJsonText(text, doc, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJsonText)->Unit(benchmark::kMillisecond);

void BM_LoadScene10k(benchmark::State& state) {
    const std::string& text = tap::bench::levelText();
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
    tap::SceneLoadResult r = tap::loadScene(world, tap::bench::levelText());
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
