#pragma once
// ParticleEffect: a small particle system. While playing it emits `rate` particles a
// second (up to `maxParticles` alive); emit(n) adds a burst at once. Each particle
// lives `lifetime` seconds, flies out at `speed` in a random direction and keeps the
// start colour and size. Stopping ends the emission; living particles fly on unless
// the stop clears them. At most kMaxParticles live at once, emitted at most kMaxRate a
// second, whatever the fields say.

#include <memory>
#include <vector>

#include "engine/math/Vec.h"
#include "engine/reflect/ComponentType.h"
#include "engine/render/Material.h"
#include "engine/scene/Behaviour.h"

namespace tap {

struct Particle {
    Vec3 position;  // world
    Vec3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 1;
    Rgba color;
};

class ParticleEffect : public Behaviour {
    TAP_COMPONENT(ParticleEffect)
public:
    /// The most `rate` and `maxParticles` can ask for: scene files outside these are
    /// refused, and values set by code are held to them.
    static constexpr float kMaxRate = 10000;
    static constexpr int32_t kMaxParticles = 100000;

    bool playOnBegin = true;
    /// false: stops by itself after `duration` seconds of emission.
    bool looping = true;
    float duration = 5;
    float lifetime = 5;
    float speed = 5;
    float size = 1;
    Rgba color = Rgba::white();
    float rate = 10;
    int32_t maxParticles = 1000;
    /// Metres a second squared, added to every particle's velocity (downwards is negative y).
    Vec3 gravity{};
    std::shared_ptr<Material> material;

    void play();
    /// Ends the emission; `clear` also removes the living particles.
    void stop(bool clear = false);
    /// A burst of `count` particles at once.
    void emit(int32_t count);
    bool playing() const { return playing_; }
    const std::vector<Particle>& particles() const { return particles_; }

    void onBegin() override;
    void onFrame() override;

private:
    void stopKeeping() { stop(false); }
    bool playing_ = false;
    float playedFor_ = 0;
    float owed_ = 0;  // fraction of a particle carried to the next frame
    std::vector<Particle> particles_;
};

}  // namespace tap
