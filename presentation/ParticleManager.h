#pragma once
// Spawns the named particle effects of the battle (burning, ice, shields, deaths, healing)
// and the floating numbers for damage, healing and earnings. Spent effects are parked in a
// pool and reused by the next spawn of the same name.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

struct DamageSource;

// On an effect template: seconds until the effect is spent and goes back to the pool.
class ParticlePrefabObj : public Component {
public:
    KM_COMPONENT(ParticlePrefabObj)
    float destroyAfter = 1;
    // The effect's own scale; a reused effect starts from it again (users scale effects to
    // the combatant they sit on).
    Vector3 baseScale{1, 1, 1};
    void Visit(FieldVisitor& v) override { v.Field("destroyAfter", destroyAfter); }
    void Awake() override;
};

// On a floating-text template: rises and fades on game time, then destroys itself.
class TextParticle : public Component {
public:
    KM_COMPONENT(TextParticle)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    TextParticle();
    ~TextParticle() override;

    float existTime = 1;
    float upPerSecond = 1;
    float initialAlpha = 1;
    float time = 0;

    void SetText(const std::string& text);
    std::string Text() const;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

    static size_t LiveCount();
};

class ParticleManager : public Component {
public:
    KM_COMPONENT(ParticleManager)

    struct ParticlePrefab {
        std::string prefabName;
        std::string object;  // template id of the effect
        void Visit(FieldVisitor& v) {
            v.Field("prefabName", prefabName);
            v.TemplateField("object", object);
        }
    };

    // The scene's manager, or null: none was made, or it is being destroyed.
    static ParticleManager* Instance() { return instance_.Get(); }

    std::string haisFloat, dmgFloat, healFloat;  // floating-text templates
    std::string flyingCoin, flyingDiamond;
    bool doPooling = true;
    std::vector<ParticlePrefab> particles;

    // The named effect at `position` (under `parent` when given), or null for an unknown name.
    GameObject* SpawnEffect(const std::string& name, Vector3 position,
                            GameObject* parent = nullptr);
    GameObject* SpawnEarning(Vector3 position, double earning);
    GameObject* SpawnDamage(Vector3 position, const DamageSource& source);
    GameObject* SpawnHeal(Vector3 position, double amount);

    // Parked effects per name (tests, diagnostics).
    size_t PooledCount(const std::string& name) const;

    void Visit(FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;

private:
    GameObject* SpawnText(const std::string& templateId, Vector3 position, const std::string& text);
    void ReturnToPool(const std::string& name, const Ref<GameObject>& effect);
    GameObject* Pooler();

    static inline Ref<ParticleManager> instance_;
    Ref<GameObject> pooler_;
    std::map<std::string, std::deque<Ref<GameObject>>> pool_;
};

}  // namespace km
