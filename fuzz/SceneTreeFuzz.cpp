// libFuzzer harness of large and deep scenes: the bytes choose a tree (each object's
// parent among those before it, so chains thousands deep are near at hand, which
// objects are switched off and in what order the file lists them); the scene is read,
// goes live for a frame, is switched off and on at its roots, and taken down. Nothing
// may overflow the stack or take longer than the tree is large.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/io/SceneFile.h"
#include "engine/world/World.h"

#include "FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each byte is an object: under 0x80 it is the child of the object before it (a
    // chain), else the child of the object (byte & 0x3f) places back, or a root when
    // that is before the first. Bit 6 of a chain byte switches it off. Each input may
    // also be read fifty times longer: the first byte's low bits repeat it.
    if (size == 0) return 0;
    const size_t repeat = 1 + (data[0] & 0x3f);
    const size_t n = std::min<size_t>((size - 1) * repeat, 60000);
    std::string objects = "[";
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = data[1 + i % (size - 1)];
        long parent = b < 0x80 ? long(i) - 1 : long(i) - 1 - long(b & 0x3f);
        objects += (i ? ",{" : "{") + std::string("\"id\": \"o") + std::to_string(i) + "\"";
        if (parent >= 0) objects += ", \"parent\": \"o" + std::to_string(parent) + "\"";
        if (b < 0x80 && (b & 0x40)) objects += ", \"active\": false";
        objects += "}";
    }
    objects += "]";
    // Listed children first when the first byte's top bit is set: linking must not care.
    std::string text = "{\"objects\": " + objects + "}";
    if (data[0] & 0x80) {
        std::string reversed = "[";
        // The same objects listed backwards.
        std::vector<std::string> entries;
        size_t from = 1;
        for (size_t i = 1, depth = 0; i < objects.size(); ++i) {
            if (objects[i] == '{') ++depth;
            if (objects[i] == '}' && --depth == 0) {
                entries.push_back(objects.substr(from, i + 1 - from));
                from = i + 2;
            }
        }
        for (size_t i = entries.size(); i-- > 0;) reversed += entries[i] + (i ? "," : "");
        text = "{\"objects\": " + reversed + "]}";
    }
    tap::SceneReadOptions o;
    o.fileLabel = "tree.json";
    tap::World& w = tap::fuzz::world();
    tap::SceneLoadResult r = tap::loadScene(w, text, o);
    if (!r.ok()) std::abort();  // every tree made here is a valid scene
    w.setScene(std::move(r.scene));
    w.step(1.f / 60);
    for (tap::SceneObject root : w.scene().roots()) {
        root.setActive(false);
        root.setActive(true);
    }
    w.setScene(tap::loadScene(w, std::string_view("{\"objects\": []}"), o).scene);
    return 0;
}
