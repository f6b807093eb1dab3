#pragma once
// Playing in a window: `play`, `edit`, and `run` without --headless.

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tap::cli {

/// How a scripted run plays: its length, frame rate and taps (`run`).
struct ScriptOptions {
    double seconds = 10;
    double fps = 60;
    std::vector<double> taps;
    std::string tapsFile;
    double tapOffsetMs = 0;
};

struct WindowedOptions {
    std::string screenshot;
    double at = -1;
    /// 0: not given (1280 x 720, shrunk to fit the display).
    int width = 0, height = 0;
    bool fullscreen = false;
    bool noVsync = false;
    /// Below 0: not given (the display's refresh rate).
    double maxFps = -1;
    bool stats = false;
    std::string recordFile;
    /// The editor panel over the game (--inspect), or the scene in edit mode (`edit`).
    bool inspect = false;
    bool edit = false;
    /// The object the editor panel opens on, by path ("/Base/Line").
    std::string select;
};

/// The window's options on `cmd` (size, full screen, pacing, stats, the editor panel).
void addWindowOptions(CLI::App& cmd, WindowedOptions& w);

/// Opens a window on the scene `scene` names (see loadNamedScene) and plays it until the
/// window closes. `scripted`: a run of `script`'s taps on a fixed frame time, with its
/// sound on frame time and its results kept in memory. Returns the exit code.
int runWindowed(const std::string& scene, const ScriptOptions& script, const WindowedOptions& w, bool scripted);

}  // namespace tap::cli
