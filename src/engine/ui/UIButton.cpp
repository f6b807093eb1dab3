/*
 * Turns the pointer state of each frame into clicks and sends them to methods looked up by name.
 * onFrame keeps in pressed_ whether the latest press landed on the button, and a matching release
 * calls click. That runs the onClick bindings through callBinding, which finds the method in a
 * component's type description and uses convert on the argument text, and then runs the listeners.
 */
#include "engine/ui/UIButton.h"

#include <cstdlib>

#include "engine/log/Log.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIGroup.h"
#include "engine/ui/UIRect.h"
#include "engine/world/World.h"

namespace tap {

// An object without a UIRect is never hit. With no canvas above it, one unit is one pixel and only
// y is turned over: on a screen 720 high, y 700 becomes 20.
bool UIButton::hit(Vec2 pixels) const {
    auto rect = object().get<UIRect>();
    if (!rect) return false;
    Canvas* canvas = rect->canvas();
    Vec2 p = canvas ? canvas->fromScreen(pixels) : Vec2{pixels.x, world().service<Screen>().size().y - pixels.y};
    return rect->canvasRect().contains(p);
}

void UIButton::onFrame() {
    Input& in = world().input();
    bool usable = interactable && UIGroup::interactableAt(object());
    // The press is handled before the release, so both within one frame still make a click. A
    // press elsewhere resets pressed_, and usable is tested again on release, so a button switched
    // off while held does not fire.
    if (in.pointerDown()) pressed_ = usable && hit(in.pointerPosition());
    if (in.pointerUp()) {
        bool fire = pressed_ && usable && hit(in.pointerPosition());
        // Cleared before click runs, so the methods it calls already see pressed() as false.
        pressed_ = false;
        if (fire) click();
    }
}

namespace {

// False means the text does not suit the kind, and out is then left untouched. Empty text is
// accepted as false, zero or an empty string.
bool convert(const std::string& text, Kind kind, MethodArg& out) {
    char* end = nullptr;
    switch (kind) {
        case Kind::Bool:
            if (text == "true" || text == "1") out = true;
            else if (text == "false" || text == "0" || text.empty()) out = false;
            else return false;
            return true;
        case Kind::Int: {
            long v = std::strtol(text.c_str(), &end, 10);
            if (text.empty()) v = 0;
            else if (*end || v < INT32_MIN || v > INT32_MAX) return false;
            out = static_cast<int32_t>(v);
            return true;
        }
        case Kind::Float: {
            float v = text.empty() ? 0.f : std::strtof(text.c_str(), &end);
            // For empty text end is still null, so the emptiness test must come before the
            // dereference. A leftover character, as in "1.5x", refuses the text.
            if (!text.empty() && *end) return false;
            out = v;
            return true;
        }
        case Kind::String: out = text; return true;
        default: return false;
    }
}

}  // namespace

void UIButton::callBinding(const ButtonCall& call) {
    SceneObject target = call.target;
    if (!target) throw MissingReference("button target object of '" + call.method + "'");
    for (Component* c : target.components()) {
        const ComponentType& type = c->componentType();
        if (!call.component.empty() && !type.derivesFrom(*ComponentRegistry::instance().find(call.component)) &&
            type.name() != call.component)
            continue;
        const MethodDesc* m = type.method(call.method);
        // A component lacking the method does not end the search, since a later one may have it;
        // an unsuitable argument below does end it.
        if (!m) continue;
        MethodArg arg;
        if (m->hasArg && !convert(call.argument, m->argKind, arg)) {
            log().error(describe() + ": button argument '" + call.argument + "' does not suit " + type.name() + "." +
                        call.method);
            return;
        }
        m->call(*c, arg);
        return;
    }
    log().error(describe() + ": " + target.path() + " has no " + (call.component.empty() ? "component" : call.component) +
                " with a method '" + call.method + "'");
}

void UIButton::click() {
    World& w = world();
    // Each binding runs on its own: one that fails does not keep the next from running.
    for (const ButtonCall& call : std::vector<ButtonCall>(onClick)) w.guard(this, Hook::Button, [&] { callBinding(call); });
    // Both loops walk a copy, so a callback may add bindings or listeners without upsetting the
    // iteration. Additions first run on the next click.
    for (auto& f : std::vector<std::function<void()>>(listeners_)) w.guard(this, Hook::Button, f);
}

}  // namespace tap

TAP_REGISTER(tap::UIButton, tap::Behaviour) {
    t.menu("UI/UIButton");
    t.help("Calls its bound methods when a press that began on it is released on it.");
    TAP_FIELD(interactable).help("false: the button does not respond");
    TAP_FIELD(onClick).help("methods called by name on objects of the scene, in order");
    t.method("click", &UIButton::click);
}
