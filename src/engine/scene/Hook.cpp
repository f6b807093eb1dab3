/*
 * Maps a hook to its fixed log text; the views refer to string literals, so they stay valid for
 * the whole run.
 */
#include "engine/scene/Hook.h"

namespace tap {

std::string_view hookName(Hook h) {
    switch (h) {
        case Hook::Begin: return "onBegin";
        case Hook::Frame: return "onFrame";
        case Hook::LateFrame: return "onLateFrame";
        case Hook::ZoneEnter: return "onZoneEnter";
        case Hook::ZoneStay: return "onZoneStay";
        case Hook::ZoneExit: return "onZoneExit";
        case Hook::ContactBegin: return "onContactBegin";
        case Hook::ContactEnd: return "onContactEnd";
        case Hook::Quit: return "onQuit";
        case Hook::Timer: return "timer";
        case Hook::Routine: return "routine";
        case Hook::Tween: return "tween";
        case Hook::Button: return "button";
        case Hook::Command: return "command";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "hook";
}

}  // namespace tap
