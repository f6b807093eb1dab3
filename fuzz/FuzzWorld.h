#pragma once
// The one headless world a harness reads every input into, never destroyed: the
// engine's handle tables are statics made after it, and would be gone before it at exit.

#include "engine/log/Log.h"
#include "engine/world/World.h"

namespace tap::fuzz {

inline World& world() {
    static World* w = [] {
        Log::instance().setEcho(false);
        WorldOptions o;
        o.headless = true;
        return new World(o);
    }();
    return *w;
}

}  // namespace tap::fuzz
