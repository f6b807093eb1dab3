#pragma once
// The live loop: a window, the world's frames, drawing and the swap.
//
// Each frame: SDL events go to the world's input first (so a tap is handled in the
// frame it arrives), then the world steps, then the scene and the UI are drawn and
// the frame is swapped. Escape goes back (when `back` says it did) or quits; F11
// switches full screen (Window). The audio device, when a service plays one, runs
// on its own; nothing here waits for it.
//
// Scripted runs (`tapline run SCENE --taps FILE --screenshot PNG --at SECONDS`) step
// with a fixed frame time, feed taps at their times and write the frame drawn at
// `screenshotAt` to a PNG, then stop.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/Window.h"
#include "engine/input/Input.h"

namespace tap {

class World;
class LiveOverlay;

struct LiveOptions {
    WindowSettings window;
    /// The UI's default font (empty: the engine's system font).
    std::filesystem::path fontFile;
    int fontFace = 0;
    /// Frames a second of a fixed frame time; 0 steps by the wall clock.
    double fixedFps = 0;
    /// Taps and keys at seconds of the clock (see `clock`).
    InputScript script;
    /// Called at the start of every frame that steps the world, after the window's
    /// events and before the script's: input that waits on the world rather than on
    /// the clock goes in here.
    std::function<void(World&)> beforeFrame;
    /// The clock that taps and the screenshot time are given in (the music's play
    /// time when an audio service gives one); unset: the world's time.
    std::function<double()> clock;
    std::filesystem::path screenshotFile;
    std::optional<double> screenshotAt;
    /// Stops after this many seconds of the clock (0: runs until quit).
    double stopAfter = 0;
    /// Called on Escape; returns true when it went back (to a menu), false to quit.
    std::function<bool()> back;
    /// Frames a second at most when stepping by the wall clock (0: no cap; unset: the
    /// display's refresh rate, 60 when it does not say). A display that paces the swap
    /// holds the loop to its rate by itself; one that does not (a virtual display, vsync
    /// refused) would otherwise have the loop draw as fast as it can, on every core a
    /// software renderer has, for an idle menu.
    std::optional<double> maxFps;
    /// The quality level to draw at when the GL driver draws on the CPU (unset: the one
    /// set). A software renderer spends tens of milliseconds of every core on one frame
    /// of the higher levels.
    std::optional<int> softwareQuality;
    /// Keep every frame's time, for the readout at the end (LiveResult::statsText).
    bool stats = false;
    /// Where linked shader programs are kept between runs (empty: compiled each run).
    std::filesystem::path programCache;
    /// Drawn over the game, with the first look at events (the editor panel); not owned.
    LiveOverlay* overlay = nullptr;
};

struct LiveResult {
    int exitCode = 0;
    std::string error;
    uint64_t frames = 0;
    bool screenshotWritten = false;
    /// Wall time of each frame in seconds (with LiveOptions::stats).
    std::vector<double> frameTimes;
    /// "frames: N, mean M ms, 99th percentile P ms".
    std::string statsText() const;
};

/// Opens the window and runs `world` until it quits, the window closes, the
/// screenshot is written or `stopAfter` passes.
LiveResult runLive(World& world, LiveOptions options);

class GlRenderer;
class UIRenderer;

/// What draws a live run: the scene's renderer and the interface's over it. Made where
/// the window's GL context is current (their programs are linked then); making them
/// touches nothing of the world, so it can run while the scene is read.
struct LiveDrawing {
    explicit LiveDrawing(World& world);
    ~LiveDrawing();
    LiveDrawing(const LiveDrawing&) = delete;
    LiveDrawing& operator=(const LiveDrawing&) = delete;
    std::unique_ptr<GlRenderer> scene;
    std::unique_ptr<UIRenderer> ui;
};

/// The same in `window`, open already with its GL context current on this thread, and
/// drawn by `drawing` (`options.window` and `options.programCache` are not used).
LiveResult runLive(World& world, Window& window, LiveDrawing& drawing, LiveOptions options);

/// Opens `window` on this thread while `load` runs on another, and returns when both
/// are done: the window's start (the display's connection, the GL context) and the
/// read of a level overlap. Once the window is open, `opened` runs on this thread while
/// `load` may still run (the renderer made, the driver's first draws done). Until it
/// returns, `load` has the world to itself: nothing here touches it, nor may `opened`.
/// `load` must not call GL (the context is this thread's) and makes no GL objects; the
/// renderer makes them from the world afterwards. An exception from either comes out of
/// here once both are done (`opened`'s first). Returns whether the window opened
/// (`error` says why not); `opened` runs only if it did.
bool openWindowWhile(Window& window, const WindowSettings& settings, const std::function<void()>& load,
                     std::string* error, const std::function<void()>& opened = {});

}  // namespace tap
