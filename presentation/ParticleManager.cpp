/*
 * Effects and floating texts take two different paths. SpawnEffect reuses a parked object of that
 * name or instantiates its template, then sets a timeout that hands the object to ReturnToPool.
 * Texts skip the pool: SpawnText instantiates one, and its TextParticle moves and fades it each
 * frame until it destroys itself. Awake publishes the manager through the static instance_, and
 * OnDestroy withdraws it.
 */
#include "presentation/ParticleManager.h"

#include <algorithm>

#include "battle/DamageSource.h"
#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/render/ParticleSystem.h"
#include "engine/text/TextRenderer.h"

namespace km {

KM_REGISTER_COMPONENT(ParticlePrefabObj);
KM_REGISTER_COMPONENT(TextParticle);
KM_REGISTER_COMPONENT(ParticleManager);

namespace {
// Raised in TextParticle's constructor and lowered in its destructor, so a text whose destruction
// is only queued still counts.
size_t gLiveTexts = 0;
const Vector3 kParking{10000, 10000, 10000};
}  // namespace

void ParticlePrefabObj::Awake() {
    // SpawnEffect writes this scale back whenever the object is reused.
    baseScale = transform().localScale();
}

// ---------------- floating text ----------------

void TextParticle::Visit(FieldVisitor& v) {
    v.Field("existTime", existTime);
    v.Field("upPerSecond", upPerSecond);
}

size_t TextParticle::LiveCount() {
    return gLiveTexts;
}

TextParticle::TextParticle() {
    ++gLiveTexts;
}
TextParticle::~TextParticle() {
    --gLiveTexts;
}

void TextParticle::Awake() {
    // The fade multiplies this stored alpha; starting from the current alpha instead would
    // compound the fade frame by frame.
    if (auto* t = GetComponent<TextRenderer>()) initialAlpha = t->color().a;
}

void TextParticle::SetText(const std::string& text) {
    if (auto* t = GetComponent<TextRenderer>()) t->SetText(text);
}

std::string TextParticle::Text() const {
    auto* t = GetComponent<TextRenderer>();
    return t ? t->text() : std::string();
}

// The fade follows the time already advanced this frame, so a number is as faint as its age.
void TextParticle::Update() {
    float dt = Time::deltaTime();
    time += dt;
    transform().SetPosition(transform().position() + Vector3{0, upPerSecond * dt, 0});
    if (auto* t = GetComponent<TextRenderer>()) {
        t->SetSortingLayerName("UI");
        t->SetSortingOrder(100);
        Color c = t->color();
        // Linear fade: with existTime 2 and initialAlpha 0.8, at time 0.5 the alpha is 0.8 * 0.75
        // = 0.6. An existTime of zero or less gives 0 and avoids the division.
        c.a = existTime > 0 ? initialAlpha * std::max(0.0f, 1.0f - time / existTime) : 0;
        t->SetColor(c);
    }
    if (time > existTime) gameObject()->scene().Destroy(gameObject());
}

// ---------------- manager ----------------

void ParticleManager::Visit(FieldVisitor& v) {
    v.TemplateField("haisFloat", haisFloat);
    v.TemplateField("dmgFloat", dmgFloat);
    v.TemplateField("healFloat", healFloat);
    v.TemplateField("flyingCoin", flyingCoin);
    v.TemplateField("flyingDiamond", flyingDiamond);
    v.Field("doPooling", doPooling);
    v.Field("particles", particles);
}

void ParticleManager::Awake() {
    instance_ = Ref<ParticleManager>(this);
}

// Between its Destroy and the end of the frame the manager still exists, but spawning into a
// dying pool would only lose the effects.
void ParticleManager::OnDestroy() {
    // Only the registered manager clears the slot, so destroying an older one leaves a newer one
    // registered.
    if (instance_ == this) instance_.Reset();
}

size_t ParticleManager::PooledCount(const std::string& name) const {
    auto it = pool_.find(name);
    return it == pool_.end() ? 0 : it->second.size();
}

GameObject* ParticleManager::Pooler() {
    // Created on first need, and again if the earlier pool object is gone.
    if (GameObject* p = pooler_.Get()) return p;
    GameObject* p = gameObject()->scene().CreateObject("Particle Pool");
    p->transform().SetPosition(kParking);
    pooler_ = p;
    return p;
}

GameObject* ParticleManager::SpawnEffect(const std::string& name, Vector3 position,
                                         GameObject* parent) {
    // A name seen for the first time gets an empty queue here. Parked objects can be destroyed
    // while they wait, so dead references are dropped until a live one is in front.
    auto& parked = pool_[name];
    while (!parked.empty() && !parked.front().Get()) parked.pop_front();
    GameObject* g = nullptr;
    if (doPooling && !parked.empty()) {
        g = parked.front().Get();
        parked.pop_front();
        // The parent is set before the position, so reparenting cannot shift the effect away from
        // the requested place.
        g->transform().SetParent(parent ? &parent->transform() : nullptr, true);
        g->transform().SetPosition(position);
        if (auto* obj = g->GetComponent<ParticlePrefabObj>())
            g->transform().SetLocalScale(obj->baseScale);
        g->SetActive(true);
        std::vector<ParticleSystem*> systems;
        g->GetComponentsInChildren<ParticleSystem>(systems, true);
        // These systems have already played in an earlier use and must begin again.
        for (auto* ps : systems) ps->Restart();
    } else {
        auto it = std::find_if(particles.begin(), particles.end(),
                               [&](const ParticlePrefab& p) { return p.prefabName == name; });
        // An unknown name leaves before any timeout is set.
        if (it == particles.end()) return nullptr;
        g = ContentLibrary::Get().Instantiate(gameObject()->scene(), it->object, position, {},
                                              parent);
        if (!g) return nullptr;
    }
    // An effect without ParticlePrefabObj is returned after one second.
    float after = 1;
    if (auto* obj = g->GetComponent<ParticlePrefabObj>()) after = obj->destroyAfter;
    Ref<ParticleManager> self(this);
    Ref<GameObject> effect(g);
    // The name is captured by value because the caller's string may be gone when the timeout
    // fires; the manager and the effect are held as Refs because either may be destroyed first.
    Utils::SetTimeout(
        [self, name, effect] {
            if (ParticleManager* pm = self.Get()) pm->ReturnToPool(name, effect);
        },
        after, false, false);
    return g;
}

void ParticleManager::ReturnToPool(const std::string& name, const Ref<GameObject>& effect) {
    GameObject* g = effect.Get();
    if (!g || g->IsDestroying()) return;
    if (!doPooling) {
        // Parked objects that are never reused would only pile up.
        g->scene().Destroy(g);
        return;
    }
    // Moved out from under the caller's parent, so what later happens to that parent no longer
    // affects the parked effect.
    g->transform().SetParent(&Pooler()->transform(), true);
    g->SetActive(false);
    g->transform().SetPosition(kParking);
    // Added at the back while SpawnEffect takes from the front, so the effect parked longest is
    // reused first.
    pool_[name].push_back(effect);
}

GameObject* ParticleManager::SpawnText(const std::string& templateId, Vector3 position,
                                       const std::string& text) {
    // An empty template id means this kind of text is not shown.
    if (templateId.empty()) return nullptr;
    // Only x and y come from the caller; the depth is fixed at -9 for floating texts.
    GameObject* g = ContentLibrary::Get().Instantiate(gameObject()->scene(), templateId,
                                                      {position.x, position.y, -9}, {}, nullptr);
    if (!g) return nullptr;
    if (auto* tp = g->GetComponent<TextParticle>())
        tp->SetText(text);
    else if (auto* t = g->GetComponent<TextRenderer>())
        t->SetText(text);
    return g;
}

GameObject* ParticleManager::SpawnEarning(Vector3 position, double earning) {
    std::string text = "<sprite=0> ";
    text += Utils::FormatAmount(earning, 3, true);
    return SpawnText(haisFloat, position, text);
}

GameObject* ParticleManager::SpawnDamage(Vector3 position, const DamageSource& source) {
    // A critical hit differs only in the colour tag placed in front of the minus sign.
    std::string text = source.isCritical ? "<color=#FF00FF>-" : "-";
    text += Utils::FormatAmount(source.amount, 3, true);
    text += " HP";
    return SpawnText(dmgFloat, position, text);
}

GameObject* ParticleManager::SpawnHeal(Vector3 position, double amount) {
    std::string text = "+";
    text += Utils::FormatAmount(amount, 3, true);
    text += " HP";
    return SpawnText(healFloat, position, text);
}

}  // namespace km
