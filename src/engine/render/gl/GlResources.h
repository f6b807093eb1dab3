#pragma once
// GPU copies of meshes and textures, made on first use, and shader programs.
// Everything here needs a current OpenGL 3.3 context.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/gl/Gl.h"

namespace tap {

class Mesh;
class Texture;

/// Compiles and links a program; throws std::runtime_error with the driver's log.
/// With a program cache set, a program linked once is kept there as the driver's
/// binary (where the driver offers program binaries) and loaded from it next time.
GLuint buildProgram(const char* vertexSource, const char* fragmentSource, const char* label);

/// The folder where programs are kept between runs (empty: none, every program is
/// compiled). A binary is named by a hash of its sources and of the driver's vendor,
/// renderer and version strings, so a new driver or a changed shader compiles afresh;
/// one the driver refuses, or that is cut short, is compiled and written again.
/// Files are written to a temporary name and renamed; the folder is made private to
/// the user.
void setProgramCache(std::filesystem::path folder);
const std::filesystem::path& programCache();

/// What buildProgram did since the program started (benchmarks, tests).
struct ProgramCounts {
    int compiled = 0, loaded = 0, written = 0;
};
ProgramCounts programCounts();

/// The next level of a mip chain: each side halved (rounded down, at least 1), each
/// texel the bilinear sample of the larger level at its centre, with weights in
/// 256ths and rounded (where a side halves evenly, the rounded mean of two texels,
/// across and then down). `rgba`: width x height texels of four bytes.
void halveMip(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out);

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    size_t vertexCount = 0;
};

/// Mesh vertices live in attributes 0 (position), 1 (normal) and 2 (uv); the
/// per-instance model rows take 3, 4 and 5 and are pointed at the instance buffer
/// for each draw.
class MeshCache {
public:
    ~MeshCache();
    const GpuMesh& get(const Mesh& mesh);
    void clear();

private:
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
};

/// Textures keyed by the asset; a texture whose asset is gone is freed by prune().
class TextureCache {
public:
    ~TextureCache();
    GLuint get(const std::shared_ptr<Texture>& texture);
    GLuint get(const Texture& texture);
    /// A 1 x 1 white texture (for untextured draws).
    GLuint white();
    void prune();
    void clear();

private:
    struct Entry {
        GLuint id = 0;
        std::weak_ptr<Texture> owner;
        const void* data = nullptr;  // the pixel buffer uploaded, to notice a new picture
        bool tracked = false;  // owned through a shared pointer: freed when it expires
    };
    GLuint upload(const Texture& t);
    std::unordered_map<const Texture*, Entry> textures_;
    GLuint white_ = 0;
    GLint maxSize_ = 0;  // the device's GL_MAX_TEXTURE_SIZE, asked once
};

}  // namespace tap
