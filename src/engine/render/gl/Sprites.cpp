/*
 * Gathers vertices on the CPU and streams them through one GL buffer, issuing a draw when the
 * texture or blending changes or the batch ends. A pass runs begin, then add or quad, then end.
 * begin sets the viewport, depth, culling and blend switches that the later draws rely on, so GL
 * state changed in between affects vertices still waiting in vertices_.
 */
#include "engine/render/gl/Sprites.h"

#include "engine/render/gl/GlResources.h"

namespace tap {

namespace {

// Pixels become clip coordinates here: on a target 800 wide, x = 0 gives -1, 400 gives 0 and 800
// gives 1.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

}  // namespace

SpriteBatch::SpriteBatch() {
    program_ = buildProgram(kVertex, kFragment, "sprites");
    screenLoc_ = glGetUniformLocation(program_, "uScreen");
    glUseProgram(program_);
    // The sampler reads texture unit 0, the unit flush binds to; the program must be in use for
    // this call to reach it.
    glUniform1i(glGetUniformLocation(program_, "uTexture"), 0);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    // glVertexAttribPointer records the buffer bound at that moment, so this bind has to come
    // before the attribute setup.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    auto stride = static_cast<GLsizei>(sizeof(SpriteVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SpriteVertex, r)));
    glBindVertexArray(0);
}

SpriteBatch::~SpriteBatch() {
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
}

void SpriteBatch::begin(int width, int height) {
    drawCalls_ = 0;
    vertices_.clear();
    glUseProgram(program_);
    // A zero or negative size becomes 1, since the vertex shader divides by uScreen.
    glUniform2f(screenLoc_, static_cast<float>(width > 0 ? width : 1), static_cast<float>(height > 0 ? height : 1));
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
}

void SpriteBatch::add(GLuint texture, const SpriteVertex* v, size_t count, bool additive) {
    if (count == 0) return;
    // Waiting vertices must go out before texture_ and additive_ change, because flush draws with
    // the stored values.
    if (!vertices_.empty() && (texture != texture_ || additive != additive_)) flush();
    texture_ = texture;
    additive_ = additive;
    vertices_.insert(vertices_.end(), v, v + count);
}

void SpriteBatch::quad(GLuint texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                       const float c[4], bool additive) {
    // Two triangles that share the diagonal from (x0, y0) to (x1, y1).
    SpriteVertex q[6] = {
        {x0, y0, u0, v0, c[0], c[1], c[2], c[3]}, {x1, y0, u1, v0, c[0], c[1], c[2], c[3]},
        {x1, y1, u1, v1, c[0], c[1], c[2], c[3]}, {x0, y0, u0, v0, c[0], c[1], c[2], c[3]},
        {x1, y1, u1, v1, c[0], c[1], c[2], c[3]}, {x0, y1, u0, v1, c[0], c[1], c[2], c[3]},
    };
    add(texture, q, 6, additive);
}

void SpriteBatch::flush() {
    if (vertices_.empty()) return;
    glUseProgram(program_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(SpriteVertex)), vertices_.data(),
                 GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Normal blending treats alpha separately, with a source factor of one: alpha 0.5 over an
    // empty target leaves 0.5, where GL_SRC_ALPHA would leave 0.25.
    if (additive_) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    ++drawCalls_;
    vertices_.clear();
    glBindVertexArray(0);
}

void SpriteBatch::end() {
    flush();
    // Restores normal blending in case the last run was additive.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace tap
