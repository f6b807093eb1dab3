/*
 * Turns queued input events into per-frame state, and plays back events scheduled ahead of time.
 * Pushed events wait in queue_ until Input::beginFrame() applies them in order, setting the held
 * states and the one-frame down and up edges. A release that shares a frame with its press moves
 * to deferred_ and is applied first in the next frame. InputScript::feed() pushes into the same
 * queue, so it must run before beginFrame() for its events to count in that frame.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace tap {

namespace {
// Indexed by Key's value, so the order of filling must match the enum: Space is 1, A is 10, Alpha0
// is 36, F1 is 46, LeftShift is 58. A key added to the enum needs its name at the same place here.
// The table is built once and stays alive, which keeps the views from keyName() valid.
const std::array<std::string, static_cast<int>(Key::Count)>& keyNames() {
    static const auto names = [] {
        std::array<std::string, static_cast<int>(Key::Count)> n;
        n[0] = "None";
        const char* fixed[] = {"Space", "Return", "Escape", "Backspace", "Tab", "LeftArrow", "RightArrow", "UpArrow", "DownArrow"};
        int i = 1;
        for (const char* f : fixed) n[i++] = f;
        for (char c = 'A'; c <= 'Z'; ++c) n[i++] = std::string(1, c);
        for (char c = '0'; c <= '9'; ++c) {
            n[i] = "Alpha";
            n[i++].push_back(c);
        }
        // Not "F" + std::to_string(f): GCC 12 at -O2 warns falsely on that (-Wrestrict).
        const char* functionKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
        for (const char* f : functionKeys) n[i++] = f;
        const char* mods[] = {"LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt"};
        for (const char* m : mods) n[i++] = m;
        return n;
    }();
    return names;
}
}  // namespace

std::string_view keyName(Key k) {
    int i = static_cast<int>(k);
    if (i < 0 || i >= static_cast<int>(Key::Count)) return "None";
    return keyNames()[i];
}

// The search starts at 1, so "None" counts as unknown; on failure `out` is left untouched.
bool keyFromName(std::string_view name, Key& out) {
    const auto& n = keyNames();
    for (int i = 1; i < static_cast<int>(Key::Count); ++i)
        if (n[i] == name) {
            out = static_cast<Key>(i);
            return true;
        }
    return false;
}

void Input::beginFrame() {
    pointerDown_ = pointerUp_ = false;
    std::fill(std::begin(down_), std::end(down_), false);
    std::fill(std::begin(up_), std::end(up_), false);

    // Releases held back from the last frame (their press came in the same frame) go first.
    std::vector<InputEvent> events;
    // The swap also empties deferred_, which the loop below refills for the next frame.
    events.swap(deferred_);
    // Held-back releases were listed in the frame they arrived in.
    const size_t heldBack = events.size();
    events.insert(events.end(), queue_.begin(), queue_.end());
    queue_.clear();

    bool pressedNow = false;
    bool keyPressedNow[kKeys] = {};
    frameEvents_.clear();
    for (size_t i = 0; i < events.size(); ++i) {
        const InputEvent& e = events[i];
        if (i >= heldBack && e.type != InputEvent::Type::PointerMove) frameEvents_.push_back(e);
        int k = static_cast<int>(e.key);
        // None and out-of-range keys change no state, though their events are still listed in
        // frameEvents_.
        bool validKey = k > 0 && k < kKeys;
        switch (e.type) {
            case InputEvent::Type::PointerDown:
                pointerPos_ = e.position;
                // A second press while held makes no new edge.
                if (!pointerHeld_) pointerDown_ = true;
                pointerHeld_ = true;
                pressedNow = true;
                break;
            case InputEvent::Type::PointerUp:
                pointerPos_ = e.position;
                if (pressedNow) {
                    // Two taps in one frame give one down edge and two deferred releases; next
                    // frame the first release lets go and the second finds nothing held.
                    deferred_.push_back(e);  // held for this frame, released at the next
                } else if (pointerHeld_) {
                    pointerHeld_ = false;
                    pointerUp_ = true;
                }
                break;
            case InputEvent::Type::PointerMove: pointerPos_ = e.position; break;
            case InputEvent::Type::KeyDown:
                if (!validKey) break;
                // Repeated KeyDown events for a held key make no new edge.
                if (!held_[k]) down_[k] = true;
                held_[k] = true;
                keyPressedNow[k] = true;
                break;
            case InputEvent::Type::KeyUp:
                if (!validKey) break;
                if (keyPressedNow[k]) {
                    deferred_.push_back(e);
                } else if (held_[k]) {
                    held_[k] = false;
                    up_[k] = true;
                }
                break;
        }
    }
}

void InputScript::stampedTapAt(double time) {
    InputEvent down{InputEvent::Type::PointerDown};
    down.musicTime = time;
    InputEvent up = down;
    // The copy keeps the music time, so press and release carry the same stamp.
    up.type = InputEvent::Type::PointerUp;
    at(time, down);
    at(time, up);
}

double InputScript::nextTime() const {
    if (next_ >= events_.size()) return std::numeric_limits<double>::infinity();
    if (sorted_) return events_[next_].time;
    double t = std::numeric_limits<double>::infinity();
    // A const method cannot sort, so unsorted events are scanned for the earliest.
    for (size_t i = next_; i < events_.size(); ++i) t = std::min(t, events_[i].time);
    return t;
}

int InputScript::feed(Input& input, double now) {
    if (!sorted_) {
        // Only the unfed tail is sorted, so next_ stays valid, and an event added with a time
        // already past goes out at the next feed. Stability keeps a tap's press before its release
        // when their times are equal.
        std::stable_sort(events_.begin() + static_cast<std::ptrdiff_t>(next_), events_.end(),
                         [](const Timed& a, const Timed& b) { return a.time < b.time; });
        sorted_ = true;
    }
    int fed = 0;
    while (next_ < events_.size() && events_[next_].time <= now) {
        input.push(events_[next_++].e);
        ++fed;
    }
    return fed;
}

}  // namespace tap
