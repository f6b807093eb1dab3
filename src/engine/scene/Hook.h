#pragma once
// The engine's calls into components, named for the log line of a call that failed
// ("MainLine on /Line: onFrame: ..."): the behaviour hooks, and the timers, routines,
// tweens, buttons and commands that call component code.

#include <string_view>

namespace tap {

enum class Hook { Begin, Frame, LateFrame, ZoneEnter, ZoneStay, ZoneExit, ContactBegin, ContactEnd, Quit, Timer, Routine, Tween, Button, Command };

/// "onBegin", "onFrame", ..., "timer", "tween": as the log line writes it.
std::string_view hookName(Hook h);

}  // namespace tap
