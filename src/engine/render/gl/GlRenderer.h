#pragma once
// Draws a world's active scene with OpenGL 3.3 core: the main camera's view with its
// sky or solid clear, instanced meshes, directional, point and spot lights with their
// shadow maps (FrameLights.h tells which), ambient light, fog, particle effects,
// polylines and lens flares, at the settings of the world's quality level
// (RenderQuality.h).
//
//   GlRenderer renderer(world);           // needs a current GL context
//   renderer.draw(width, height);         // into the bound window framebuffer
//   renderer.stats().drawCalls;

#include <memory>
#include <optional>

#include "engine/render/Camera.h"

#include "engine/render/gl/DrawList.h"
#include "engine/render/gl/RenderQuality.h"

namespace tap {

class World;
class MeshCache;
class TextureCache;
class SpriteBatch;

struct FrameStats {
    int drawCalls = 0;
    size_t instances = 0;      // objects drawn in the main pass
    size_t culled = 0;         // objects left out by the camera's frustum
    size_t shadowCasters = 0;  // objects drawn into the shadow maps, once for each map (or cube face)
    int lights = 0;            // lights shaded
    int shadowMaps = 0;        // shadow maps drawn (a cube counts once)
    size_t particles = 0;
    /// Instances sent to the GPU this frame: the changed part of the kept ones and
    /// the frame's own (cut chunks, transparent objects).
    size_t uploadedInstances = 0;
    /// The kept instances were laid out anew this frame (and all uploaded).
    bool relaid = false;
    /// Of those, the changed spans of the kept instances, and the calls that sent them.
    size_t keptUploaded = 0;
    int uploadSpans = 0;
    /// CPU time of the last draw() in milliseconds (gathering and issuing the calls,
    /// not waiting for the GPU).
    double cpuMilliseconds = 0;
    /// The part of it spent gathering, culling and batching the scene (no GL calls).
    double gatherMilliseconds = 0;
};

class GlRenderer {
public:
    explicit GlRenderer(World& world);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    /// Draws the scene into the framebuffer bound as the window's (0), `width` x
    /// `height` pixels. Without a camera the screen is cleared to black.
    void draw(int width, int height);
    const FrameStats& stats() const { return stats_; }
    /// Draws from `eye` instead of the main camera's object (with the main camera's
    /// lens) until it is cleared.
    void setEye(std::optional<CameraEye> eye) { eye_ = eye; }
    /// The kept instances and their culling (benchmarks, tools).
    const DrawList& list() const { return list_; }
    /// The settings used by the last draw.
    const QualitySettings& settings() const { return settings_; }

    /// Shared with the UI drawing.
    TextureCache& textures();
    SpriteBatch& sprites();
    /// Counts draw calls issued outside the renderer (the UI) into stats().
    void countDrawCalls(int n) { stats_.drawCalls += n; }

private:
    struct Gpu;
    struct Frame;
    void gatherFrame(Frame& f);
    void uploadInstances(Frame& f);
    void drawShadowMaps(Frame& f);
    void beginTarget(Frame& f);
    void drawOpaque(Frame& f);
    void drawPolylines(Frame& f);
    void drawTransparent(Frame& f);
    void drawParticles(Frame& f);
    void toWindow(Frame& f);
    void drawLensFlares(Frame& f);

    World& world_;
    std::unique_ptr<Gpu> gpu_;
    DrawList list_;
    FrameStats stats_;
    QualitySettings settings_;
    std::optional<CameraEye> eye_;
};

}  // namespace tap
