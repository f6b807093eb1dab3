/*
 * Builds shader programs and copies meshes and textures to the GPU when they are first asked for.
 * buildProgram hashes the sources and the driver's strings into a file name, tries the binary
 * stored there and otherwise compiles, links and stores one; a failed store costs only another
 * compile next time. The mesh and texture caches find entries by the asset's address and send the
 * data again when a cheap check (element counts, or the pixel buffer's address) shows a change.
 */
#include "engine/render/gl/GlResources.h"

#include "engine/base/Files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace tap {

namespace {

GLuint compile(GLenum kind, const char* source, const char* label) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        glDeleteShader(s);
        throw std::runtime_error(std::string("shader '") + label + "' does not compile: " + log);
    }
    return s;
}

}  // namespace

namespace {

std::filesystem::path& cacheFolder() {
    static std::filesystem::path folder;
    return folder;
}
ProgramCounts counts;

// FNV-1a: xor the byte in, then multiply. Taking the running hash as `h` lets calls be chained:
// hashing "ab" and then "c" gives the same value as hashing "abc".
uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}
uint64_t fnv(uint64_t h, const char* text) { return fnv(h, text ? text : "", text ? std::strlen(text) : 0); }

const char* glString(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

bool binariesOffered() {
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    return formats > 0;
}

// A cache file: a header (magic, the binary's format and length, a hash of it), then
// the binary.
struct BinaryHeader {
    // Written and read as raw bytes in the machine's own layout: 8 + 4 + 4 + 8 = 24 bytes.
    // Changing a field needs a different magic, or files already stored would be read wrongly.
    char magic[8] = {'T', 'A', 'P', 'P', 'R', 'O', 'G', '1'};
    uint32_t format = 0;
    uint32_t length = 0;
    uint64_t hash = 0;
};

bool linked(GLuint p) {
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok != 0;
}

GLuint loadBinary(const std::filesystem::path& file) {
    auto bytes = readFile(file, sizeof(BinaryHeader) + (64u << 20));
    BinaryHeader h, want;
    if (!bytes || bytes->size() < sizeof h) return 0;
    std::memcpy(&h, bytes->data(), sizeof h);
    // The length must match what follows the header exactly: a 1000-byte binary needs a 1024-byte
    // file, so both a cut and a grown one are refused.
    if (std::memcmp(h.magic, want.magic, sizeof h.magic) != 0 || h.length == 0 || h.length != bytes->size() - sizeof h)
        return 0;
    std::vector<char> data(bytes->begin() + sizeof h, bytes->end());
    if (fnv(0xcbf29ce484222325ull, data.data(), data.size()) != h.hash) return 0;
    GLuint p = glCreateProgram();
    glProgramBinary(p, h.format, data.data(), static_cast<GLsizei>(data.size()));
    // An unknown format raises a GL error, while a binary the driver no longer accepts shows as a
    // failed link, so both are asked.
    if (glGetError() != GL_NO_ERROR || !linked(p)) {
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

void writeBinary(GLuint p, const std::filesystem::path& file) {
    GLint length = 0;
    glGetProgramiv(p, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;
    std::vector<char> data(static_cast<size_t>(length));
    BinaryHeader h;
    GLenum format = 0;
    GLsizei got = 0;
    glGetProgramBinary(p, length, &got, &format, data.data());
    if (glGetError() != GL_NO_ERROR || got <= 0) return;
    // The driver may write fewer bytes than it announced; the length and hash in the header must
    // describe only those written.
    data.resize(static_cast<size_t>(got));
    h.format = format;
    h.length = static_cast<uint32_t>(got);
    h.hash = fnv(0xcbf29ce484222325ull, data.data(), data.size());
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    ::chmod(file.parent_path().c_str(), 0700);
    std::string text(reinterpret_cast<const char*>(&h), sizeof h);
    text.append(data.data(), data.size());
    if (!writeFile(file, text, 0600)) return;
    ++counts.written;
}

GLuint compileAndLink(const char* vs, const char* fs, const char* label, bool retrievable) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, label);
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, label);
    GLuint p = glCreateProgram();
    // The hint takes effect at linking, so it has to come before glLinkProgram.
    if (retrievable) glProgramParameteri(p, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    if (!linked(p)) {
        char log[4096];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        glDeleteProgram(p);
        throw std::runtime_error(std::string("program '") + label + "' does not link: " + log);
    }
    ++counts.compiled;
    return p;
}

}  // namespace

void setProgramCache(std::filesystem::path folder) { cacheFolder() = std::move(folder); }
const std::filesystem::path& programCache() { return cacheFolder(); }
ProgramCounts programCounts() { return counts; }

GLuint buildProgram(const char* vs, const char* fs, const char* label) {
    const std::filesystem::path& folder = cacheFolder();
    if (folder.empty() || !binariesOffered()) return compileAndLink(vs, fs, label, false);
    uint64_t h = 0xcbf29ce484222325ull;
    // The separator marks where the vertex source ends; without it, text moved from the end of one
    // source to the start of the other would leave the hash unchanged.
    for (const char* part : {vs, "\n--\n", fs, glString(GL_VENDOR), glString(GL_RENDERER), glString(GL_VERSION),
                             glString(GL_SHADING_LANGUAGE_VERSION)})
        h = fnv(h, part);
    char name[96];
    // The suffix takes 21 characters and the buffer holds 95, so a label over 74 characters would
    // cut into the hash.
    std::snprintf(name, sizeof name, "%s-%016llx.bin", label, static_cast<unsigned long long>(h));
    const std::filesystem::path file = folder / name;
    // Each call fetches one pending error; the limit of 16 ends the loop should the context go on
    // reporting them.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }  // errors of earlier calls are not the binary's
    if (GLuint p = loadBinary(file)) {
        ++counts.loaded;
        return p;
    }
    GLuint p = compileAndLink(vs, fs, label, true);
    writeBinary(p, file);
    return p;
}

MeshCache::~MeshCache() { clear(); }

void MeshCache::clear() {
    for (auto& [m, g] : meshes_) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    meshes_.clear();
}

// An entry counts as current while both counts match; the contents are not compared. The reference
// stays valid as other meshes are added, because unordered_map does not move its elements, but not
// past clear().
const GpuMesh& MeshCache::get(const Mesh& mesh) {
    auto it = meshes_.find(&mesh);
    if (it != meshes_.end() && it->second.vertexCount == mesh.vertices.size() &&
        it->second.indexCount == static_cast<GLsizei>(mesh.indices.size()))
        return it->second;
    GpuMesh& g = meshes_[&mesh];
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    // Bound first because the vertex array records the index buffer binding and, at each
    // glVertexAttribPointer, the buffer bound to GL_ARRAY_BUFFER.
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)), mesh.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    for (GLuint a = 3; a < 6; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    // Unbound so that a later index buffer binding does not end up in this mesh's vertex array.
    glBindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(mesh.indices.size());
    g.vertexCount = mesh.vertices.size();
    return g;
}

TextureCache::~TextureCache() { clear(); }

void TextureCache::clear() {
    for (auto& [t, e] : textures_) glDeleteTextures(1, &e.id);
    textures_.clear();
    if (white_) glDeleteTextures(1, &white_);
    white_ = 0;
}

// Works out the taps for columns and rows once, then blends each channel across in two rows and
// down between the results.
void halveMip(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out) {
    const int w = std::max(1, width / 2), h = std::max(1, height / 2);
    out.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // Where the centre of each smaller texel falls among the larger ones: the two
    // texels either side and the weight of the second, in 256ths.
    struct Tap {
        int a, b, weight;
    };
    auto taps = [](int from, int to) {
        std::vector<Tap> t(static_cast<size_t>(to));
        for (int i = 0; i < to; ++i) {
            const auto centre = static_cast<float>((i + 0.5) / to);
            // In 256ths of a texel, less half a texel because texel centres lie at .5. From 4 to
            // 2, i = 0 gives 0.25 * 4 * 256 - 128 = 128: texels 0 and 1, weight 128. From 5 to 2
            // it gives 192, so texel 1 weighs 192 of 256.
            const int fixed = static_cast<int>(std::lround(centre * static_cast<float>(from) * 256.f)) - 128;
            const int first = fixed >> 8;
            // Clamped for a side of 1 texel, where the second tap would be texel 1; both then read
            // texel 0.
            t[static_cast<size_t>(i)] = {std::clamp(first, 0, from - 1), std::clamp(first + 1, 0, from - 1), fixed & 255};
        }
        return t;
    };
    const std::vector<Tap> across = taps(width, w), down = taps(height, h);
    // Adding 128 rounds to nearest: between 10 and 13 at weight 128, (384 + 128) >> 8 = 2 gives
    // 12.
    auto lerp = [](int a, int b, int weight) { return a + (((b - a) * weight + 128) >> 8); };
    const auto row = static_cast<size_t>(width) * 4;
    uint8_t* o = out.data();
    for (const Tap& y : down) {
        const uint8_t* top = rgba + static_cast<size_t>(y.a) * row;
        const uint8_t* bottom = rgba + static_cast<size_t>(y.b) * row;
        for (const Tap& x : across)
            for (size_t k = 0; k < 4; ++k) {
                const size_t l = static_cast<size_t>(x.a) * 4 + k, r = static_cast<size_t>(x.b) * 4 + k;
                *o++ = static_cast<uint8_t>(lerp(lerp(top[l], top[r], x.weight), lerp(bottom[l], bottom[r], x.weight), y.weight));
            }
    }
}

// The caller owns the returned name; the texture is left bound to the active unit.
GLuint TextureCache::upload(const Texture& t) {
    GLuint id;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels().data());
    // The smaller levels are made here rather than by the driver: a software driver
    // draws each level with a program of its own, built at the first upload, which
    // costs the first frame more than the whole chain costs here.
    std::vector<uint8_t> level, next;
    const uint8_t* from = t.pixels().data();
    // Runs down to 1 x 1, as the mipmapped filter needs a complete chain: 5 x 2 gives 2 x 1, then
    // 1 x 1.
    for (int w = t.width, h = t.height, i = 1; w > 1 || h > 1; ++i) {
        halveMip(from, w, h, next);
        w = std::max(1, w / 2), h = std::max(1, h / 2);
        glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, next.data());
        // Swapped before `from` is set, so the next round reads the level just made and overwrites
        // the older buffer, not its own input.
        level.swap(next);
        from = level.data();
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return id;
}

GLuint TextureCache::get(const std::shared_ptr<Texture>& texture) {
    if (!texture) return white();
    GLuint id = get(*texture);
    Entry& e = textures_[texture.get()];
    e.owner = texture;
    e.tracked = true;
    return id;
}

// Entries made only through this overload stay untracked: prune() leaves them until clear().
GLuint TextureCache::get(const Texture& t) {
    // A picture read without its pixels is decoded here; one that did not decode has
    // none, and draws white.
    const std::vector<uint8_t>& pixels = t.pixels();
    if (t.width <= 0 || t.height <= 0 || pixels.size() < static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4)
        return white();
    // Pictures are held to Texture::kMaxSize when read; a device that takes less draws
    // a bigger one plain white rather than fail the upload.
    if (!maxSize_) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize_);
    if (maxSize_ > 0 && (t.width > maxSize_ || t.height > maxSize_)) return white();
    Entry& e = textures_[&t];
    // The buffer's address stands for the picture: pixels changed in place keep the old texture, a
    // new buffer replaces it.
    if (e.id && e.data == pixels.data()) return e.id;
    if (e.id) glDeleteTextures(1, &e.id);
    e.id = upload(t);
    e.data = pixels.data();
    return e.id;
}

GLuint TextureCache::white() {
    if (!white_) {
        Texture t;
        t.width = t.height = 1;
        t.pixels() = {255, 255, 255, 255};
        white_ = upload(t);
    }
    return white_;
}

void TextureCache::prune() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // Only the weak pointer is looked at, since the key may point to an asset already
        // destroyed.
        if (it->second.tracked && it->second.owner.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tap
