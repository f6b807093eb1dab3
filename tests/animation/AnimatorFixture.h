#pragma once
// The line's test track with its music, for the scenery animators: runs started at a
// chosen music time, continues, and stepping to a music time.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/audio/AudioPlayer.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "support/LineFixture.h"
#include "support/Near.h"

namespace tap::test {

/// Two sets of Euler angles that name the same orientation.
inline ::testing::AssertionResult sameTurn(Vec3 a, Vec3 b, float eps = 1e-4f) {
    if (Quat::fromEuler(a).sameAs(Quat::fromEuler(b), eps)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the angles " << a << " do not turn as " << b;
}

class AnimatorFixture : public LineFixture {
protected:
    AudioPlayer& music() { return *line().start_audio; }
    double musicTime() { return music().preciseTime(); }

    /// The start tap with the music at `t` (a run that starts later in the music, as
    /// the checkpoint tools start one).
    void startRunAt(double t) {
        frames(2);
        music().setTime(static_cast<float>(t));
        tap();
    }
    /// What a revival at a crown does to the run the animators read: the run stops
    /// (start false), the music is paused and set back to the crown's time; then, a
    /// few frames later, the tap that goes on.
    void continueAt(double t) {
        line().start = false;
        line().Over = false;
        line().Is_Stop = true;
        music().pause();
        music().setTime(static_cast<float>(t));
        frames(3);
        tap();
    }
    /// Frames until the music has reached `t` (the frame that sees t has run).
    void runToMusic(double t, int maxFrames = 2000) {
        for (int i = 0; i < maxFrames && musicTime() < t; ++i) frames(1);
        frames(1);
    }
    /// A bare scenery object.
    SceneObject piece(std::string name, Vec3 at = {4, 0.5f, 0}) {
        SceneObject o = world->create(std::move(name));
        o.setPosition(at);
        return o;
    }
    /// A kinematic body with a collider, tagged `tag`, placed far away until moved.
    SceneObject probe(std::string name, std::string tag = "line") {
        SceneObject o = addBox(std::move(name), {100, 50, 100}, {0.5f, 0.5f, 0.5f}, std::move(tag));
        o.add<RigidBody>().isKinematic = true;
        return o;
    }
};

}  // namespace tap::test
