#pragma once
// What a UI draws: text, images (a picture with a colour and a fill amount) and raw
// images (a texture as it is). Each sits on an object with a UIRect.

#include <memory>
#include <string>

#include "engine/math/Vec.h"
#include "engine/reflect/ComponentType.h"
#include "engine/render/Texture.h"
#include "engine/scene/Component.h"
#include "engine/ui/Font.h"

namespace tap {

enum class TextAlign { Left, Center, Right };

class UIText : public Component {
    TAP_COMPONENT(UIText)
public:
    std::string text;
    /// Null: the project's default font.
    std::shared_ptr<Font> font;
    float fontSize = 32;
    Rgba color = Rgba::black();
    TextAlign align = TextAlign::Center;
};

/// How a filled image shows a fill amount below 1.
enum class FillMethod { Horizontal, Vertical, Radial };

class UIImage : public Component {
    TAP_COMPONENT(UIImage)
public:
    Rgba color = Rgba::white();
    /// Null: a plain rectangle of the colour.
    std::shared_ptr<Texture> picture;
    /// false: the whole picture shows whatever the fill amount.
    bool filled = false;
    FillMethod fillMethod = FillMethod::Horizontal;
    /// 0..1, the part of the picture that shows when filled.
    float fillAmount = 1;
    /// Whether pointer presses on it stop at it (for buttons under it).
    bool raycastTarget = true;

    /// Clamped to 0..1.
    void setFillAmount(float f);
};

class UIRawImage : public Component {
    TAP_COMPONENT(UIRawImage)
public:
    std::shared_ptr<Texture> texture;
    Rgba color = Rgba::white();
};

}  // namespace tap

TAP_ENUM(tap::TextAlign, {"Left", tap::TextAlign::Left}, {"Center", tap::TextAlign::Center},
         {"Right", tap::TextAlign::Right})
TAP_ENUM(tap::FillMethod, {"Horizontal", tap::FillMethod::Horizontal}, {"Vertical", tap::FillMethod::Vertical},
         {"Radial", tap::FillMethod::Radial})
