#pragma once
// UIFadeIn: whenever its object comes on, the UIGroup on that object fades in from
// nothing over `duration` seconds of scaled frame time, eased out as tweens are by
// default (quadratic: fastest at first). A panel that some
// component only switches on, without a fade of its own, shows the same way as one
// that is faded in: a level puts it on the panel, which waits switched off with its
// group's opacity at 0.

#include "engine/reflect/ComponentType.h"
#include "engine/scene/Behaviour.h"

namespace tap {

class UIFadeIn : public Behaviour {
    TAP_COMPONENT(UIFadeIn)
public:
    float duration = 1;

    void onBegin() override;
    void onLateFrame() override;

private:
    void fade();
    uint64_t lastFrame_ = 0;  // the last frame it was on in; 0: none yet
    bool fading_ = false;
    float elapsed_ = 0;
};

}  // namespace tap
