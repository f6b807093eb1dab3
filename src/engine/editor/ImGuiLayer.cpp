/*
 * Runs one Dear ImGui context on the game's window, with SDL feeding it and OpenGL drawing it.
 * Events reach ImGui as they arrive, while scripted pointer, text and keys wait in members until
 * beginFrame() writes them over the backend's input. beginFrame() and endFrame() need an open
 * layer and must be called in pairs; event(), typing() and close() do nothing without a context.
 */
#include "engine/editor/ImGuiLayer.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <filesystem>

#include "engine/app/Window.h"
#include "engine/ui/draw/Glyphs.h"

namespace tap {

ImGuiLayer::~ImGuiLayer() { close(); }

bool ImGuiLayer::open(Window& window, std::string* error) {
    // Opening again starts from nothing, so an earlier context is not leaked.
    close();
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the panel's layout is not written into the working folder
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 0;
    // Names in scenes may be Chinese: the system font with the common Chinese glyphs,
    // and ImGui's own font where the system has none.
    if (std::filesystem::exists(Glyphs::kSystemFont)) {
        ImFontConfig cfg;
        cfg.FontNo = 0;
        // Without horizontal oversampling the font texture stays smaller, which matters with
        // thousands of Chinese glyphs.
        cfg.OversampleH = 1;
        cfg.PixelSnapH = true;
        io.Fonts->AddFontFromFileTTF(Glyphs::kSystemFont, 15.0f, &cfg, io.Fonts->GetGlyphRangesChineseSimplifiedCommon());
    }
    if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();
    window_ = &window;
    if (!ImGui_ImplSDL2_InitForOpenGL(window.sdlWindow(), window.glContext()) || !ImGui_ImplOpenGL3_Init("#version 330")) {
        if (error) *error = "the editor panel's drawing could not start on this GL context";
        close();
        return false;
    }
    backendsUp_ = true;
    return true;
}

// May be called repeatedly. The backends go down before the context, as their shutdown still uses
// it, and only if open() got both running.
void ImGuiLayer::close() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    if (backendsUp_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        backendsUp_ = false;
    }
    ImGui::DestroyContext(context_);
    context_ = nullptr;
    window_ = nullptr;
}

bool ImGuiLayer::event(const SDL_Event& e, const std::vector<ScreenRect>& capture) {
    if (!context_) return false;
    ImGui::SetCurrentContext(context_);
    ImGui_ImplSDL2_ProcessEvent(&e);
    const ImGuiIO& io = ImGui::GetIO();
    // WantCaptureMouse dates from the last frame, so a press that arrives before ImGui has seen
    // the pointer there is caught by the rectangles.
    auto over = [&](float x, float y) {
        for (const ScreenRect& r : capture)
            if (r.contains(x, y)) return true;
        return false;
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            return io.WantCaptureMouse || over(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        case SDL_MOUSEMOTION:
            return io.WantCaptureMouse || over(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        case SDL_MOUSEWHEEL: return io.WantCaptureMouse;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION: {
            int w = 0, h = 0;
            // SDL gives finger positions as fractions of the window: 0.25 across a width of 800 is
            // 200.
            SDL_GetWindowSize(window_->sdlWindow(), &w, &h);
            return io.WantCaptureMouse || over(e.tfinger.x * static_cast<float>(w), e.tfinger.y * static_cast<float>(h));
        }
        case SDL_KEYDOWN:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING: return io.WantCaptureKeyboard || io.WantTextInput;
        // Releases end up here, so they are never claimed, even when ImGui used the press.
        default: return false;
    }
}

bool ImGuiLayer::typing() const {
    if (!context_) return false;
    ImGui::SetCurrentContext(context_);
    return ImGui::GetIO().WantTextInput;
}

void ImGuiLayer::beginFrame() {
    ImGui::SetCurrentContext(context_);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Last frame's keys are let go before new ones go down, so each lasts one frame, and one
    // pressed again for the next frame stays held without a gap.
    for (int k : released_) io.KeysDown[k] = false;
    released_.clear();
    if (scripted_) {
        // Must come after the SDL backend has written the real mouse and before ImGui::NewFrame()
        // reads it. Position and button persist from frame to frame; the wheel is used once.
        io.MousePos = ImVec2(scripted_->x, scripted_->y);
        io.MouseDown[0] = scripted_->down;
        io.MouseWheel = scripted_->wheel;
        scripted_->wheel = 0;
    }
    if (!typed_.empty()) {
        io.AddInputCharactersUTF8(typed_.c_str());
        typed_.clear();
    }
    // Scancodes outside ImGui's key table are dropped.
    for (int k : pressed_)
        if (k >= 0 && k < static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) {
            io.KeysDown[k] = true;
            released_.push_back(k);
        }
    pressed_.clear();
    ImGui::NewFrame();
}

void ImGuiLayer::endFrame(bool render) {
    // Needed even when nothing is drawn, since it also closes the ImGui frame.
    ImGui::Render();
    if (render) ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace tap
