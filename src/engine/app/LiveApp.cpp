#include "engine/app/LiveApp.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <thread>

#include "engine/app/LiveOverlay.h"
#include "engine/app/Screenshot.h"
#include "engine/audio/MusicClock.h"
#include "engine/log/Log.h"
#include "engine/render/Quality.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/GlResources.h"
#include "engine/ui/draw/UIRenderer.h"
#include "engine/world/World.h"

namespace tap {

std::string LiveResult::statsText() const {
    if (frameTimes.empty()) return "frames: 0";
    std::vector<double> t = frameTimes;
    double sum = 0;
    for (double x : t) sum += x;
    std::sort(t.begin(), t.end());
    const double p99 = t[std::min(t.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(t.size())))];
    char b[160];
    std::snprintf(b, sizeof b, "frames: %zu, mean %.2f ms, 99th percentile %.2f ms", t.size(),
                  1000 * sum / static_cast<double>(t.size()), 1000 * p99);
    return b;
}

LiveDrawing::LiveDrawing(World& world)
    : scene(std::make_unique<GlRenderer>(world)), ui(std::make_unique<UIRenderer>(*scene)) {}
LiveDrawing::~LiveDrawing() {
    ui.reset();
    scene.reset();
}

bool openWindowWhile(Window& window, const WindowSettings& settings, const std::function<void()>& load,
                     std::string* error, const std::function<void()>& opened) {
    // The future's end waits for the load, whichever way this leaves.
    std::future<void> loaded = std::async(std::launch::async, [&load] {
        // SDL keeps a record for each thread that calls it (the audio's start does) and
        // frees it by itself only for threads it made.
        struct SdlThreadEnd {
            ~SdlThreadEnd() { SDL_TLSCleanup(); }
        } end;
        load();
    });
    const bool open = window.open(settings, error);
    if (open && opened) {
        try {
            opened();
        } catch (...) {
            loaded.wait();
            throw;
        }
    }
    loaded.get();
    return open;
}

LiveResult runLive(World& world, LiveOptions o) {
    Window window;
    LiveResult result;
    if (!window.open(o.window, &result.error)) {
        result.exitCode = 3;
        return result;
    }
    std::unique_ptr<LiveDrawing> drawing;
    try {
        if (!o.programCache.empty()) setProgramCache(o.programCache);
        drawing = std::make_unique<LiveDrawing>(world);
    } catch (const std::exception& e) {
        result.error = e.what();
        result.exitCode = 5;
        return result;
    }
    return runLive(world, window, *drawing, std::move(o));
}

LiveResult runLive(World& world, Window& window, LiveDrawing& drawing, LiveOptions o) {
    LiveResult result;
    log().info("window: " + std::to_string(window.width()) + " x " + std::to_string(window.height()) + ", " +
               window.driver());
    // The overlay goes before the window closes, with the GL context still current.
    struct OverlayAttachment {
        LiveOverlay* overlay = nullptr;
        Window* window = nullptr;
        ~OverlayAttachment() {
            if (!overlay) return;
            window->setEventFilter({});
            overlay->detach();
        }
    } attachment;
    try {
        GlRenderer& renderer = *drawing.scene;
        UIRenderer& ui = *drawing.ui;
        if (!o.fontFile.empty()) ui.setDefaultFont(o.fontFile, o.fontFace);
        if (o.overlay) {
            o.overlay->attach(window);
            attachment.overlay = o.overlay;
            attachment.window = &window;
            window.setEventFilter([overlay = o.overlay](const SDL_Event& e) { return overlay->event(e); });
        }
        auto clock = o.clock ? o.clock : [&world] { return world.time(); };
        // SDL stamps events with its own milliseconds: the music clock reads the same clock.
        world.service<MusicClock>().setWallClock([] { return static_cast<double>(SDL_GetTicks64()) / 1000.0; });
        if (o.softwareQuality && window.softwareRenderer()) {
            world.service<Quality>().setLevel(*o.softwareQuality);
            log().info("quality: level " + std::to_string(*o.softwareQuality) + " on a software renderer");
        }
        const double maxFps = o.maxFps ? *o.maxFps : window.refreshRate();
        log().info("frames: at most " + std::to_string(static_cast<int>(std::lround(maxFps))) +
                   " a second" + (window.vsyncTaken() ? ", with vsync" : ""));
        auto frameStart = std::chrono::steady_clock::now();

        auto last = std::chrono::steady_clock::now();
        // A scripted run whose clock stops (the music pauses when the line dies) would
        // never reach its screenshot or its end: it stops after 10 s of a still clock.
        double stillSince = world.time(), lastClock = clock();
        while (!world.quitRequested()) {
            // Input first: whatever arrived since the last frame is seen in this one.
            if (!window.pumpEvents(world.input())) {
                world.quit();
                break;
            }
            float dt;
            if (o.fixedFps > 0) {
                dt = static_cast<float>(1.0 / o.fixedFps);
            } else {
                auto now = std::chrono::steady_clock::now();
                dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.f, 0.25f);
                last = now;
            }
            // The game has the window but for what an overlay keeps at its right edge.
            auto gameWidth = [&] {
                const int reserved = o.overlay ? o.overlay->reservedRight(window.width()) : 0;
                return std::max(1, window.width() - std::clamp(reserved, 0, window.width() - 1));
            };
            Screen& screen = world.service<Screen>();
            screen.width = gameWidth();
            screen.height = window.height();
            // An overlay may hold the world still (the editor panel's pause) or step it once.
            const std::optional<float> step = o.overlay ? o.overlay->stepTime(dt) : std::optional<float>(dt);
            if (step) {
                if (o.beforeFrame) o.beforeFrame(world);
                // Scripted events due by the end of this frame go in with it.
                o.script.feed(world.input(), clock() + *step);
                world.step(*step);
            }
            ++result.frames;
            if (o.fixedFps > 0 && (o.screenshotAt || o.stopAfter > 0)) {
                double c = clock();
                if (c != lastClock) {
                    lastClock = c;
                    stillSince = world.time();
                } else if (world.time() - stillSince > 10) {
                    char msg[160];
                    std::snprintf(msg, sizeof msg, "the clock stood still at %.3f s for 10 s (the run has ended)", c);
                    result.error = msg;
                    result.exitCode = 3;
                    return result;
                }
            }
            if (world.input().keyDown(Key::Escape) && !(o.back && o.back())) world.quit();

            // A scripted run for a screenshot draws only the frame it is after.
            if (o.fixedFps > 0 && o.screenshotAt && clock() + 1e-9 < *o.screenshotAt) {
                if (o.stopAfter > 0 && clock() >= o.stopAfter) break;
                continue;
            }
            int w = window.width(), h = window.height();
            const int gw = gameWidth();
            if (gw < w) {
                glViewport(0, 0, w, h);
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            if (o.overlay) renderer.setEye(o.overlay->eye());
            renderer.draw(gw, h);
            ui.draw(world, gw, h);
            if (o.overlay) o.overlay->draw(world, w, h);
            double now = clock();
            if (o.screenshotAt && now + 1e-9 >= *o.screenshotAt) {
                glFinish();
                Image img = readFramebuffer(w, h);
                if (!writePng(img, o.screenshotFile, &result.error)) {
                    result.exitCode = 4;
                    return result;
                }
                result.screenshotWritten = true;
                break;
            }
            // SDL stamps an event when it takes it: taken again after the drawing, a tap
            // made while the frame drew keeps its moment rather than the next frame's.
            if (o.fixedFps <= 0 && !window.pumpEvents(world.input())) world.quit();
            window.swap();
            if (o.fixedFps <= 0 && maxFps > 0) {
                // The cap: sleep out what is left of the shortest frame allowed. Where
                // the swap waits for the display, a frame ends about a refresh after the
                // last; a sliver left of it is the clock's jitter, and sleeping it could
                // make the next swap miss its refresh.
                const auto minFrame = std::chrono::duration<double>(1.0 / maxFps);
                const auto left = minFrame - (std::chrono::steady_clock::now() - frameStart);
                if (left > left.zero() && !(window.vsyncTaken() && left < 0.15 * minFrame)) {
                    // Slept in slices, with the window's events taken between them: SDL
                    // stamps an event when it takes it, so a tap keeps its own moment
                    // (to a slice) rather than the next frame's start.
                    const auto until = std::chrono::steady_clock::now() +
                                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(left);
                    constexpr auto kSlice = std::chrono::milliseconds(2);
                    for (auto t = std::chrono::steady_clock::now(); t < until; t = std::chrono::steady_clock::now()) {
                        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - t, kSlice));
                        if (!window.pumpEvents(world.input())) {
                            world.quit();
                            break;
                        }
                    }
                }
            }
            auto frameEnd = std::chrono::steady_clock::now();
            if (o.stats) result.frameTimes.push_back(std::chrono::duration<double>(frameEnd - frameStart).count());
            frameStart = frameEnd;
            if (o.stopAfter > 0 && now >= o.stopAfter) break;
        }
    } catch (const std::exception& e) {
        result.error = e.what();
        result.exitCode = 5;
    }
    return result;
}

}  // namespace tap
