#pragma once
// Flat, textured, coloured triangles in window pixels (x right, y up from the bottom
// left): the UI and the lens flare. Consecutive triangles with the same texture and
// blending go out in one draw call.

#include <cstddef>
#include <vector>

#include "engine/render/gl/Gl.h"

namespace tap {

struct SpriteVertex {
    float x, y, u, v;
    float r, g, b, a;
};

class SpriteBatch {
public:
    SpriteBatch();
    ~SpriteBatch();
    SpriteBatch(const SpriteBatch&) = delete;
    SpriteBatch& operator=(const SpriteBatch&) = delete;

    /// Starts drawing on a target of `width` x `height` pixels.
    void begin(int width, int height);
    /// Triangles (three vertices each) with `texture`; additive blending adds light.
    void add(GLuint texture, const SpriteVertex* vertices, size_t count, bool additive = false);
    /// An axis-aligned quad, uv (u0, v0) at its bottom left.
    void quad(GLuint texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
              const float rgba[4], bool additive = false);
    void end();
    int drawCalls() const { return drawCalls_; }

private:
    void flush();
    GLuint program_ = 0, vao_ = 0, vbo_ = 0;
    GLint screenLoc_ = -1;
    std::vector<SpriteVertex> vertices_;
    GLuint texture_ = 0;
    bool additive_ = false;
    int drawCalls_ = 0;
};

}  // namespace tap
