/*
 * Ages, moves and removes particles once a frame, then adds new ones at the object's position. The
 * frame step turns the rate into a whole number of particles and passes it to emit(), the same
 * path a burst takes, so both meet the same cap. Ageing runs whether or not emission is on, so a
 * stopped effect empties by itself.
 */
#include "engine/render/ParticleEffect.h"

#include <algorithm>
#include <cmath>

#include "engine/world/World.h"

namespace tap {

void ParticleEffect::play() {
    playing_ = true;
    // Playing again while already playing restarts the duration but keeps the living particles.
    playedFor_ = 0;
}

void ParticleEffect::stop(bool clear) {
    playing_ = false;
    owed_ = 0;
    if (clear) particles_.clear();
}

void ParticleEffect::emit(int32_t count) {
    if (!object()) return;
    Vec3 at = object().position();
    Random& random = world().random();
    const auto most = static_cast<size_t>(std::clamp(maxParticles, 0, kMaxParticles));
    // A full list ends the burst early: with 990 alive and a cap of 1000, emit(50) adds 10.
    for (int32_t i = 0; i < count && particles_.size() < most; ++i) {
        Vec3 dir = random.insideUnitSphere().normalized();
        if (dir.sqrLength() == 0) dir = Vec3::up();
        particles_.push_back({at, dir * speed, 0, lifetime, size, color});
    }
}

void ParticleEffect::onBegin() {
    if (playOnBegin) play();
}

void ParticleEffect::onFrame() {
    float dt = world().deltaTime();
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
    }
    // Removed before emission, so that expired particles make room under the cap in this same
    // frame.
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    if (!playing_) return;
    playedFor_ += dt;
    // Held to the cap (NaN emits nothing): what is owed stays small enough to count.
    const float r = rate > 0 ? std::min(rate, kMaxRate) : 0.f;
    // At 10 a second and a frame of 0.25 s, 2.5 are owed: 2 go out and 0.5 carries over, so the
    // next such frame emits 3. Particles the cap turns away are not owed again.
    owed_ = std::min(owed_ + r * dt, static_cast<float>(kMaxParticles));
    int32_t n = static_cast<int32_t>(std::floor(owed_));
    owed_ -= static_cast<float>(n);
    emit(n);
    if (!looping && playedFor_ >= duration) stop(false);
}

}  // namespace tap

TAP_REGISTER(tap::ParticleEffect, tap::Behaviour) {
    t.menu("Rendering/ParticleEffect");
    t.help("Emits particles while playing; a burst adds many at once.");
    TAP_FIELD(playOnBegin);
    TAP_FIELD(looping).help("false: stops after duration seconds");
    TAP_FIELD(duration);
    TAP_FIELD(lifetime).help("seconds each particle lives");
    TAP_FIELD(speed).help("metres a second, in a random direction");
    TAP_FIELD(size);
    TAP_FIELD(color);
    TAP_FIELD(rate).help("particles a second while playing").range(0, ParticleEffect::kMaxRate);
    TAP_FIELD(maxParticles).help("particles alive at once, at most").range(0, float(ParticleEffect::kMaxParticles));
    TAP_FIELD(gravity);
    TAP_FIELD(material);
    t.method("play", &ParticleEffect::play);
    t.method("stop", &ParticleEffect::stopKeeping);
    t.method("emit", &ParticleEffect::emit);
}
