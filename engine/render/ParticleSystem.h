#pragma once
// A simple particle emitter and renderer, enough for the game's effects (burning, freezing,
// shields, deaths, healing, superhero arrival). Particles start inside a disc in the xy
// plane, fly along `direction` spread by up to `coneAngle` degrees either way, fall with
// gravity, and change colour and size over their life. Particles live in the system's own
// space (they move with it) or in world space (they stay where they were emitted).
//
// The emitter has its own random generator, so effects never disturb the game's random
// sequence.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Fields.h"
#include "engine/render/Renderer.h"

namespace km {

struct FloatRange {
    float min = 0, max = 0;
    FloatRange() = default;
    FloatRange(float v) : min(v), max(v) {}
    FloatRange(float a, float b) : min(a), max(b) {}
    void Visit(FieldVisitor& v) {
        v.Field("min", min);
        v.Field("max", max);
    }
};

struct ParticleBurst {
    float time = 0;
    int count = 10;
    void Visit(FieldVisitor& v) {
        v.Field("time", time);
        v.Field("count", count);
    }
};

struct ColorKey {
    float time = 0;
    Color color;
    void Visit(FieldVisitor& v) {
        v.Field("time", time);
        v.Field("color", color);
    }
};

struct FloatKey {
    float time = 0;
    float value = 1;
    void Visit(FieldVisitor& v) {
        v.Field("time", time);
        v.Field("value", value);
    }
};

enum class SimulationSpace : uint8_t { Local, World };
template <>
struct EnumNames<SimulationSpace> {
    static constexpr std::string_view names[] = {"Local", "World"};
};

class ParticleSystem : public Renderer {
public:
    KM_COMPONENT(ParticleSystem)

    struct Particle {
        Vector3 position;  // in the simulation space
        Vector3 velocity;
        float age = 0, lifetime = 1;
        float size = 1;
        float rotation = 0, rotationSpeed = 0;  // degrees
        Color color;
    };

    // ---- settings (content fields; plain members so effects can be built in code) ----
    float duration = 1;
    bool looping = true;
    bool playOnAwake = true;
    bool useUnscaledTime = false;
    FloatRange startLifetime{1};
    FloatRange startSpeed{2};
    FloatRange startSize{0.3f};
    FloatRange startRotation{0};
    FloatRange rotationSpeed{0};
    Color startColor{1, 1, 1, 1};
    Color startColorAlt{1, 1, 1, 1};  // each particle picks a colour between the two
    float gravityModifier = 0;        // 1 = 9.81 units/s^2 downwards
    SimulationSpace simulationSpace = SimulationSpace::Local;
    int maxParticles = 500;
    float rateOverTime = 10;
    std::vector<ParticleBurst> bursts;
    Vector3 direction{0, 1, 0};
    float coneAngle = 25;   // half-angle, degrees
    float radius = 0;       // emission disc
    std::vector<ColorKey> colorOverLifetime;  // multiplies the start colour; empty: none
    std::vector<FloatKey> sizeOverLifetime;   // multiplies the start size; empty: none
    std::string sprite = "fx/soft_dot";

    // ---- control ----
    void Play();
    // Stops emitting; the particles alive live out their time unless `clear`.
    void Stop(bool clear = false);
    void Clear() { particles_.clear(); }
    // Clear, rewind to the start and play.
    void Restart();
    void Emit(int count);
    // Advances the simulation by `dt` seconds (the per-frame update does this itself).
    void Simulate(float dt);

    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && emitting_; }
    // Playing or with particles still alive.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    size_t particleCount() const { return particles_.size(); }
    const std::vector<Particle>& particles() const { return particles_; }
    float time() const { return time_; }

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void Emit(RenderContext& context) override;
    void Visit(FieldVisitor& v) override;

private:
    float Random01();
    float RandomIn(FloatRange r) { return r.min + (r.max - r.min) * Random01(); }
    void SpawnOne();
    Color ColorAt(float t) const;
    float SizeAt(float t) const;

    std::vector<Particle> particles_;
    bool playing_ = false, emitting_ = false;
    float time_ = 0;
    float emitDebt_ = 0;
    size_t nextBurst_ = 0;
    uint32_t rng_ = 0;
};

}  // namespace km
