#pragma once
// Per-frame input: pointer button 0 (touch counts as pointer 0) and keys.
// Backends (SDL, scripts) feed events; the world applies them at the start of each
// frame, so a press is seen in the frame it arrives. A press and its release that
// arrive within one frame keep the button held for that frame: a tap is never lost.

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/math/Vec.h"

namespace tap {

enum class Key : int {
    None = 0,
    Space, Return, Escape, Backspace, Tab,
    LeftArrow, RightArrow, UpArrow, DownArrow,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    Count
};

std::string_view keyName(Key k);
/// false when `name` is not a key name.
bool keyFromName(std::string_view name, Key& out);

struct InputEvent {
    enum class Type { PointerDown, PointerUp, PointerMove, KeyDown, KeyUp };
    Type type;
    Key key = Key::None;
    Vec2 position{};  // pointer position in window pixels
    /// When it happened, as the backend knows it: seconds of the live event clock
    /// (SDL's timestamps), or NaN when unknown.
    double wallTime = std::numeric_limits<double>::quiet_NaN();
    /// When it happened in music time, when the feeder knows it (tap lists); NaN
    /// otherwise. The music clock turns either stamp into the tap's music time.
    double musicTime = std::numeric_limits<double>::quiet_NaN();
};

class Input {
public:
    // --- reading (the game)
    bool pointerHeld(int button = 0) const { return button == 0 && pointerHeld_; }
    bool pointerDown(int button = 0) const { return button == 0 && pointerDown_; }
    bool pointerUp(int button = 0) const { return button == 0 && pointerUp_; }
    Vec2 pointerPosition() const { return pointerPos_; }
    bool keyDown(Key k) const { return k > Key::None && k < Key::Count && down_[static_cast<int>(k)]; }
    bool keyHeld(Key k) const { return k > Key::None && k < Key::Count && held_[static_cast<int>(k)]; }
    bool keyUp(Key k) const { return k > Key::None && k < Key::Count && up_[static_cast<int>(k)]; }
    /// A tap: pointer 0 went down or the space key went down this frame.
    bool tapped() const { return pointerDown_ || keyDown(Key::Space); }
    /// The pointer and key events applied at the start of this frame, in the order they
    /// happened (a release held back from the frame of its press comes first in the
    /// next frame). With them a frame can tell two taps apart and when each happened.
    const std::vector<InputEvent>& frameEvents() const { return frameEvents_; }

    // --- feeding (backends)
    void push(InputEvent e) { queue_.push_back(e); }
    void pointerPress(Vec2 at = {}) { push({InputEvent::Type::PointerDown, Key::None, at}); }
    void pointerRelease(Vec2 at = {}) { push({InputEvent::Type::PointerUp, Key::None, at}); }
    void pointerMove(Vec2 at) { push({InputEvent::Type::PointerMove, Key::None, at}); }
    void keyPress(Key k) { push({InputEvent::Type::KeyDown, k}); }
    void keyRelease(Key k) { push({InputEvent::Type::KeyUp, k}); }
    /// Press and release in one go: held for one frame.
    void tapPointer(Vec2 at = {}) { pointerPress(at); pointerRelease(at); }
    void tapKey(Key k) { keyPress(k); keyRelease(k); }
    /// A tap at a known music time (press and release both stamped with it).
    void tapPointerAt(double musicTime) {
        InputEvent down{InputEvent::Type::PointerDown};
        down.musicTime = musicTime;
        InputEvent up = down;
        up.type = InputEvent::Type::PointerUp;
        push(down);
        push(up);
    }

    /// Start of a frame: clears the per-frame edges and applies the queued events.
    void beginFrame();

private:
    static constexpr int kKeys = static_cast<int>(Key::Count);
    std::vector<InputEvent> queue_, deferred_, frameEvents_;
    bool pointerHeld_ = false, pointerDown_ = false, pointerUp_ = false;
    Vec2 pointerPos_{};
    bool held_[kKeys] = {}, down_[kKeys] = {}, up_[kKeys] = {};
};

/// Input given ahead of time: events at frames or at seconds of a clock the caller
/// chooses (the world's time, or the music time for tap lists).
class InputScript {
public:
    void at(double time, InputEvent e) { events_.push_back({time, e}); sorted_ = false; }
    void tapAt(double time) { at(time, {InputEvent::Type::PointerDown}); at(time, {InputEvent::Type::PointerUp}); }
    /// A tap stamped with its own music time, for a clock that is music time.
    void stampedTapAt(double time);
    void keyTapAt(double time, Key k) { at(time, {InputEvent::Type::KeyDown, k}); at(time, {InputEvent::Type::KeyUp, k}); }
    /// Feeds every event due at `now` (time <= now) that was not fed yet.
    int feed(Input& input, double now);
    /// The time of the next event not fed yet (infinity when none is left).
    double nextTime() const;
    bool finished() const { return next_ >= events_.size(); }
    size_t size() const { return events_.size(); }

private:
    struct Timed { double time; InputEvent e; };
    std::vector<Timed> events_;
    size_t next_ = 0;
    bool sorted_ = true;
};

}  // namespace tap
