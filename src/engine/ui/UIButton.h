#pragma once
// UIButton: a pointer press and release over the button calls its bound methods, in
// order. The button fires on release, and only when the press began over it too.
// It takes nothing away from the rest of the game: the press that hits a button is a
// pointer press (a tap) for every other component as well.
//
// Bindings are written in the scene file:
//   {"type": "UIButton", "onClick": [{"target": "menu", "component": "LevelMenu",
//                                      "method": "next", "argument": ""}]}
// `component` names the type whose registered method is called on the target object
// (empty: the first component of the object that has a method by that name);
// `argument` is passed to a method that takes one, converted to its type.

#include <functional>
#include <string>
#include <vector>

#include "engine/reflect/ComponentType.h"
#include "engine/scene/Behaviour.h"

namespace tap {

struct ButtonCall {
    SceneObject target;
    std::string component;
    std::string method;
    std::string argument;
};

class UIButton : public Behaviour {
    TAP_COMPONENT(UIButton)
public:
    /// The switch that makes the button respond (a disabled component does not either).
    bool interactable = true;
    std::vector<ButtonCall> onClick;

    /// Code that runs after the bound methods on every click.
    void addListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
    /// Fires the button as a release over it would.
    void click();
    bool pressed() const { return pressed_; }
    /// Whether a point in window pixels lies on the button's rectangle.
    bool hit(Vec2 pixels) const;

    void onFrame() override;

private:
    void callBinding(const ButtonCall& call);
    bool pressed_ = false;
    std::vector<std::function<void()>> listeners_;
};

}  // namespace tap

TAP_RECORD(tap::ButtonCall, {
    TAP_FIELD(target);
    TAP_FIELD(component);
    TAP_FIELD(method);
    TAP_FIELD(argument);
})
