// libFuzzer harness of the scene reader: any text, read and checked as a scene file of
// the project in fuzz/project (assets and instances resolve there), and built when it
// reads without problems. Nothing may crash, leak, hang or take unbounded memory; a
// sanitizer report or a libFuzzer limit (time, memory) is a failure.
//
//   build/clang/fuzz/scene_read_fuzz -max_total_time=600 CORPUS fuzz/corpus/scene
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/io/SceneFile.h"
#include "engine/world/World.h"

#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tap::SceneReadOptions o;
    o.projectFolder = TAPLINE_FUZZ_PROJECT;
    o.fileLabel = "fuzz.json";
    o.maxObjects = 20000;  // a fuzz input stays small; the reader's own bound is tested elsewhere
    tap::World& w = tap::fuzz::world();
    tap::SceneLoadResult r =
        tap::loadScene(w, std::string_view(reinterpret_cast<const char*>(data), size), o);
    if (r.ok()) {
        // Built scenes go live for a frame: what the reader let through must run.
        w.setScene(std::move(r.scene));
        w.step(1.f / 60);
    }
    return 0;
}
