#pragma once
// Small UI controls of the game's scenes: a loading block that pulses between two
// colours, a scene-loading button, a quit button, a link button, a label that mirrors
// another label, and two helpers of the menu: the loading screen that shows while a
// scene loads in the background, and a key that presses a button.

#include <string>

#include "engine/input/KeyType.h"
#include "engine/reflect/ComponentType.h"

namespace tap {
class UIText;
}

namespace tap::game {

/// Pulses the UIImage on its object: a fade to Color1, then to Color2, and back.
class LoadingBlock : public Behaviour {
    TAP_COMPONENT(LoadingBlock)
public:
    Rgba Color1{};
    Rgba Color2{};
    /// Seconds of each fade.
    float Times = 0;

    void onBegin() override;
    void onFrame() override;
    /// Starts the fade to Color1.
    void frist();
    /// Starts the fade to Color2.
    void second();
};

/// A button that loads a scene of the project by number, or reloads the current one.
class SceneLoader : public Behaviour {
    TAP_COMPONENT(SceneLoader)
public:
    int32_t LoadSceneID = 0;
    /// true: reload the scene that is loaded now (LoadSceneID is not used).
    bool Self = false;
    void Click();
};

/// A button that saves the prefs and ends the program.
class Quit : public Behaviour {
    TAP_COMPONENT(Quit)
public:
    void click();
};

/// A button that opens a web address (http or https only) in the system's browser.
class openurl : public Behaviour {
    TAP_COMPONENT(openurl)
public:
    std::string url = "";
    void click();
};

/// Copies the text of `follow` into the UIText on its object, every frame.
class ToText : public Behaviour {
    TAP_COMPONENT(ToText)
public:
    Ref<UIText> follow;
    void onFrame() override;
};

/// Shows `Panel` exactly while a scene loads in the background.
class LoadingScreen : public Behaviour {
    TAP_COMPONENT(LoadingScreen)
public:
    SceneObject Panel;
    void onBegin() override;
    void onFrame() override;
};

/// A key that presses the UIButton on its object, as a click on it would: only while
/// the button responds and lies on the screen.
class ButtonKey : public Behaviour {
    TAP_COMPONENT(ButtonKey)
public:
    Key key = Key::Return;
    void onFrame() override;
};

}  // namespace tap::game
