#pragma once
// The powerups: arrow rain (plain, frost or fire by its projectile's content), berserk,
// flaming arrows and swords, healing, a shield and a mob of extra fighters. Each runs the
// base cooldown rule first and does nothing more when it refuses.

#include <string>
#include <vector>

#include "abilities/BoosterManager.h"
#include "abilities/Powerup.h"

namespace km {

class Entity;

class ArrowRain : public Powerup, public IArrowVolleySource {
public:
    KM_COMPONENT(ArrowRain)
    std::string arrow;      // a RainProjectile template
    std::string fakeArrow;  // a decorative falling object
    int fakeArrows = 100;
    int perEnemyArrows = 8;
    int perBossArrows = 30;
    float fakeXBias = 18;
    float fakeZBias = 3;
    std::string sound = "powerup";
    float exactTimeOffset = -1;  // -1: each projectile waits a random 0.1 to 2 s

    bool Unleash() override;
    // One volley projectile at a random enemy (the arrow booster's shot).
    void ArrackRandom() override;
    // One volley projectile at `target` after its delay, if it still exists then.
    void FireAt(Entity* target);

    void Visit(FieldVisitor& v) override;

private:
    float Delay() const;
};

class BerserkMode : public Powerup {
public:
    KM_COMPONENT(BerserkMode)
    bool Unleash() override;
};

class FlamingArrows : public Powerup {
public:
    KM_COMPONENT(FlamingArrows)
    float duration = 20;
    bool Unleash() override;
    void Visit(FieldVisitor& v) override;
};

class FlamingSwords : public Powerup {
public:
    KM_COMPONENT(FlamingSwords)
    float duration = 20;
    bool Unleash() override;
    void Visit(FieldVisitor& v) override;
};

class Healing : public Powerup {
public:
    KM_COMPONENT(Healing)
    std::string particleName = "Healing";
    std::string particleTemplate;  // the effect's template, for a field that does not list it
    float period = 0.5f;
    float duration = 3;
    float percent = 0.1f;
    bool Unleash() override;
    void Visit(FieldVisitor& v) override;
};

class ShieldPowerup : public Powerup {
public:
    KM_COMPONENT(ShieldPowerup)
    bool Unleash() override;
};

class MobSpawnPowerup : public Powerup {
public:
    KM_COMPONENT(MobSpawnPowerup)
    std::vector<std::string> mobs;  // Hero templates
    bool Unleash() override;
    void Visit(FieldVisitor& v) override;
};

// A decorative object of the rain: falls along its direction, lands, fades and goes.
class FakeRainArrow : public Component {
public:
    KM_COMPONENT(FakeRainArrow)
    Vector3 velocity{0.3f, -1, 0};
    float speed = 20;
    bool onGround = false;
    void Visit(FieldVisitor& v) override;
    void Start() override;
    void Update() override;

protected:
    virtual void OnGround();

private:
    float landedAt_ = 0;
};

// A falling object that strikes every enemy when it lands: normal ones die, bosses lose half.
class BigAsteroid : public FakeRainArrow {
public:
    KM_COMPONENT(BigAsteroid)

protected:
    void OnGround() override;
};

}  // namespace km
