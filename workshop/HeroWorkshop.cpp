/*
 * Runs a production line that turns a skin's templates into armed heroes. Each frame BaseLogic
 * counts down timers for weapons, heroes and material, and a timer below zero starts its step if
 * there is room. A new weapon holds up the next one until a delivered material is used. A hero
 * walks to the smith, waits, takes a weapon and walks out to the OnEquipped callback. Walks end in
 * callbacks that fire frames later, so these hold Refs and check them before use. Timewarp fills
 * the line as if it had been running.
 */
#include "workshop/HeroWorkshop.h"

#include <algorithm>
#include <cmath>

#include "battle/EntityBody.h"
#include "battle/GameStateLink.h"
#include "battle/GoToEffect.h"
#include "battle/MovementSpeedEffect.h"
#include "battle/StandStillEffect.h"
#include "battle/Weapon.h"
#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "presentation/GraphicsSwitch.h"
#include "tutorial/TutorialSteps.h"
#include "workshop/ItemSlot.h"
#include "workshop/LevelableStat.h"
#include "workshop/StageTimer.h"
#include "world/SpawnedLocation.h"

namespace km {

KM_REGISTER_COMPONENT(HeroWorkshop);

namespace {

// Workshops are listed in the order they woke, and the position in this list is the number that At
// and ID use.
std::vector<Ref<HeroWorkshop>>& Spawned() {
    static std::vector<Ref<HeroWorkshop>> list;
    return list;
}

// Removing an entry moves the later ones up: when the first of three workshops goes, the one that
// was number 2 becomes number 1.
void PruneSpawned() {
    std::erase_if(Spawned(), [](const Ref<HeroWorkshop>& w) {
        HeroWorkshop* h = w.Get();
        return !h || h->IsDestroying();
    });
}

// The shift is relative, so the sprites of a figure keep their order among themselves, and a shift
// of -10 is undone by one of 10.
void ShiftSpriteOrder(GameObject* g, int delta) {
    if (!g) return;
    std::vector<SpriteRenderer*> sprites;
    g->GetComponentsInChildren(sprites, true);
    for (SpriteRenderer* s : sprites) s->SetSortingOrder(s->sortingOrder() + delta);
}

// Workshop figures walk on the room's floor, which lies below the battlefield's endless
// ground: a kinematic body follows its walk and is not pushed up there. The battle gets a
// falling, pushable body back.
void SetInWorkshop(Entity& e, bool inWorkshop) {
    if (auto* rb = e.GetComponent<Rigidbody>()) rb->SetKinematic(inWorkshop);
}

// A missing anchor gives the origin instead of failing, so a figure made there appears at zero.
Vector3 PositionOf(const Ref<GameObject>& r) {
    GameObject* g = r.Get();
    return g ? g->transform().position() : Vector3{};
}

Quaternion RotationOf(const Ref<GameObject>& r) {
    GameObject* g = r.Get();
    return g ? g->transform().rotation() : Quaternion{};
}

void DestroyObject(GameObject* g) {
    if (g) g->scene().Destroy(g);
}

}  // namespace

// ---------------- registry ----------------

const std::vector<Ref<HeroWorkshop>>& HeroWorkshop::spawned() {
    // Pruning on each read keeps Count, At and ID in agreement. The caller gets the live list, so
    // a loop over it must not create workshops or call back in here after one was destroyed.
    PruneSpawned();
    return Spawned();
}

int HeroWorkshop::Count() {
    return static_cast<int>(spawned().size());
}

HeroWorkshop* HeroWorkshop::At(int n) {
    const auto& list = spawned();
    if (n < 0 || n >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<size_t>(n)].Get();
}

int HeroWorkshop::ID() const {
    const auto& list = spawned();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Get() == this) return static_cast<int>(i);
    // A workshop that is already being destroyed has been pruned and gets -1 as well.
    return -1;
}

// ---------------- lifecycle ----------------

void HeroWorkshop::PanelTexts::Visit(FieldVisitor& v) {
    v.Field("name", name);
    v.Field("level", level);
    v.Field("dps", dps);
    v.Field("lockedName", lockedName);
    v.Field("unlockNow", unlockNow);
    v.Field("progress", progress);
    v.Field("unlocksAt", unlocksAt);
    v.Field("upgrade", upgrade);
    v.Field("max", max);
    v.Field("locked", locked);
    v.Field("open", open);
}

void HeroWorkshop::Visit(FieldVisitor& v) {
    v.Field("texts", texts);
    v.Field("slots", slots);
    v.Field("materialSlots", materialSlots);
    v.Field("heroSpawn", heroSpawn);
    v.Field("blacksmith", blacksmith);
    v.Field("weaponSpawn", weaponSpawn);
    v.Field("blacksmithSpawn", blacksmithSpawn);
    v.Field("workerTake", workerTake);
    v.Field("workerPut", workerPut);
    v.TemplateField("worker", worker);
    v.Field("weaponProgress", weaponProgress);
    v.Field("heroProgress", heroProgress);
    v.Field("materialProgress", materialProgress);
    v.Field("heroTapper", heroTapper);
    v.Field("smithTapper", smithTapper);
    v.Field("workerTapper", workerTapper);
    v.Field("nameDisplay", nameDisplay);
    v.Field("levelDisplay", levelDisplay);
    v.Field("costDisplay", costDisplay);
    v.Field("lvlUpButton", lvlUpButton);
    v.Field("lvlUpButtonGraphics", lvlUpButtonGraphics);
    v.Field("lvlUpButtonLabel", lvlUpButtonLabel);
    v.Field("lvlUpButtonArrow", lvlUpButtonArrow);
    v.Field("levelProgressTM", levelProgressTM);
    v.Field("unlocksAtLevelTM", unlocksAtLevelTM);
    v.Field("levelProgresbar", levelProgresbar);
    v.Field("nextInfo", nextInfo);
    v.Field("locks", locks);
    v.Field("lockVeil", lockVeil);
    v.Field("graphics", graphics);
    v.Field("backdrop", backdrop);
    v.Field("backdropSprites", backdropSprites);
    v.Field("baseHeroCooldown", baseHeroCooldown);
    v.Field("baseWeaponCooldown", baseWeaponCooldown);
    v.Field("baseTransportCooldown", baseTransportCooldown);
    v.Field("smithBoostEffect", smithBoostEffect);
    v.Field("heroBoostEffect", heroBoostEffect);
    v.Field("transportBoostEffect", transportBoostEffect);
    v.Field("levelCost", levelCost);
    v.Field("levelForSlot", levelForSlot);
    v.Field("baseLevel", baseLevel);
}

void HeroWorkshop::Awake() {
    smoothHeroSpeed = std::make_unique<AnimateFloat>(1.0f, 1.0f, false);
    smoothWorkerSpeed = std::make_unique<AnimateFloat>(1.0f, 1.0f, false);
    // Every hero on the line shares this one effect object, and the carriers share the other.
    // BaseLogic changes the factor in it once a frame and all the walking figures follow.
    movementModifier = std::make_shared<MovementSpeedEffect>(1.0f);
    workerMovementModifier = std::make_shared<MovementSpeedEffect>(1.0f);
    // The slots' locks are set once the stats exist; a workshop never connected keeps its
    // rack closed.
    Ref<HeroWorkshop> self(this);
    Utils::SetTimeout(
        [self] {
            if (HeroWorkshop* w = self.Get()) w->CheckSlots();
        },
        0);
    PruneSpawned();
    // The count is taken before this workshop joins the list, so the first gets order 0 and sits
    // at the root, and the one with order 2 sits two workshop heights below it.
    order = static_cast<int>(Spawned().size());
    transform().SetPosition(workshopRoot +
                            Vector3{0, -workshopHeight * static_cast<float>(order), 0});
    Spawned().emplace_back(this);
    itemCooldown = 1;
    if (!graphics.Get()) graphics = GetComponent<GraphicsSwitch>();
    // World canvases are drawn and hit through every camera that sees them, the workshop
    // camera included, so the panel needs no camera of its own.
}

void HeroWorkshop::Start() {
    WireTappers();
}

void HeroWorkshop::OnDestroy() {
    std::erase_if(Spawned(),
                  [this](const Ref<HeroWorkshop>& w) { return !w.Get() || w.Get() == this; });
    // The hero at the smith was instantiated without a parent, so it would outlive the workshop if
    // it were not destroyed here.
    DestroyObject(waiting.Get() ? waiting->gameObject() : nullptr);
}

void HeroWorkshop::Update() {
    BaseLogic();
    PanelDisplay();
}

// ---------------- derived values ----------------

int HeroWorkshop::SpeedLevel() const {
    // Level 0 stands in while the stat does not exist yet, which leaves the cooldowns below at
    // their base values.
    return speedLevel ? speedLevel->Level() : 0;
}

float HeroWorkshop::WeaponCooldown() const {
    // The level divides the time, so the cooldown shrinks ever more slowly and stays above zero.
    // At speed level 20 the divisor is 1 + 0.05 * 20 = 2, and a base of 3 seconds becomes 1.5.
    return baseWeaponCooldown / (1 + 0.05f * static_cast<float>(SpeedLevel()));
}
float HeroWorkshop::HeroCooldown() const {
    return baseHeroCooldown / (1 + 0.03f * static_cast<float>(SpeedLevel()));
}
float HeroWorkshop::TransportCooldown() const {
    return baseTransportCooldown / (1 + 0.04f * static_cast<float>(SpeedLevel()));
}
float HeroWorkshop::ItemBoost() const {
    return (tapSmithBoost > 0 ? smithBoostEffect : 1.0f) * GameStateLink::Timescale();
}
float HeroWorkshop::HeroBoost() const {
    return (tapHeroBoost > 0 ? heroBoostEffect : 1.0f) * GameStateLink::Timescale();
}
float HeroWorkshop::TransportBoost() const {
    return (tapTransportBoost > 0 ? transportBoostEffect : 1.0f) * GameStateLink::Timescale();
}

bool HeroWorkshop::HasPlace() const {
    // A place must be both empty and unlocked. ProduceItem searches with the same test, so a true
    // result here means it will find a slot.
    return std::any_of(slots.begin(), slots.end(), [](const Ref<ItemSlot>& r) {
        ItemSlot* s = r.Get();
        return s && s->Empty() && !s->Locked();
    });
}

bool HeroWorkshop::HasItems() const {
    return std::any_of(slots.begin(), slots.end(), [](const Ref<ItemSlot>& r) {
        ItemSlot* s = r.Get();
        return s && s->ItemAvalible();
    });
}

bool HeroWorkshop::HasMaterialPlace() const {
    return std::any_of(materialSlots.begin(), materialSlots.end(), [](const Ref<ItemSlot>& r) {
        ItemSlot* s = r.Get();
        // A slot promised to a carrier still on its way is empty but reserved, and must not
        // attract a second carrier.
        return s && s->Empty() && !s->reserved && !s->Locked();
    });
}

bool HeroWorkshop::HasMaterial() const {
    return std::any_of(materialSlots.begin(), materialSlots.end(), [](const Ref<ItemSlot>& r) {
        ItemSlot* s = r.Get();
        return s && s->ItemAvalible();
    });
}

int HeroWorkshop::EstimatedUnits() const {
    // The slower of the two steps sets the pace of the line. With cooldowns of 2 and 1.5 seconds
    // this gives 5 / 2 = 2.5, rounded up to 3 heroes.
    return static_cast<int>(std::ceil(5.0f / std::max(WeaponCooldown(), HeroCooldown())));
}

bool HeroWorkshop::RemoveOnSpawn() const {
    SpawnedLocation* loc = SpawnedLocation::Current();
    HeroArmy* army = loc ? loc->heroArmy.Get() : nullptr;
    // Without a current location or an army there is no limit to reach, so the hero stays.
    return army && static_cast<int>(army->AliveCount()) >= kArmyLimit;
}

// ---------------- taps ----------------

void HeroWorkshop::WireTappers() {
    // A second call would add the listeners again and make one tap count twice.
    if (tappersWired_) return;
    tappersWired_ = true;
    Ref<HeroWorkshop> self(this);
    auto wire = [&self](const Ref<Button>& b, void (HeroWorkshop::*handler)()) {
        if (Button* button = b.Get())
            button->onClick.AddListener([self, handler] {
                if (HeroWorkshop* w = self.Get()) (w->*handler)();
            });
    };
    wire(heroTapper, &HeroWorkshop::OnHeroTap);
    wire(smithTapper, &HeroWorkshop::OnSmithTap);
    wire(workerTapper, &HeroWorkshop::OnTransporterTap);
    wire(lvlUpButton, &HeroWorkshop::OpenStageUpdater);
}

void HeroWorkshop::OnSmithTap() {
    // Until the first level is bought, a tap on any of the three figures is an attempt to buy the
    // workshop and gives no boost.
    if (!Bought || Bought->Level() <= 0) {
        TryPurchase();
        return;
    }
    // The boost time is set, not added, so rapid taps renew the boost without piling it up.
    tapSmithBoost = kTapBoostTime;
    if (StageTimer* t = weaponProgress.Get()) t->Tap();
}

void HeroWorkshop::OnHeroTap() {
    if (!Bought || Bought->Level() <= 0) {
        TryPurchase();
        return;
    }
    tapHeroBoost = kTapBoostTime;
    if (StageTimer* t = heroProgress.Get()) t->Tap();
}

void HeroWorkshop::OnTransporterTap() {
    if (!Bought || Bought->Level() <= 0) {
        TryPurchase();
        return;
    }
    tapTransportBoost = kTapBoostTime;
    if (StageTimer* t = materialProgress.Get()) t->Tap();
}

// ---------------- the line ----------------

void HeroWorkshop::BaseLogic() {
    if (!fullyWorking) return;
    // The first slot still being locked on a working line means the locks are out of date, so they
    // are worked out again.
    if (!slots.empty())
        if (ItemSlot* first = slots.front().Get(); first && first->Locked()) CheckSlots();

    float dt = Time::deltaTime();
    if (!SpawnedLocation::AnyPaused()) {
        // Cooldowns are shares of a cycle that run from 1 to 0, not seconds. With a 2 second
        // cooldown, no boost and a timescale of 1, a frame of 0.5 seconds takes off 0.25. A level
        // gained halfway therefore speeds up only the part that remains.
        heroCooldown -= HeroBoost() * dt / HeroCooldown();
        // The weapon timer stands still while the rack is full or a material is owed, and resumes
        // from where it stopped.
        if (HasPlace() && !waitForMaterial) itemCooldown -= ItemBoost() * dt / WeaponCooldown();
        if (HasMaterialPlace()) materialCooldown -= TransportBoost() * dt / TransportCooldown();
    }
    // Boosts run down in plain seconds, even while the location is paused.
    tapSmithBoost -= dt;
    tapHeroBoost -= dt;
    tapTransportBoost -= dt;

    float s = static_cast<float>(SpeedLevel());
    float timescale = GameStateLink::Timescale();
    smoothHeroSpeed->Set(HeroBoost());
    movementModifier->x = smoothHeroSpeed->Current() * (1 + 0.02f * s) * timescale;
    smoothWorkerSpeed->Set(TransportBoost());
    workerMovementModifier->x = smoothWorkerSpeed->Current() * (1 + 0.02f * s) * timescale;

    if (itemCooldown < 0 && HasPlace()) ProduceItem();
    // The hero timer keeps falling while the queue is full, so a new hero sets out as soon as a
    // place in it opens.
    if (heroCooldown < 0 && herosInQueue < kMaxInQueue) SpawnHero();
    if (materialCooldown < 0 && HasMaterialPlace()) GetMaterial();
    // This comes after ProduceItem so that a material already lying ready can pay for a weapon
    // made in the same frame.
    if (waitForMaterial && HasMaterial()) SendMaterial();
    if (waiting.Get() && HasItems()) EquipHero();
    if (info.unlockLevel == 0 && CanBeUpgraded()) TutorialSteps::OfferUpgrades(*this);
}

void HeroWorkshop::ProduceItem() {
    // The timer is reset before anything can fail, so a missing skin or template is tried again
    // after a full cycle and not every frame.
    itemCooldown = 1;
    HeroSkinManager::HeroSkin* skin = Skin();
    ItemSlot* target = nullptr;
    for (auto& r : slots)
        if (ItemSlot* s = r.Get(); s && s->Empty() && !s->Locked()) {
            target = s;
            break;
        }
    if (!skin || !target) return;
    GameObject* weapon = ContentLibrary::Get().Instantiate(
        gameObject()->scene(), skin->weaponPrefab, PositionOf(weaponSpawn), RotationOf(weaponSpawn),
        nullptr);
    if (!weapon) return;
    target->Recieve(weaponSpawn.Get(), weapon);
    // Only a weapon that was really made asks for material, which is why this comes after the
    // returns above.
    waitForMaterial = true;
}

void HeroWorkshop::GetMaterial() {
    HeroSkinManager::HeroSkin* skin = Skin();
    materialCooldown = 1;
    if (!skin || worker.empty()) return;
    GameObject* g = ContentLibrary::Get().Instantiate(
        gameObject()->scene(), worker, PositionOf(workerTake), RotationOf(workerTake), nullptr);
    Entity* w = g ? g->GetComponent<Entity>() : nullptr;
    if (!w) {
        // A template without an entity cannot walk, so the object is removed at once and does not
        // stay at the pick-up point.
        DestroyObject(g);
        return;
    }
    EntityBody* body = w->body.Get();
    if (body) {
        body->DisableCollider();
        body->IsPolite = false;
    }
    SetInWorkshop(*w, true);
    w->AddEffect(workerMovementModifier);
    // The flat shadow under a figure follows its facing by itself.
    ShiftSpriteOrder(g, -10);

    // A figure without a hand carries the material on its own root.
    GameObject* hand = body && body->hand.Get() ? body->hand.Get() : g;
    GameObject* material = ContentLibrary::Get().Instantiate(
        gameObject()->scene(), skin->materialPrefab, hand->transform().position(),
        hand->transform().rotation(), hand);
    ItemSlot* slot = nullptr;
    for (auto& r : materialSlots)
        if (ItemSlot* s = r.Get(); s && s->Empty() && !s->reserved && !s->Locked()) {
            slot = s;
            break;
        }
    // The walk takes many frames, during which the slot is still empty. Reserving it now keeps the
    // next carrier from choosing the same one.
    if (slot) slot->reserved = true;

    Ref<ItemSlot> slotRef(slot);
    Ref<GameObject> materialRef(material), handRef(hand);
    Vector3 back = PositionOf(workerTake);
    w->AddEffect(std::make_shared<GoToEffect>(
        PositionOf(workerPut),
        [slotRef, materialRef, handRef, back](Entity& carrier) {
            // Takes back the shift of -10 made at the start of the walk.
            ShiftSpriteOrder(carrier.gameObject(), 10);
            GameObject* item = materialRef.Get();
            ItemSlot* s = slotRef.Get();
            if (item && s) {
                // The material is detached before it is handed over, because the carrier is
                // destroyed after its way back and would take its children along.
                item->transform().SetParent(nullptr, true);
                s->Recieve(handRef.Get(), item);
                ShiftSpriteOrder(item, -100);
            } else if (s) {
                // The material was lost on the way, so the slot is opened to the next carrier.
                // Left reserved, it would never be chosen again.
                s->reserved = false;
            }
            if (EntityBody* b = carrier.body.Get()) b->FaceRight(true);
            carrier.AddEffect(std::make_shared<GoToEffect>(
                back, [](Entity& e) { DestroyObject(e.gameObject()); }, 0.3f));
        },
        0.3f));
}

void HeroWorkshop::SendMaterial() {
    // Clearing the flag lets the weapon timer run again. BaseLogic calls this only when a material
    // is available, so one is used up for each weapon made.
    waitForMaterial = false;
    for (auto& r : materialSlots)
        if (ItemSlot* s = r.Get(); s && s->ItemAvalible()) {
            s->Take(weaponSpawn.Get(), nullptr);
            return;
        }
}

void HeroWorkshop::GiveStats(Entity& hero) const {
    // The bonus raises damage and health but not crit. With an unlock level of 2 and 10 power per
    // level it is 20, so damage level 5 becomes 25.
    const int bonus = info.unlockLevel * GameStateLink::PowerPerLevel();
    hero.stats.DamageLevel = (damageLevel ? damageLevel->Level() : 0) + bonus;
    hero.stats.SetHealthLevel((healthLevel ? healthLevel->Level() : 0) + bonus);
    hero.stats.CritLevel = critLevel ? critLevel->Level() : 0;
}

Entity* HeroWorkshop::MakeHero(bool armed) {
    HeroSkinManager::HeroSkin* skin = Skin();
    if (!skin) return nullptr;
    GameObject* g =
        ContentLibrary::Get().Instantiate(gameObject()->scene(), skin->heroPrefab,
                                          PositionOf(heroSpawn), RotationOf(heroSpawn), nullptr);
    Entity* hero = g ? g->GetComponent<Entity>() : nullptr;
    if (!hero) {
        Log::Error("workshop: hero template '" + skin->heroPrefab + "' has no entity");
        DestroyObject(g);
        return nullptr;
    }
    // The template already carries its weapon and armor. An unarmed hero only has them hidden
    // until EquipHero shows them.
    if (Weapon* w = hero->weapon.Get()) w->gameObject()->SetActive(armed);
    hero->ShowArmor(armed);
    GiveStats(*hero);
    return hero;
}

void HeroWorkshop::PlaceAt(Entity& hero, Vector3 position) {
    if (EntityBody* b = hero.body.Get())
        b->Blink(position);
    else
        hero.transform().SetPosition(position);
    // Speed left over from before the jump would carry the hero away from its new position.
    if (auto* rb = hero.GetComponent<Rigidbody>()) rb->SetVelocity({});
}

Entity* HeroWorkshop::SpawnHero() {
    // A hero counts as queued from here until its weapon is in hand. The count is taken back if
    // the hero cannot be made, while the cooldown stays reset so that a failure is not repeated
    // each frame.
    herosInQueue += 1;
    heroCooldown = 1;
    Entity* hero = MakeHero(false);
    if (!hero) {
        herosInQueue -= 1;
        return nullptr;
    }
    SetInWorkshop(*hero, true);
    hero->AddEffect(movementModifier);
    ShiftSpriteOrder(hero->gameObject(), -10);
    WalkToSmith(*hero);
    return hero;
}

void HeroWorkshop::WalkToSmith(Entity& hero) {
    Vector3 target = PositionOf(blacksmith);
    // The walk keeps the height of the spawn point, so a smith placed higher or lower does not
    // lead the hero off the floor.
    target.y = PositionOf(heroSpawn).y;
    Ref<HeroWorkshop> self(this);
    auto walk = std::make_shared<GoToEffect>(target, nullptr, 1.0f);
    // The callback is stored inside the effect it refers to. A shared pointer here would make the
    // effect own itself and never be freed.
    std::weak_ptr<GoToEffect> weak = walk;
    walk->onReach = [self, weak](Entity& host) {
        HeroWorkshop* w = self.Get();
        if (!w) return;
        Entity* other = w->waiting.Get();
        if (other && other != &host) {
            // The place at the smith is taken: look again at the next logic step.
            if (auto original = weak.lock()) host.AddEffect(original->Copy());
            return;
        }
        w->waiting = &host;
        w->waitEffect = std::make_shared<StandStillEffect>();
        host.AddEffect(w->waitEffect);
    };
    hero.AddEffect(walk);
}

void HeroWorkshop::EquipHero() {
    Entity* hero = waiting.Get();
    // The place at the smith is freed at once: the next hero can step up while this one receives
    // its weapon, and BaseLogic does not equip the same hero twice.
    waiting.Reset();
    if (!hero) return;
    ItemSlot* slot = nullptr;
    // Weapons are put in from the front of the rack and taken from the back.
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
        if (ItemSlot* s = it->Get(); s && s->ItemAvalible()) {
            slot = s;
            break;
        }
    if (!slot) return;
    slot->reserved = true;
    EntityBody* body = hero->body.Get();
    GameObject* hand = body && body->hand.Get() ? body->hand.Get() : hero->gameObject();
    Ref<HeroWorkshop> self(this);
    Ref<Entity> heroRef(hero);
    // The next hero to arrive replaces waitEffect, possibly before the weapon lands, so this
    // hero's own effect is kept for its removal.
    std::shared_ptr<StatusEffect> standing = waitEffect;
    slot->Take(hand, [self, heroRef, standing] {
        HeroWorkshop* w = self.Get();
        if (!w) return;
        // The count drops before the hero is checked, so one that vanished in the meantime does
        // not block the queue for good.
        w->herosInQueue -= 1;
        Entity* h = heroRef.Get();
        if (!h || h->IsDestroying()) return;
        if (Weapon* weapon = h->weapon.Get()) weapon->gameObject()->SetActive(true);
        h->ShowArmor(true);
        if (EntityBody* b = h->body.Get()) b->DisableCollider();
        h->RemoveEffect(standing);
        // Stats may have been levelled up since the hero was made, so it leaves with the current
        // values.
        w->GiveStats(*h);
        if (EntityBody* b = h->body.Get()) b->FaceLeft(true);
        ShiftSpriteOrder(h->gameObject(), 10);
        w->AttachWalkOut(*h);
    });
}

void HeroWorkshop::AttachWalkOut(Entity& hero) {
    Ref<HeroWorkshop> self(this);
    hero.AddEffect(std::make_shared<GoToEffect>(
        PositionOf(heroSpawn),
        [self](Entity& h) {
            HeroWorkshop* w = self.Get();
            if (!w || !w->OnEquipped) {
                // No army to join: the hero has nowhere to go.
                DestroyObject(h.gameObject());
                return;
            }
            // The army receives the hero before its collider and falling body are switched back
            // on.
            w->OnEquipped(&h);
            if (EntityBody* b = h.body.Get()) b->EnableCollider();
            SetInWorkshop(h, false);
            // The line's walking speed, with its tap boosts, must not follow the hero into battle.
            h.RemoveEffect(w->movementModifier);
            // Over the army limit the hero is still reported through OnEquipped first and then
            // removed.
            if (w->RemoveOnSpawn()) DestroyObject(h.gameObject());
        },
        0.1f));
}

// ---------------- fast-forward ----------------

void HeroWorkshop::Timewarp(float t) {
    // The argument is a budget of time, and each hero made uses up one cycle of the slower step.
    // With t = 5 and a cycle of 2 it goes to 3, 1 and -1, so three fighters are placed and nothing
    // else follows.
    if (!Bought || Bought->Level() == 0 || !Skin()) return;
    const float c = std::max(HeroCooldown(), WeaponCooldown());

    // Heroes already fighting.
    for (int made = 0; made < EstimatedUnits(); ++made) {
        Entity* hero = MakeHero(true);
        if (!hero) return;
        if (OnEquipped) OnEquipped(hero);
        PlaceAt(*hero, Utils::RandomInCircle() * 3.5f + Vector3{-3, 0, 0});
        t -= c;
        if (t < 0) return;
    }

    // Heroes on their way out.
    for (float d = Random::Range(0.0f, 2.0f); d < 6;) {
        // MakeHero is used here and not SpawnHero, because heroes that already have their weapon
        // must not count as queued.
        Entity* hero = MakeHero(true);
        if (!hero) return;
        SetInWorkshop(*hero, true);
        if (EntityBody* b = hero->body.Get()) {
            b->DisableCollider();
            b->FaceLeft(true);
        }
        AttachWalkOut(*hero);
        Vector3 at = PositionOf(blacksmith) + Vector3{-d, 0, 0};
        at.y = PositionOf(heroSpawn).y;
        PlaceAt(*hero, at);
        t -= c;
        // Neighbours stand as far apart as a hero walks in one cycle. With a cycle of 2 and a
        // speed of 1.5 the gap is 3, so a start at 1 gives heroes at 1 and 4, and 7 ends the loop.
        d += c * hero->stats.MovementSpeed();
        if (t < 0) return;
    }

    // Equal cooldowns take the other branch, with heroes queueing at the smith.
    if (HeroCooldown() > WeaponCooldown()) {
        // Heroes are the slower step: the rack is full and heroes are on their way in.
        while (HasPlace()) ProduceItem();
        for (float e = 10 - Random::Range(0.0f, 2.0f); e >= 0;) {
            Entity* hero = SpawnHero();
            if (!hero) return;
            PlaceAt(*hero, PositionOf(heroSpawn) + Vector3{-e, 0, 0});
            t -= c;
            // The offset shrinks by the distance walked in one cycle, which spaces the heroes as
            // steady production would have done.
            e -= c * hero->stats.MovementSpeed();
            if (t < 0) return;
        }
    } else {
        // Weapons are the slower step: heroes queue at the smith.
        float a = 3;
        for (int i = 0; i < 5; ++i) {
            Entity* hero = SpawnHero();
            if (!hero) return;
            Vector3 at = PositionOf(blacksmith) + Vector3{-a, 0, 0};
            at.y = PositionOf(heroSpawn).y;
            PlaceAt(*hero, at);
            EntityBody* body = hero->body.Get();
            // Spacing follows the width of the body. A radius of 0.3 gives steps of 0.9, so heroes
            // stand at 3, 3.9, 4.8 and 5.7, and the next value, 6.6, ends the queue after four.
            a += 3 * (body ? body->Radius : 0.3f);
            if (a > 6) return;
            t -= c;
            if (t < 0) return;
        }
    }
}

// ---------------- looks ----------------

void HeroWorkshop::UpdateSlotCoords() {
    HeroSkinManager::HeroSkin* skin = Skin();
    // A skin that does not ask for its own placement leaves the anchors as they are.
    if (!skin || !skin->overrideSlotTransform) return;
    for (auto& r : slots)
        if (ItemSlot* s = r.Get())
            if (GameObject* h = s->holder.Get()) {
                h->transform().SetLocalPosition(skin->position);
                h->transform().SetLocalRotation(Quaternion::Euler(skin->rotation));
                h->transform().SetLocalScale(skin->scale);
            }
}

void HeroWorkshop::ShowRings(bool show) {
    for (StageTimer* t : {weaponProgress.Get(), heroProgress.Get(), materialProgress.Get()})
        if (t) t->gameObject()->SetActive(show);
}

void HeroWorkshop::ProductionDisplay() {
    // These are the conditions under which BaseLogic holds the weapon timer, so the smith stops
    // hammering whenever no weapon is in progress.
    const bool stopped = SpawnedLocation::AnyPaused() || !HasPlace() || waitForMaterial;
    // The level counts only up to 100 here, which caps the animation speed at 1 + 1.5 = 2.5 while
    // production itself goes on getting faster.
    const float speed =
        stopped ? 0.0f : 1 + 0.015f * static_cast<float>(std::min(100, SpeedLevel()));
    // Gathered once when the smith is made: a walk of the figure each frame would allocate.
    for (auto& r : smithAnimators_)
        if (Animator* a = r.Get()) a->SetFloat("Speed", speed);
    // Cooldowns run down but the rings fill up: a cooldown of 0.25 shows as 0.75. A full rack
    // shows an empty ring.
    if (StageTimer* t = weaponProgress.Get())
        t->SetCurrent(HasPlace() ? 1 - itemCooldown : 0, tapSmithBoost > 0);
    // With a full queue the cooldown can lie far below zero, so the ring is held at 0 and does not
    // run past full.
    if (StageTimer* t = heroProgress.Get())
        t->SetCurrent(herosInQueue >= kMaxInQueue ? 0 : 1 - heroCooldown, tapHeroBoost > 0);
    if (StageTimer* t = materialProgress.Get())
        t->SetCurrent(HasMaterialPlace() ? 1 - materialCooldown : 0, tapTransportBoost > 0);
}

void HeroWorkshop::MakeSmith() {
    // The old figure and its animators go before any check, so a skin without a smith leaves none
    // standing and ProductionDisplay has nothing stale to drive.
    DestroyObject(smith.Get());
    smith.Reset();
    smithAnimators_.clear();
    HeroSkinManager::HeroSkin* skin = Skin();
    GameObject* parent = blacksmithSpawn.Get();
    if (!skin || !parent || skin->smithPrefab.empty()) return;
    GameObject* g = ContentLibrary::Get().Instantiate(gameObject()->scene(), skin->smithPrefab,
                                                      parent->transform().position(),
                                                      parent->transform().rotation(), parent);
    smith = g;
    if (!g) return;
    std::vector<Animator*> animators;
    g->GetComponentsInChildren(animators, true);
    for (Animator* a : animators) smithAnimators_.emplace_back(a);
}

}  // namespace km
