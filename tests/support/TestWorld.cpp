#include "support/TestWorld.h"

#include "game/core/ProgramState.h"

namespace tap::test {

std::unique_ptr<World> makeWorld(WorldOptions options) {
    game::ProgramState::reset();
    options.headless = true;
    return std::make_unique<World>(std::move(options));
}

void stepFrames(World& world, int frames, float dt) {
    for (int i = 0; i < frames; ++i) world.step(dt);
}

}  // namespace tap::test
