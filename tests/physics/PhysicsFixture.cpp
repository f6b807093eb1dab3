/*
 * Registers the hook recorder as a Behaviour, with an empty registration body.
 */
#include "physics/PhysicsFixture.h"

TAP_REGISTER(tap::test::HookRecorder, tap::Behaviour) {}
