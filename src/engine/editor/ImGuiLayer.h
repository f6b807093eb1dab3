#pragma once
// Dear ImGui on the game's window: its context, its SDL2 and OpenGL3 backends and a
// font, for panels drawn over the game (the editor panel).
//
//   ImGuiLayer gui;
//   gui.open(window);                 // the window's GL context is current
//   gui.event(sdlEvent);              // every event; true when the panel has it
//   gui.beginFrame(); ...ImGui calls...; gui.endFrame();   // after the game drew
//
// Tests and scripts move a pointer and type through script(); it stands in for the
// system's mouse until it is cleared.

#include <optional>
#include <string>
#include <vector>

union SDL_Event;
struct ImGuiContext;

namespace tap {

class Window;

/// A rectangle in window pixels.
struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    float centerX() const { return x + w / 2; }
    float centerY() const { return y + h / 2; }
};

class ImGuiLayer {
public:
    ImGuiLayer() = default;
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    /// Makes the context and starts the backends on the window's GL context.
    bool open(Window& window, std::string* error = nullptr);
    void close();
    bool isOpen() const { return context_ != nullptr; }

    /// Passes the event on; true when it is a press, motion, wheel or key that the
    /// panels have (the pointer is over one of `capture` or a panel uses it, or a text
    /// field has the keyboard).
    bool event(const SDL_Event& e, const std::vector<ScreenRect>& capture);
    /// A text field has the keyboard (as of the last frame).
    bool typing() const;
    void beginFrame();
    /// Ends the frame; `render` false lays it out without drawing it.
    void endFrame(bool render = true);

    /// What tests and scripts do with the pointer and keys.
    struct Pointer {
        float x = 0, y = 0;
        bool down = false;
        float wheel = 0;
    };
    void script(std::optional<Pointer> pointer) { scripted_ = pointer; }
    /// Text typed in the next frame (into the field that has the keyboard).
    void type(std::string text) { typed_ += std::move(text); }
    /// A key (an SDL scancode) held in the next frame only.
    void press(int scancode) { pressed_.push_back(scancode); }

private:
    ImGuiContext* context_ = nullptr;
    Window* window_ = nullptr;
    bool backendsUp_ = false;
    std::optional<Pointer> scripted_;
    std::string typed_;
    std::vector<int> pressed_, released_;
};

}  // namespace tap
