/*
 * Spawns, moves and draws short-lived sprites. Update passes the frame time to Simulate, which
 * ages the living particles and then spawns new ones from bursts and the steady rate; Emit with a
 * render context turns the survivors into quads. While playing_ and emitting_ are both set,
 * particles are born; a system that does not loop drops emitting_ at its duration and playing_
 * once the last particle is gone. Stop drops both at once, yet Simulate goes on moving whatever is
 * left.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Content.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/render/Matrix.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Textures.h"

namespace km {

KM_REGISTER_COMPONENT(ParticleSystem);

namespace {
uint32_t gSeedCounter = 0x9e3779b9u;
}

void ParticleSystem::Awake() {
    gSeedCounter = gSeedCounter * 1664525u + 1013904223u;
    // The low bit keeps the state from being zero, a value xorshift can never leave. Awake has to
    // run before the first spawn, because rng_ starts at zero.
    rng_ = gSeedCounter | 1u;
}

float ParticleSystem::Random01() {
    // xorshift32: cheap, and private to this emitter.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and always
    // below 1.
    return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::OnEnable() {
    Renderer::OnEnable();
    if (playOnAwake && !playing_) Play();
}

void ParticleSystem::Play() {
    if (playing_ && emitting_) return;
    if (!playing_) {
        time_ = 0;
        nextBurst_ = 0;
        emitDebt_ = 0;
        // Simulate walks the bursts with a single index and stops at the first one not yet due, so
        // they must be in time order. Bursts added later are sorted only when Play next starts
        // from a stopped state.
        std::stable_sort(bursts.begin(), bursts.end(),
                         [](const ParticleBurst& a, const ParticleBurst& b) { return a.time < b.time; });
    }
    playing_ = true;
    emitting_ = true;
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    emitting_ = false;
    if (clear) particles_.clear();
}

void ParticleSystem::Restart() {
    Stop(true);
    Play();
}

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) SpawnOne();
}

void ParticleSystem::SpawnOne() {
    // At the limit new particles are dropped, not queued; living ones are never replaced.
    if (static_cast<int>(particles_.size()) >= maxParticles) return;
    Particle p;
    // The square root spreads particles evenly over the disc: a quarter of the area lies within
    // half the radius, and a random value of 0.25 gives just that half.
    float a = Random01() * 2 * kPi, r = radius * std::sqrt(Random01());
    Vector3 local{std::cos(a) * r, std::sin(a) * r, 0};
    float spread = (Random01() * 2 - 1) * coneAngle * kDeg2Rad;
    Vector3 d = direction.Normalized();
    if (d.SqrMagnitude() == 0) d = {0, 1, 0};
    // Turns the direction within the xy plane only; its z part stays as it is.
    Vector3 dir{d.x * std::cos(spread) - d.y * std::sin(spread), d.x * std::sin(spread) + d.y * std::cos(spread), d.z};
    Vector3 velocity = dir * RandomIn(startSpeed);
    // World-space particles take the emitter's transform once, at birth. Only the direction of the
    // velocity is transformed: at speed 3 under scale 2 the vector grows to length 6 and is
    // brought back to 3.
    if (simulationSpace == SimulationSpace::World && gameObject()) {
        Matrix34 m = WorldMatrix(transform());
        local = m.MultiplyPoint(local);
        Vector3 wv = m.MultiplyVector(velocity);
        float speed = velocity.Magnitude();
        velocity = wv.Normalized() * speed;
    }
    p.position = local;
    p.velocity = velocity;
    // The lower bound keeps age / lifetime in Emit from dividing by zero.
    p.lifetime = std::max(0.01f, RandomIn(startLifetime));
    p.size = RandomIn(startSize);
    p.rotation = RandomIn(startRotation);
    p.rotationSpeed = RandomIn(rotationSpeed);
    p.color = Color::Lerp(startColor, startColorAlt, Random01());
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0) return;
    // Age and move what exists first, so particles born this step start at their origin.
    Vector3 gravity{0, -9.81f * gravityModifier, 0};
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap and i stays put, so the moved one is still processed
            // in this step. Removal is cheap but does not preserve the order of particles.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        // Gravity acts along the y axis of the simulation space, so in Local space it turns with
        // the emitter.
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        p.rotation += p.rotationSpeed * dt;
        ++i;
    }
    if (!playing_ || !emitting_) {
        if (particles_.empty()) playing_ = false;
        return;
    }
    float before = time_;
    time_ += dt;
    // One long step can fire several bursts. Capping at duration means a burst timed after it
    // never fires.
    while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= std::min(time_, duration))
        Emit(bursts[nextBurst_++].count);
    // Carries fractions of a particle between steps: at rate 10 and steps of 0.016 each adds 0.16,
    // so the seventh reaches 1.12, spawns one and keeps 0.12. Time past the duration earns
    // nothing.
    emitDebt_ += rateOverTime * std::min(dt, std::max(0.0f, duration - before));
    int whole = static_cast<int>(emitDebt_);
    emitDebt_ -= static_cast<float>(whole);
    Emit(whole);
    if (time_ >= duration) {
        if (looping) {
            // Keeps the overshoot so that loops do not drift: with duration 1, a clock at 1.05
            // goes on from 0.05. The lower bound avoids a remainder by zero.
            time_ = std::fmod(time_, std::max(duration, 1e-3f));
            nextBurst_ = 0;
        } else {
            emitting_ = false;
            playing_ = !particles_.empty();
        }
    }
    if (!emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::Update() {
    Simulate(useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
    // Simulate returns early when no time passes, so a finished system whose particles were
    // cleared is marked as stopped here.
    if (!emitting_ && playing_ && particles_.empty()) playing_ = false;
}

// Takes t as a fraction of the lifetime and expects keys in ascending time. Outside the keys the
// nearest end colour holds; between keys at 0.2 and 0.6, t = 0.3 blends a quarter of the way.
Color ParticleSystem::ColorAt(float t) const {
    if (colorOverLifetime.empty()) return Color::White();
    if (t <= colorOverLifetime.front().time) return colorOverLifetime.front().color;
    for (size_t i = 1; i < colorOverLifetime.size(); ++i) {
        const ColorKey& a = colorOverLifetime[i - 1];
        const ColorKey& b = colorOverLifetime[i];
        if (t <= b.time) return Color::Lerp(a.color, b.color, b.time > a.time ? (t - a.time) / (b.time - a.time) : 1);
    }
    return colorOverLifetime.back().color;
}

float ParticleSystem::SizeAt(float t) const {
    if (sizeOverLifetime.empty()) return 1;
    if (t <= sizeOverLifetime.front().time) return sizeOverLifetime.front().value;
    for (size_t i = 1; i < sizeOverLifetime.size(); ++i) {
        const FloatKey& a = sizeOverLifetime[i - 1];
        const FloatKey& b = sizeOverLifetime[i];
        if (t <= b.time) return a.value + (b.value - a.value) * (b.time > a.time ? (t - a.time) / (b.time - a.time) : 1);
    }
    return sizeOverLifetime.back().value;
}

void ParticleSystem::Emit(RenderContext& ctx) {
    if (particles_.empty()) return;
    const Sprite* s = Sprites::Find(sprite);
    if (!s) return;
    // Local particles go through the emitter's current matrix each frame, so they follow it and
    // take on its scale.
    Matrix34 space = simulationSpace == SimulationSpace::Local ? WorldMatrix(transform()) : Matrix34{};
    const Material* material = materialObject();
    for (const Particle& p : particles_) {
        float t = p.age / p.lifetime;
        float size = p.size * SizeAt(t);
        if (size <= 0) continue;
        // The quad runs from -0.5 to 0.5, which makes size its edge length and the particle's
        // position its centre.
        Matrix34 m = space * Matrix34::TRS(p.position, Quaternion::Euler(0, 0, p.rotation), {size, size, 1});
        EmitSpriteQuad(ctx, *s, s->region, m, -0.5f, -0.5f, 0.5f, 0.5f, false, false, p.color * ColorAt(t), material);
    }
}

void ParticleSystem::Visit(FieldVisitor& v) {
    Renderer::Visit(v);
    v.Field("duration", duration);
    v.Field("looping", looping);
    v.Field("playOnAwake", playOnAwake);
    v.Field("useUnscaledTime", useUnscaledTime);
    v.Field("startLifetime", startLifetime);
    v.Field("startSpeed", startSpeed);
    v.Field("startSize", startSize);
    v.Field("startRotation", startRotation);
    v.Field("rotationSpeed", rotationSpeed);
    v.Field("startColor", startColor);
    v.Field("startColorAlt", startColorAlt);
    v.Field("gravityModifier", gravityModifier);
    v.Field("simulationSpace", simulationSpace);
    v.Field("maxParticles", maxParticles);
    v.Field("rateOverTime", rateOverTime);
    v.Field("bursts", bursts);
    v.Field("direction", direction);
    v.Field("coneAngle", coneAngle);
    v.Field("radius", radius);
    v.Field("colorOverLifetime", colorOverLifetime);
    v.Field("sizeOverLifetime", sizeOverLifetime);
    v.Field("sprite", sprite);
}

}  // namespace km
