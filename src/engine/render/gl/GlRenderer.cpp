// Index of this file:
//   [GPU]          the programs, buffers and render targets the renderer keeps
//   [FRAME]        draw(): one frame, section by section
//   [LIGHTS]       the frame's lights and shadow views, the instances gathered
//   [UPLOAD]       the kept and the frame's instances sent to the GPU
//   [SHADOWS]      each shadow map's casters drawn into it
//   [TARGET]       the scene's target cleared to its sky or colour
//   [LIT]          the lit program's lights and shadows, and the opaque meshes
//   [POLYLINES]    camera-facing bands, in one call
//   [TRANSPARENT]  blended meshes, farthest first
//   [PARTICLES]    soft round quads, in one call
//   [WINDOW]       the target resolved and scaled into the window
//   [FLARES]       lens flares of the lights that have them
#include "engine/render/gl/GlRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/Polyline.h"
#include "engine/render/Quality.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Texture.h"
#include "engine/render/gl/FrameLights.h"
#include "engine/render/gl/GlResources.h"
#include "engine/render/gl/Shaders.h"
#include "engine/render/gl/Sprites.h"
#include "engine/scene/Scene.h"
#include "engine/world/World.h"

namespace tap {

namespace {

// Fog uniform locations of one program. find() is called once after the program is built; set()
// writes to whichever program is current, so glUseProgram must come first. A uniform the program
// lacks has location -1, which GL ignores on writing.
struct FogUniforms {
    GLint mode, color, params, camera;
    void find(GLuint p) {
        mode = glGetUniformLocation(p, "uFogMode");
        color = glGetUniformLocation(p, "uFogColor");
        params = glGetUniformLocation(p, "uFogParams");
        camera = glGetUniformLocation(p, "uCameraPos");
    }
    void set(const Fog& fog, glm::vec3 eye) const {
        // The numbers are a contract with the shaders: 0 is off, 1 linear, 2 exponential, and 3
        // stands for the remaining mode.
        int m = !fog.enabled ? 0 : fog.mode == FogMode::Linear ? 1 : fog.mode == FogMode::Exponential ? 2 : 3;
        glUniform1i(mode, m);
        glUniform3f(color, fog.color.r, fog.color.g, fog.color.b);
        glUniform3f(params, fog.start, fog.end, std::max(0.f, fog.density));
        glUniform3f(camera, eye.x, eye.y, eye.z);
    }
};

// 48 bytes: twelve floats, read as three attributes of four floats each.
constexpr GLsizei kInstanceStride = sizeof(Instance);

/// A framebuffer with a colour texture (multisampled when `samples` > 0) and a depth
/// renderbuffer; the renderer reads the texture to put the scene into the window.
struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = 0;
    // Does nothing while size and sample count stay the same, so it can be called each frame. It
    // leaves its framebuffer bound only after a rebuild, so callers bind the one they need
    // themselves.
    void ensure(int w, int h, int s) {
        if (fbo && w == width && h == height && s == samples) return;
        release();
        width = w, height = h, samples = s;
        glGenFramebuffers(1, &fbo);
        glGenTextures(1, &color);
        glGenRenderbuffers(1, &depth);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Multisampled textures have no filter or wrap state, so those parameters are set in the
        // other branch only.
        if (s > 0) {
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, color);
            glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, s, GL_RGBA8, w, h, GL_TRUE);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, color, 0);
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        } else {
            glBindTexture(GL_TEXTURE_2D, color);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // The default minifying filter expects mipmaps; with level 0 alone the texture would
            // be incomplete and could not be sampled. Linear filtering also smooths the picture
            // when it is scaled to the window.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        // The depth buffer must have as many samples as the colour texture, or the framebuffer is
        // incomplete. With s at 0 this is plain single-sampled storage.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("the scene framebuffer is incomplete");
    }
    // Can be called again or on a target that was never made: fbo is the sign that the three
    // objects exist, and it is zeroed with them.
    void release() {
        if (!fbo) return;
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &color);
        glDeleteRenderbuffers(1, &depth);
        fbo = color = depth = 0;
    }
};

/// A soft round spot for lens flares.
std::shared_ptr<Texture> flareTexture() {
    auto t = std::make_shared<Texture>();
    t->width = t->height = 64;
    std::vector<uint8_t>& pixels = t->pixels();
    pixels.resize(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Measured from texel centres on a scale of -1 to 1, so the spot is symmetric: column
            // 31 lies at -0.016 and column 32 at 0.016.
            float dx = (static_cast<float>(x) + 0.5f) / 32 - 1, dy = (static_cast<float>(y) + 0.5f) / 32 - 1;
            float r = std::sqrt(dx * dx + dy * dy);
            float a = std::clamp(1 - r, 0.f, 1.f);
            // Smoothstep, which flattens the falloff at the middle and the rim, so neither shows
            // an edge. Halfway out a stays 0.5 and is stored as 128; from radius 1 outwards it is
            // 0.
            a = a * a * (3 - 2 * a);
            uint8_t* p = &pixels[static_cast<size_t>(y * 64 + x) * 4];
            // White throughout, with the shape in alpha alone, so that a flare's own colour can
            // tint it.
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(a * 255));
        }
    return t;
}

}  // namespace

// [GPU] ------------------------------------------------------------------------

/// A depth texture, or an array of them, that shadow maps are drawn into and read
/// from with filtered comparisons.
struct ShadowTexture {
    GLuint tex = 0;
    // layers is 0 for a plain 2D texture and counts the slices of an array.
    int size = 0, layers = 0;
};

// Holds the renderer's GL objects for as long as the renderer lives. Building and destroying it
// both make GL calls, so a context must be current at each. The drawing helpers leave binding the
// right program to the caller.
struct GlRenderer::Gpu {
    MeshCache meshes;
    TextureCache textures;
    SpriteBatch sprites;

    GLuint lit = 0, depth = 0, sky = 0, particle = 0, line = 0, resolveProgram = 0, scaleProgram = 0;
    struct {
        GLint viewProj, color, emission, ambient, receive, lightCount, plainCount, firstCount, lightPos, lightDir,
            lightColor, lightCone, shadowParams, firstMatrix, layerMatrix;
        FogUniforms fog;
    } u{};
    GLint depthViewProj = -1;
    GLint skyInv = -1, skyEye = -1, skyZenith = -1, skyHorizon = -1;
    GLint particleViewProj = -1, particleRight = -1, particleUp = -1;
    FogUniforms particleFog{}, lineFog{};
    GLint lineViewProj = -1;
    GLint resolveSamples = -1;

    // packedVbo mirrors the draw list's packed array and keeps its contents between frames;
    // instanceVbo is refilled with what belongs to one frame.
    GLuint instanceVbo = 0, packedVbo = 0;
    // These are bytes, not instances. packedUsed is how much of packedVbo the last upload left
    // filled, which is what a move to a bigger buffer has to carry over.
    size_t instanceCapacity = 0, packedCapacity = 0, packedUsed = 0;
    // The core profile draws nothing without a vertex array bound, so passes that read no vertex
    // attributes bind this empty one.
    GLuint emptyVao = 0;
    GLuint particleVao = 0, particleCornerVbo = 0, particleVbo = 0;
    GLuint lineVao = 0, lineVbo = 0;
    GLuint shadowFbo = 0;
    ShadowTexture firstMap, layers;
    Target scene, resolve;
    std::shared_ptr<Texture> flare = flareTexture();
    int maxSamples = 0;

    /// Texture units of the lit program: its texture, the first shadow map, the array.
    static constexpr int kFirstMapUnit = 1, kLayersUnit = 2;

    Gpu() {
        using namespace shaders;
        lit = buildProgram(kLitVertex, kLitFragment, "lit");
        depth = buildProgram(kDepthVertex, kDepthFragment, "depth");
        sky = buildProgram(kSkyVertex, kSkyFragment, "sky");
        particle = buildProgram(kParticleVertex, kParticleFragment, "particles");
        line = buildProgram(kLineVertex, kLineFragment, "lines");
        resolveProgram = buildProgram(kResolveVertex, kResolveFragment, "resolve");
        scaleProgram = buildProgram(kScaleVertex, kScaleFragment, "scale");
        auto L = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
        u.viewProj = L(lit, "uViewProj");
        u.color = L(lit, "uColor");
        u.emission = L(lit, "uEmission");
        u.ambient = L(lit, "uAmbient");
        u.receive = L(lit, "uReceiveShadows");
        u.lightCount = L(lit, "uLightCount");
        u.lightPos = L(lit, "uLightPos");
        u.lightDir = L(lit, "uLightDir");
        u.lightColor = L(lit, "uLightColor");
        u.lightCone = L(lit, "uLightCone");
        u.plainCount = L(lit, "uPlainCount");
        u.firstCount = L(lit, "uFirstCount");
        u.shadowParams = L(lit, "uShadowParams");
        u.firstMatrix = L(lit, "uFirstMatrix");
        u.layerMatrix = L(lit, "uLayerMatrix");
        u.fog.find(lit);
        // Sampler units are stored in the program, so setting them once here is enough, but the
        // program must be current while they are set. The same goes for the resolve and scale
        // programs below.
        glUseProgram(lit);
        glUniform1i(L(lit, "uTexture"), 0);
        glUniform1i(L(lit, "uFirstShadow"), kFirstMapUnit);
        glUniform1i(L(lit, "uShadows"), kLayersUnit);
        depthViewProj = L(depth, "uViewProj");
        skyInv = L(sky, "uInvViewProj");
        skyEye = L(sky, "uEye");
        skyZenith = L(sky, "uZenith");
        skyHorizon = L(sky, "uHorizon");
        particleViewProj = L(particle, "uViewProj");
        particleRight = L(particle, "uRight");
        particleUp = L(particle, "uUp");
        particleFog.find(particle);
        lineViewProj = L(line, "uViewProj");
        lineFog.find(line);
        resolveSamples = L(resolveProgram, "uSamples");
        glUseProgram(resolveProgram);
        glUniform1i(L(resolveProgram, "uScene"), 0);
        glUseProgram(scaleProgram);
        glUniform1i(L(scaleProgram, "uScene"), 0);

        glGenBuffers(1, &instanceVbo);
        glGenBuffers(1, &packedVbo);
        glGenVertexArrays(1, &emptyVao);
        glGenFramebuffers(1, &shadowFbo);

        glGenVertexArrays(1, &particleVao);
        glGenBuffers(1, &particleCornerVbo);
        glGenBuffers(1, &particleVbo);
        glBindVertexArray(particleVao);
        // Two triangles that make a square of side 1 around the origin, shared by the particles.
        const float corners[12] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
        glBindBuffer(GL_ARRAY_BUFFER, particleCornerVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
        glEnableVertexAttribArray(1);
        // A particle is 32 bytes: position and size in the first four floats, colour in the next
        // four. The divisor of 1 moves these on once per particle, while the corner attribute
        // moves on per vertex. drawParticles must write the same layout.
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, nullptr);
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<void*>(16));
        glVertexAttribDivisor(2, 1);

        glGenVertexArrays(1, &lineVao);
        glGenBuffers(1, &lineVbo);
        glBindVertexArray(lineVao);
        glBindBuffer(GL_ARRAY_BUFFER, lineVbo);
        glEnableVertexAttribArray(0);
        // 28 bytes a vertex, three floats of position and four of colour, in the order
        // drawPolylines appends them.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 28, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 28, reinterpret_cast<void*>(12));
        glBindVertexArray(0);
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // The shadow samplers always read a complete texture, even in frames without maps.
        ensureShadow(firstMap, 1, 0);
        ensureShadow(layers, 1, 1);
    }

    ~Gpu() {
        scene.release();
        resolve.release();
        glDeleteFramebuffers(1, &shadowFbo);
        for (ShadowTexture* t : {&firstMap, &layers})
            if (t->tex) glDeleteTextures(1, &t->tex);
        // The counts passed to the delete calls must match these lists, so a buffer or vertex
        // array added to the class needs both changed.
        GLuint buffers[] = {instanceVbo, packedVbo, particleCornerVbo, particleVbo, lineVbo};
        glDeleteBuffers(5, buffers);
        GLuint vaos[] = {emptyVao, particleVao, lineVao};
        glDeleteVertexArrays(3, vaos);
        for (GLuint p : {lit, depth, sky, particle, line, resolveProgram, scaleProgram}) glDeleteProgram(p);
    }

    /// The depth texture of the first shadow map (`layers` 0) or the array of the others,
    /// `size` texels a side. The array keeps its layers when fewer are asked for.
    static void ensureShadow(ShadowTexture& t, int size, int layers) {
        // A texture name is tied to the target it is first bound to, so one ShadowTexture must be
        // used either with 0 layers each time or with more than 0 each time.
        const bool array = layers > 0;
        // Storage is made anew only for another size or for more layers. That discards what the
        // texture held, so it must not happen between drawing a map and reading it.
        if (t.tex && size == t.size && layers <= t.layers) return;
        if (!t.tex) glGenTextures(1, &t.tex);
        t.size = size;
        t.layers = std::max(layers, t.size == size ? t.layers : 0);
        GLenum target = array ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
        glBindTexture(target, t.tex);
        if (array)
            glTexImage3D(target, 0, GL_DEPTH_COMPONENT24, size, size, t.layers, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        else
            glTexImage2D(target, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // With comparison on, a lookup gives the result of the test instead of the depth: 1 where
        // the reference is no farther than the stored depth, 0 where it is behind it, and values
        // between after filtering.
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        // Every comparison takes the hardware's 2 x 2 filter: a hard edge a texel wide.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }

    // Needs the lit program current and texture unit 0 active. It writes each of the per-material
    // values, so nothing is carried over from the batch before.
    void setMaterial(const Material& m, bool receive) {
        Rgba c = m.color();
        glUniform4f(u.color, c.r, c.g, c.b, c.a);
        // The emission colour counts only while its keyword is on; otherwise black is sent, to
        // clear the last material's glow.
        Rgba e = m.isKeywordEnabled(Material::kEmission) ? m.color(Material::kEmissionColor) : Rgba::clear();
        glUniform3f(u.emission, e.r, e.g, e.b);
        glUniform1i(u.receive, receive ? 1 : 0);
        // A material without a texture gets the white one, or the previous material's would still
        // be bound.
        glBindTexture(GL_TEXTURE_2D, m.texture() ? textures.get(*m.texture()) : textures.white());
    }

    /// Points the mesh's instance attributes at `first` instances into `buffer` and draws.
    int drawInstanced(const Mesh& mesh, GLuint buffer, size_t first, size_t count) {
        const GpuMesh& g = meshes.get(mesh);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // GL 3.3 has no draw call with a first instance, so the start goes into the attribute
        // offsets: instance 10 puts attributes 3, 4 and 5 at bytes 480, 496 and 512. Setting them
        // at each draw also picks up a packed buffer that was replaced by a bigger one.
        for (GLuint a = 0; a < 3; ++a)
            glVertexAttribPointer(3 + a, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                                  reinterpret_cast<void*>(first * sizeof(Instance) + a * 16));
        glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(count));
        // The number of draw calls made, for callers to add to the statistics.
        return 1;
    }
    /// One call for each range of the batch, from the packed or the stream buffer.
    int drawBatch(const Batch& b) {
        int calls = 0;
        // A stream range's first can be used as it is because uploadInstances puts the stream
        // array at the start of instanceVbo.
        for (const InstanceRange& r : b.ranges) calls += drawInstanced(*b.mesh, r.stream ? instanceVbo : packedVbo, r.first, r.count);
        return calls;
    }
};

/// What one frame's sections share.
struct GlRenderer::Frame {
    std::chrono::steady_clock::time_point started;
    int width = 1, height = 1;
    Scene* scene = nullptr;
    const RenderSettings* rs = nullptr;
    Camera* camera = nullptr;
    View view;
    FrameLights lights;
    std::vector<View> shadowViews;  // every map's views in order, for the gathering
    size_t transparentAt = 0;       // where the transparent instances start in the stream buffer
    int sw = 1, sh = 1, samples = 0;  // the scene's target
    bool direct = true;               // drawn straight into the window
};

// Compiles the programs and creates the buffers at once, so the GL context has to be current
// before a renderer is constructed.
GlRenderer::GlRenderer(World& world) : world_(world), gpu_(std::make_unique<Gpu>()) {}
// Defaulted here, where Gpu is a complete type, since deleting it needs the full definition.
GlRenderer::~GlRenderer() = default;

TextureCache& GlRenderer::textures() { return gpu_->textures; }
SpriteBatch& GlRenderer::sprites() { return gpu_->sprites; }

namespace {
// The steady clock does not jump when the system time is set, so a duration cannot come out
// negative.
double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}
}  // namespace

// [FRAME] ----------------------------------------------------------------------

void GlRenderer::draw(int width, int height) {
    Frame f;
    f.started = std::chrono::steady_clock::now();
    stats_ = {};
    // At least one pixel each way, which keeps the aspect ratio below from dividing by zero when
    // the window has no height.
    f.width = std::max(width, 1);
    f.height = std::max(height, 1);
    Quality* quality = world_.findService<Quality>();
    // Level 3 applies when the world has no Quality service.
    settings_ = qualitySettings(quality ? quality->level() : 3);
    f.scene = &world_.scene();
    f.rs = &RenderSettings::of(*f.scene);
    f.camera = Camera::main(*f.scene).get();
    // Without a camera the window is cleared to black, so it does not keep an old picture, and the
    // frame ends before lights or instances are touched.
    if (!f.camera) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, f.width, f.height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        stats_.cpuMilliseconds = msSince(f.started);
        return;
    }
    const float aspect = static_cast<float>(f.width) / static_cast<float>(f.height);
    // When eye_ is set, its position and rotation replace the camera object's own for this frame.
    f.view = eye_ ? View::ofCameraAt(*f.camera, aspect, eye_->position, eye_->rotation) : View::ofCamera(*f.camera, aspect);

    // Gathering comes first because the later sections read its lights and lists, and uploading
    // comes before the shadow maps because they draw from the same instance buffers as the visible
    // scene.
    gatherFrame(f);
    uploadInstances(f);
    // The state is set in full each frame: the last frame ended with depth testing and culling
    // off, and the sections below switch back what they change on the assumption that it started
    // like this.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Meshes wind counter-clockwise about their outward normal in world axes; the
    // flip of z into eye space makes that clockwise on screen.
    glFrontFace(GL_CW);
    // Drawn before beginTarget, which binds the scene's framebuffer and viewport again after this
    // section has changed both; the lit program then reads the finished maps.
    drawShadowMaps(f);
    beginTarget(f);
    drawOpaque(f);
    drawPolylines(f);
    drawTransparent(f);
    drawParticles(f);
    glBindVertexArray(0);
    toWindow(f);
    drawLensFlares(f);
    gpu_->textures.prune();
    // Time spent on the CPU issuing the frame. The GPU may still be working on it, since nothing
    // here waits for it.
    stats_.cpuMilliseconds = msSince(f.started);
}

// [LIGHTS] ---------------------------------------------------------------------

void GlRenderer::gatherFrame(Frame& f) {
    f.lights = chooseLights(*f.scene, f.view, settings_);
    // The views are laid end to end in map order, and drawShadowMaps counts through them in the
    // same order. A directional light, a point light and a spot light take views 0, 1 to 6 and 7.
    for (const ShadowMap& m : f.lights.shadows) f.shadowViews.insert(f.shadowViews.end(), m.views.begin(), m.views.end());
    stats_.lights = static_cast<int>(f.lights.lights.size());
    stats_.shadowMaps = static_cast<int>(f.lights.shadows.size());

    list_.build(*f.scene, f.view, f.shadowViews);
    stats_.culled = list_.culled();
    stats_.relaid = list_.relaidLastBuild();
    // Counted per view, so an object that casts into three faces of a cube adds three.
    for (size_t v = 0; v < list_.shadowViews(); ++v)
        for (auto& b : list_.casters(v)) stats_.shadowCasters += b.count();
    for (auto& b : list_.opaque()) stats_.instances += b.count();
    stats_.instances += list_.transparent().size();
    // Measured from the start of the frame, so choosing the lights is included.
    stats_.gatherMilliseconds = msSince(f.started);
}

// [UPLOAD] ---------------------------------------------------------------------

void GlRenderer::uploadInstances(Frame& f) {
    Gpu& g = *gpu_;
    // The packed instances stay on the GPU; only their changed part goes up. The
    // frame's own instances (cut chunks, transparent objects) go to a stream buffer.
    static thread_local std::vector<Instance> staging;
    staging.assign(list_.stream().begin(), list_.stream().end());
    // Taken before the transparent instances are appended: they follow the stream instances in the
    // same buffer. With 120 stream instances, transparent item 4 is instance 124.
    f.transparentAt = staging.size();
    for (auto& t : list_.transparent()) staging.push_back(t.instance);

    const auto& packed = list_.packed();
    glBindBuffer(GL_ARRAY_BUFFER, g.packedVbo);
    // New storage may be needed after a fresh layout or when the array has outgrown the buffer.
    // Otherwise the buffer is kept and just the spans below are written into it.
    if (list_.relaidLastBuild() || packed.size() * sizeof(Instance) > g.packedCapacity) {
        const size_t bytes = packed.size() * sizeof(Instance);
        // After a fresh layout the old contents are of no use, as instances have changed places,
        // so the copy is made only when the array has merely grown.
        if (!list_.relaidLastBuild() && g.packedCapacity > 0) {
            // The array grew at its end: what the GPU holds is copied on the GPU into a
            // bigger buffer, and only the changed spans go up.
            GLuint bigger = 0;
            glGenBuffers(1, &bigger);
            // Half as much again as needed, so that steady growth does not move the buffer each
            // frame: 2000 instances take 96000 bytes and get 144000.
            const size_t capacity = bytes * 3 / 2;
            glBindBuffer(GL_COPY_WRITE_BUFFER, bigger);
            glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_DYNAMIC_DRAW);
            glBindBuffer(GL_COPY_READ_BUFFER, g.packedVbo);
            // Copies what earlier uploads filled; the bytes beyond packedUsed were never written.
            // The copy has to be issued before the old buffer is deleted.
            glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0,
                                static_cast<GLsizeiptr>(std::min(g.packedUsed, bytes)));
            glDeleteBuffers(1, &g.packedVbo);
            g.packedVbo = bigger;
            g.packedCapacity = capacity;
            // The new buffer must be bound here, because the span uploads below write to whatever
            // GL_ARRAY_BUFFER holds.
            glBindBuffer(GL_ARRAY_BUFFER, g.packedVbo);
        } else {
            if (bytes > g.packedCapacity) {
                // Room for at least 1536 instances: an array of 100 counts as 1024, and half is
                // added. The new storage starts undefined and gets its contents from the dirty
                // spans.
                g.packedCapacity = std::max<size_t>(packed.size(), 1024) * sizeof(Instance) * 3 / 2;
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.packedCapacity), nullptr, GL_DYNAMIC_DRAW);
            }
        }
    }
    for (const DrawList::Span& d : list_.dirtySpans()) {
        // Cut off at the array's present end, so that nothing past it is read; a span that lies
        // wholly beyond it is skipped.
        const size_t last = std::min(d.last, packed.size());
        if (d.first >= last) continue;
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(d.first * sizeof(Instance)),
                        static_cast<GLsizeiptr>((last - d.first) * sizeof(Instance)), &packed[d.first]);
        stats_.uploadedInstances += last - d.first;
        stats_.keptUploaded += last - d.first;
        ++stats_.uploadSpans;
    }
    // Set after the growth code has used the old value, ready for the next frame's copy.
    g.packedUsed = packed.size() * sizeof(Instance);
    // Must follow the uploads: it forgets the spans, and a change dropped before being sent would
    // leave the GPU with the old matrix.
    list_.markUploaded();
    if (!staging.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
        size_t bytes = staging.size() * sizeof(Instance);
        // The capacity grows but does not shrink, so that the size asked for stays the same over
        // many frames.
        if (bytes > g.instanceCapacity) g.instanceCapacity = bytes * 3 / 2;
        // Asking for fresh storage spares the driver from waiting for draws of the last frame that
        // may still read the old one.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.instanceCapacity), nullptr, GL_STREAM_DRAW);  // orphan
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), staging.data());
        stats_.uploadedInstances += staging.size();
    }

}

// [SHADOWS] --------------------------------------------------------------------

void GlRenderer::drawShadowMaps(Frame& f) {
    Gpu& g = *gpu_;
    if (f.lights.shadows.empty()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
    // The framebuffer has depth and no colour attachment. In GL 3.3 it counts as complete only
    // when the draw and read buffers are set to none.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glUseProgram(g.depth);
    glDisable(GL_CULL_FACE);  // thin and open meshes cast from both sides
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depths slightly away from the light, more on surfaces steep to it, so that
    // a lit surface does not shadow itself through rounding.
    glPolygonOffset(1.5f, 2.f);
    // Runs on across the maps and is not reset for each one, since casters() is numbered over the
    // views of the whole frame.
    size_t view = 0;
    for (const ShadowMap& m : f.lights.shadows) {
        ShadowTexture& t = m.first ? g.firstMap : g.layers;
        // The array is asked for with the frame's total of layers, not just this map's. Growing it
        // between two maps would make its storage anew and lose the layers already drawn.
        Gpu::ensureShadow(t, m.size, m.first ? 0 : f.lights.layers);
        glViewport(0, 0, t.size, t.size);
        for (size_t face = 0; face < m.views.size(); ++face, ++view) {
            // A cube whose first layer is 1 draws its faces into layers 1 to 6; the first map has
            // its own 2D texture and no layer.
            if (m.first) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.tex, 0);
            else glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, t.tex, 0, m.layer + static_cast<GLint>(face));
            // Clears just the attached layer. It works because draw() has turned depth writing on,
            // as a clear obeys the depth mask.
            glClear(GL_DEPTH_BUFFER_BIT);
            glUniformMatrix4fv(g.depthViewProj, 1, GL_FALSE, glm::value_ptr(m.views[face].viewProjection));
            for (const Batch& b : list_.casters(view)) stats_.drawCalls += g.drawBatch(b);
        }
    }
    // The passes after this one expect no offset, and culling switched on.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
}

// [TARGET] ---------------------------------------------------------------------

/// The scene's target, scaled and multisampled as the quality asks, cleared to the
/// camera's sky or colour.
void GlRenderer::beginTarget(Frame& f) {
    Gpu& g = *gpu_;
    const RenderSettings& rs = *f.rs;
    const View& view = f.view;
    // A window 1920 wide at scale 0.75 gives a target 1440 wide. The lower bound of 1 keeps a tiny
    // window or scale from asking for an empty texture.
    f.sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(f.width) * settings_.renderScale)));
    f.sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(f.height) * settings_.renderScale)));
    // Capped at what the driver offers, since asking for more samples than it supports is a GL
    // error.
    f.samples = std::min(settings_.msaaSamples, g.maxSamples);
    // With no scaling and no multisampling the scene goes straight to the window, and toWindow has
    // nothing to copy.
    f.direct = f.sw == f.width && f.sh == f.height && f.samples == 0;
    if (f.direct) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        g.scene.ensure(f.sw, f.sh, f.samples);
        glBindFramebuffer(GL_FRAMEBUFFER, g.scene.fbo);
    }
    glViewport(0, 0, f.sw, f.sh);
    glDepthMask(GL_TRUE);
    if (f.camera->clearMode == ClearMode::SolidColor) {
        Rgba c = f.camera->backgroundColor;
        // Alpha is 1 whatever the background colour holds, so the target starts opaque.
        glClearColor(c.r, c.g, c.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    // Colour is left alone because the sky is drawn over it next.
    glClear(GL_DEPTH_BUFFER_BIT);
    glUseProgram(g.sky);
    // The inverse leads from clip space back to the world, from which the sky's viewing directions
    // can be found.
    glm::mat4 inv = glm::inverse(view.viewProjection);
    glUniformMatrix4fv(g.skyInv, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3f(g.skyEye, view.position.x, view.position.y, view.position.z);
    glUniform3f(g.skyZenith, rs.skyColor.r, rs.skyColor.g, rs.skyColor.b);
    glUniform3f(g.skyHorizon, rs.skyHorizonColor.r, rs.skyHorizonColor.g, rs.skyHorizonColor.b);
    // The sky writes no depth, so the buffer keeps its cleared far value and anything drawn
    // afterwards lands in front of it.
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(g.emptyVao);
    // Three vertices with no buffer behind them: the vertex shader has just the vertex number to
    // work from.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

// [LIT] ------------------------------------------------------------------------

void GlRenderer::drawOpaque(Frame& f) {
    Gpu& g = *gpu_;
    const RenderSettings& rs = *f.rs;
    glUseProgram(g.lit);
    glUniformMatrix4fv(g.u.viewProj, 1, GL_FALSE, glm::value_ptr(f.view.viewProjection));
    glUniform3f(g.u.ambient, rs.ambientColor.r, rs.ambientColor.g, rs.ambientColor.b);
    g.u.fog.set(rs.fog, f.view.position);

    // The lights in the shader's order: without shadows, with the first map, with layers.
    const auto& lights = f.lights.lights;
    const auto& shadows = f.lights.shadows;
    std::vector<const FrameLight*> order;
    for (const FrameLight& l : lights)
        if (l.shadow < 0) order.push_back(&l);
    // The groups reach the shader as counts, so their order matters. For lights A with the first
    // map, B without shadows, C with a cube and D without shadows, the order is B, D, A, C, with
    // plain 2 and first 1.
    const int plain = static_cast<int>(order.size());
    for (const FrameLight& l : lights)
        if (l.shadow >= 0 && shadows[static_cast<size_t>(l.shadow)].first) order.push_back(&l);
    const int first = static_cast<int>(order.size()) - plain;
    for (const FrameLight& l : lights)
        if (l.shadow >= 0 && !shadows[static_cast<size_t>(l.shadow)].first) order.push_back(&l);

    constexpr int kLights = shaders::kMaxLights;
    // Filled for the first n lights only, and only those n are uploaded; the rest stays
    // uninitialised.
    glm::vec4 pos[kLights], dir[kLights], col[kLights], params[kLights];
    glm::vec2 cone[kLights];
    glm::mat4 firstMatrix(1), layerMatrix[shaders::kMaxShadowLayers];
    // The whole matrix array is uploaded below, so layers that no map uses get the identity
    // instead of stray memory.
    std::fill(std::begin(layerMatrix), std::end(layerMatrix), glm::mat4(1));
    // The shader's arrays have a fixed length, so lights past kMaxLights are dropped here, from
    // the end of the order.
    const size_t n = std::min<size_t>(order.size(), kLights);
    for (size_t i = 0; i < n; ++i) {
        const FrameLight& l = *order[i];
        float layer = 0;
        params[i] = glm::vec4(0);
        if (l.shadow >= 0) {
            const ShadowMap& m = shadows[static_cast<size_t>(l.shadow)];
            // Hard shadows take one comparison. Soft ones take the quality's number, but at least
            // one even when the setting is 0.
            const int taps = m.soft ? std::max(1, settings_.softShadowTaps) : 1;
            params[i] = {static_cast<float>(taps), m.strength, m.softRadius, m.texelWorld};
            layer = static_cast<float>(m.layer);
            if (m.first) firstMatrix = m.matrices[0];
            // A matrix is stored under the index of the texture layer it belongs to, so one number
            // finds both. A cube at layer 1 fills matrices 1 to 6.
            for (size_t k = 0; !m.first && k < m.matrices.size(); ++k)
                if (m.layer + static_cast<int>(k) < shaders::kMaxShadowLayers) layerMatrix[static_cast<size_t>(m.layer) + k] = m.matrices[k];
        }
        pos[i] = glm::vec4(l.position, l.range);
        // The fourth component carries the kind as the shader reads it: 0 directional, 1 point, 2
        // spot. In pos it is the range, and in col the first shadow layer.
        dir[i] = glm::vec4(l.direction, static_cast<float>(l.kind == LightKind::Directional ? 0 : l.kind == LightKind::Point ? 1 : 2));
        col[i] = glm::vec4(l.color, layer);
        cone[i] = {l.cosOuter, l.cosInner};
    }
    glUniform1i(g.u.lightCount, static_cast<GLint>(n));
    glUniform1i(g.u.plainCount, std::min(plain, kLights));
    glUniform1i(g.u.firstCount, first);
    if (n > 0) {
        auto count = static_cast<GLsizei>(n);
        glUniform4fv(g.u.lightPos, count, glm::value_ptr(pos[0]));
        glUniform4fv(g.u.lightDir, count, glm::value_ptr(dir[0]));
        glUniform4fv(g.u.lightColor, count, glm::value_ptr(col[0]));
        glUniform2fv(g.u.lightCone, count, glm::value_ptr(cone[0]));
        glUniform4fv(g.u.shadowParams, count, glm::value_ptr(params[0]));
    }
    glUniformMatrix4fv(g.u.firstMatrix, 1, GL_FALSE, glm::value_ptr(firstMatrix));
    glUniformMatrix4fv(g.u.layerMatrix, shaders::kMaxShadowLayers, GL_FALSE, glm::value_ptr(layerMatrix[0]));
    glActiveTexture(GL_TEXTURE0 + Gpu::kFirstMapUnit);
    glBindTexture(GL_TEXTURE_2D, g.firstMap.tex);
    glActiveTexture(GL_TEXTURE0 + Gpu::kLayersUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, g.layers.tex);
    // Back to unit 0, where setMaterial binds the mesh textures; left on another unit, it would
    // replace a shadow map. The two shadow textures stay bound for the transparent pass.
    glActiveTexture(GL_TEXTURE0);

    for (const Batch& b : list_.opaque()) {
        g.setMaterial(*b.material, b.receiveShadows);
        stats_.drawCalls += g.drawBatch(b);
    }
}

// [POLYLINES] ------------------------------------------------------------------

void GlRenderer::drawPolylines(Frame& f) {
    Gpu& g = *gpu_;
    Scene& scene = *f.scene;
    const View& view = f.view;
    const RenderSettings& rs = *f.rs;
    // Kept between frames so that its memory is reused; clear() drops the contents and keeps the
    // capacity.
    static thread_local std::vector<float> verts;
    verts.clear();
    for (auto& ref : scene.findAll<Polyline>()) {
        Polyline* p = ref.get();
        int n = p->pointCount();
        if (!p->enabled() || n < 2) continue;
        Rgba c = p->material ? p->material->color() : Rgba::white();
        // Emission is added to the colour, and alpha is then put back to the material's, as the
        // sum would raise it too. The comma keeps both assignments under the if.
        if (p->material && p->material->isKeywordEnabled(Material::kEmission))
            c = c + p->material->color(Material::kEmissionColor) * 1.f, c.a = p->material->alpha();
        std::vector<glm::vec3> pts(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) pts[static_cast<size_t>(i)] = toGlm(p->worldPoint(i));
        // A loop is closed by repeating its first point. With two points the closing segment would
        // just retrace the first one, so it is left out.
        if (p->loop && n > 2) pts.push_back(pts.front());
        float total = 0;
        std::vector<float> along(pts.size(), 0);
        // Distance from the start to each point, so that width follows length and not point
        // numbers. Segments of 3 and 4 give 0, 3 and 7, and the middle point takes its width at 3
        // / 7.
        for (size_t i = 1; i < pts.size(); ++i) along[i] = total += glm::length(pts[i] - pts[i - 1]);
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            glm::vec3 a = pts[i], b = pts[i + 1], d = b - a;
            // Segments shorter than a millionth of a unit have no usable direction and are
            // skipped; they still count in the distances.
            if (glm::dot(d, d) < 1e-12f) continue;
            // In an orthographic view the sight lines are parallel, so one direction serves for
            // all segments; otherwise it runs from the segment's middle to the eye. The cross
            // product with it gives the sideways direction that turns the band to face the camera.
            glm::vec3 toEye = view.orthographic ? -view.forward : view.position - (a + b) * 0.5f;
            glm::vec3 side = glm::cross(d, toEye);
            if (glm::dot(side, side) < 1e-12f) side = glm::cross(d, glm::vec3(0, 1, 0));
            side = glm::normalize(side);
            // Half the width goes to each side of the line: a width of 0.2 moves the corners by
            // 0.1.
            float wa = p->widthAt(total > 0 ? along[i] / total : 0) * 0.5f;
            float wb = p->widthAt(total > 0 ? along[i + 1] / total : 1) * 0.5f;
            glm::vec3 q[4] = {a - side * wa, a + side * wa, b + side * wb, b - side * wb};
            // Two triangles from four corners, six vertices of seven floats, so a segment adds 42
            // floats.
            for (int k : {0, 1, 2, 0, 2, 3}) verts.insert(verts.end(), {q[k].x, q[k].y, q[k].z, c.r, c.g, c.b, c.a});
        }
    }
    if (!verts.empty()) {
        glUseProgram(g.line);
        glUniformMatrix4fv(g.lineViewProj, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
        g.lineFog.set(rs.fog, view.position);
        // Which way a band winds on screen depends on the way its line runs, so culling would hide
        // some of them.
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        // Colour blends by source alpha, while alpha itself accumulates with factor 1. A
        // half-transparent band over an opaque pixel gives 0.5 + 1 * 0.5 = 1, so the target stays
        // opaque.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(g.lineVao);
        glBindBuffer(GL_ARRAY_BUFFER, g.lineVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size() / 7));
        ++stats_.drawCalls;
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
    }
}

// [TRANSPARENT] ----------------------------------------------------------------

void GlRenderer::drawTransparent(Frame& f) {
    Gpu& g = *gpu_;
    if (!list_.transparent().empty()) {
        // The lights, fog, ambient and view uniforms set by drawOpaque are still held by this
        // program, so that section must have run earlier in the frame.
        glUseProgram(g.lit);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Depth is still tested, so opaque meshes hide what lies behind them, but it is not
        // written: a transparent surface must not block another one drawn later.
        glDepthMask(GL_FALSE);
        const auto& items = list_.transparent();
        for (size_t i = 0; i < items.size();) {
            size_t j = i + 1;
            // Only neighbours in the list are joined, because gathering equal items from farther
            // along would break the back to front order. Items A, A, B, A make three calls.
            while (j < items.size() && items[j].mesh == items[i].mesh && items[j].material == items[i].material &&
                   items[j].receiveShadows == items[i].receiveShadows)
                ++j;
            g.setMaterial(*items[i].material, items[i].receiveShadows);
            // The items sit in the stream buffer in list order from transparentAt on, so item i is
            // instance transparentAt + i.
            stats_.drawCalls += g.drawInstanced(*items[i].mesh, g.instanceVbo, f.transparentAt + i, j - i);
            i = j;
        }
        // Has to be on again for later passes and for the next depth clear, which the mask would
        // otherwise block.
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
}

// [PARTICLES] ------------------------------------------------------------------

void GlRenderer::drawParticles(Frame& f) {
    Gpu& g = *gpu_;
    Scene& scene = *f.scene;
    const View& view = f.view;
    const RenderSettings& rs = *f.rs;
    static thread_local std::vector<float> data;
    data.clear();
    float fraction = std::clamp(settings_.particleFraction, 0.f, 1.f);
    for (auto& ref : scene.findAll<ParticleEffect>()) {
        ParticleEffect* e = ref.get();
        if (!e->enabled()) continue;
        const auto& ps = e->particles();
        // Rounded up, so that a small effect does not vanish at a low setting: 10 particles at
        // 0.25 show 3, and a single one still shows at any fraction above 0. The ones at the front
        // of the list are kept.
        size_t shown = static_cast<size_t>(std::ceil(static_cast<float>(ps.size()) * fraction));
        Rgba tint = e->material ? e->material->color() : Rgba::white();
        for (size_t i = 0; i < shown; ++i) {
            const Particle& p = ps[i];
            // Opacity falls evenly with age: at age 0.5 of a lifetime of 2 it is 0.75. A lifetime
            // of 0 gives 0, which avoids the division and makes the particle invisible.
            float life = p.lifetime > 0 ? std::clamp(1 - p.age / p.lifetime, 0.f, 1.f) : 0.f;
            // Eight floats in the order of the vertex attributes: position and size, then the
            // tinted colour with its fade. The divisions by 8 below rely on this.
            data.insert(data.end(), {p.position.x, p.position.y, p.position.z, p.size, p.color.r * tint.r,
                                     p.color.g * tint.g, p.color.b * tint.b, p.color.a * tint.a * life});
        }
    }
    stats_.particles = data.size() / 8;
    if (!data.empty()) {
        glUseProgram(g.particle);
        glUniformMatrix4fv(g.particleViewProj, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
        // The rows of the view matrix's rotation are the camera's right and up axes in the world.
        // glm indexes by column first, so a row is read across the columns. Quads spread along
        // these two axes face the camera.
        glm::vec3 right(view.view[0][0], view.view[1][0], view.view[2][0]);
        glm::vec3 up(view.view[0][1], view.view[1][1], view.view[2][1]);
        glUniform3f(g.particleRight, right.x, right.y, right.z);
        glUniform3f(g.particleUp, up.x, up.y, up.z);
        g.particleFog.set(rs.fog, view.position);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Particles are tested against the scene's depth but leave none of their own, so one
        // quad's transparent corners do not cut holes into the next.
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(g.particleVao);
        glBindBuffer(GL_ARRAY_BUFFER, g.particleVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
        // Six corner vertices for each instance, and one instance for each particle.
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(data.size() / 8));
        ++stats_.drawCalls;
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
    }
}

// [WINDOW] ---------------------------------------------------------------------

void GlRenderer::toWindow(Frame& f) {
    Gpu& g = *gpu_;
    // This branch handles a target that needs one step, either resolving at the same size or
    // scaling without samples. One that needs both goes to the next branch, and one drawn directly
    // is already in the window.
    if (!f.direct && (f.samples == 0 || (f.sw == f.width && f.sh == f.height))) {
        // The target resolved or stretched by a program of our own: a software
        // driver's own blit builds its programs at its first use, which costs the first
        // frame more than drawing it does.
        const bool resolve = f.samples > 0;
        // The texture has to be bound to the target it was created for, which in Target::ensure
        // depends on the sample count.
        const GLenum target = resolve ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, f.width, f.height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUseProgram(resolve ? g.resolveProgram : g.scaleProgram);
        // The shader is told the actual count, after the cap by the driver's limit.
        if (resolve) glUniform1i(g.resolveSamples, f.samples);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(target, g.scene.color);
        glBindVertexArray(g.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBindTexture(target, 0);
    } else if (!f.direct) {
        // Multisampled and scaled: resolved at its own size, then stretched.
        g.resolve.ensure(f.sw, f.sh, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.scene.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.resolve.fbo);
        // GL does not allow a multisampled blit to change size, so the samples are resolved here
        // at the target's own size, and the stretch needs a second blit from a plain texture.
        glBlitFramebuffer(0, 0, f.sw, f.sh, 0, 0, f.sw, f.sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.resolve.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, f.sw, f.sh, 0, 0, f.width, f.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        // Binds the window for reading as well as drawing, so that the flares go there and no
        // later read touches the intermediate target.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // Applies in the direct case too: the flares are laid over the finished picture without a
    // depth test. draw() switches both back on in the next frame.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// [FLARES] ---------------------------------------------------------------------

/// A glow at each flare's source and ghosts along the line through the middle of the
/// screen; the flare of a light that is off shows nothing.
void GlRenderer::drawLensFlares(Frame& f) {
    Gpu& g = *gpu_;
    const View& view = f.view;
    bool began = false;
    for (auto& ref : f.scene->findAll<LensFlare>()) {
        LensFlare* flare = ref.get();
        if (!flare->enabled() || flare->brightness <= 0) continue;
        SceneObject o = flare->object();
        auto light = o.get<Light>();
        // A flare on an object without a Light still shows; one beside a disabled Light does not.
        if (light && !light->enabled()) continue;
        // A directional light has no place of its own, so its flare is put against the direction
        // it shines in, at nine tenths of the far clip distance and so short of the far plane.
        glm::vec3 source = light && light->kind == LightKind::Directional
                               ? view.position - toGlm(o.forward()) * (view.farClip * 0.9f)
                               : toGlm(o.position());
        glm::vec2 s;
        // The first test drops sources behind the camera, which a perspective divide would mirror
        // onto the screen.
        if (glm::dot(source - view.position, view.forward) <= 0 || !view.project(source, s)) continue;
        // Screen coordinates run from 0 to 1. A margin of 0.2 on each side lets a glow reach into
        // the picture while its source is just outside.
        if (s.x < -0.2f || s.x > 1.2f || s.y < -0.2f || s.y > 1.2f) continue;
        // The sprite batch is opened at the first visible flare, so a frame without any leaves it
        // untouched; end() below is called under the same flag.
        if (!began) {
            g.sprites.begin(f.width, f.height);
            began = true;
        }
        GLuint tex = g.textures.get(g.flare);
        float b = std::min(flare->brightness, 4.f);
        float H = static_cast<float>(f.height);
        glm::vec2 px{s.x * static_cast<float>(f.width), s.y * H};
        glm::vec2 mid{static_cast<float>(f.width) * 0.5f, H * 0.5f};
        struct Ghost { float at, size, alpha; };
        const Ghost ghosts[] = {{0, 0.45f, 0.8f}, {0.5f, 0.08f, 0.35f}, {1.2f, 0.05f, 0.3f}, {1.6f, 0.14f, 0.2f}, {2.1f, 0.09f, 0.25f}};
        for (const Ghost& gh : ghosts) {
            // At 0 the ghost sits on the source, at 1 in the middle of the screen, and at 2
            // mirrored on the far side. With the source at (200, 100) and the middle at (400,
            // 300), 0.5 gives (300, 200).
            glm::vec2 at = px + (mid - px) * gh.at;
            // Size is a share of the window's height, so flares look alike at any resolution: 0.45
            // at a height of 1000 gives a radius of 225. The root makes the area, not the radius,
            // grow with brightness; at the cap of 4 the radius doubles.
            float r = gh.size * H * 0.5f * std::sqrt(b);
            float c[4] = {flare->color.r, flare->color.g, flare->color.b, std::clamp(gh.alpha * b, 0.f, 1.f)};
            g.sprites.quad(tex, at.x - r, at.y - r, at.x + r, at.y + r, 0, 0, 1, 1, c, true);
        }
    }
    if (began) {
        g.sprites.end();
        // Read after end(), once the batch is closed, so that its last quads are counted.
        stats_.drawCalls += g.sprites.drawCalls();
    }
}

}  // namespace tap
