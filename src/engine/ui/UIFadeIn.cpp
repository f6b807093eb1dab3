#include "engine/ui/UIFadeIn.h"

#include <algorithm>

#include "engine/ui/UIGroup.h"
#include "engine/world/World.h"

namespace tap {

void UIFadeIn::onBegin() {
    fade();
    lastFrame_ = world().frame();
}

void UIFadeIn::onLateFrame() {
    // Off in the frames between: it came on again (late in the frame, so that a panel
    // switched on by a button or a timer of this frame is caught before it is drawn).
    const uint64_t now = world().frame();
    if (lastFrame_ != 0 && now > lastFrame_ + 1) fade();
    lastFrame_ = now;
    if (!fading_) return;
    auto group = object().get<UIGroup>();
    if (!group) return;
    elapsed_ += world().deltaTime();
    const float t = duration > 0 ? std::clamp(elapsed_ / duration, 0.f, 1.f) : 1.f;
    group->opacity = t * (2 - t);
    fading_ = t < 1;
}

void UIFadeIn::fade() {
    auto group = object().get<UIGroup>();
    if (!group) return;
    group->opacity = 0;
    elapsed_ = 0;
    fading_ = true;
}

}  // namespace tap

TAP_REGISTER(tap::UIFadeIn, tap::Behaviour) {
    t.menu("UI/UIFadeIn");
    t.help("Fades the UIGroup of its object in from nothing whenever the object comes on.");
    TAP_FIELD(duration).help("seconds of the fade").range(0, 60);
}
