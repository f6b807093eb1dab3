#include "engine/render/gl/GlResources.h"

#include <stdexcept>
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

GLuint buildProgram(const char* vs, const char* fs, const char* label) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, label);
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, label);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        glDeleteProgram(p);
        throw std::runtime_error(std::string("program '") + label + "' does not link: " + log);
    }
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

GLuint TextureCache::upload(const Texture& t) {
    GLuint id;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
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

GLuint TextureCache::get(const Texture& t) {
    if (t.width <= 0 || t.height <= 0 || t.pixels.size() < static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4)
        return white();
    // Pictures are held to Texture::kMaxSize when read; a device that takes less draws
    // a bigger one plain white rather than fail the upload.
    if (!maxSize_) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize_);
    if (maxSize_ > 0 && (t.width > maxSize_ || t.height > maxSize_)) return white();
    Entry& e = textures_[&t];
    if (e.id && e.data == t.pixels.data()) return e.id;
    if (e.id) glDeleteTextures(1, &e.id);
    e.id = upload(t);
    e.data = t.pixels.data();
    return e.id;
}

GLuint TextureCache::white() {
    if (!white_) {
        Texture t;
        t.width = t.height = 1;
        t.pixels = {255, 255, 255, 255};
        white_ = upload(t);
    }
    return white_;
}

void TextureCache::prune() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.tracked && it->second.owner.expired()) {
            glDeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tap
