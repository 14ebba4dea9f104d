/*
 * Runs two workshop windows: one where the player raises a workshop's stats, and a celebration
 * that shows its hero for a while and closes by timer. Get makes either from its content template
 * when none is registered, and Awake registers it. SelectWorkshop hands the workshop's stat
 * objects to the four rows; from then on Update calls Refresh each frame, which reads the level
 * back from the workshop, so a purchase needs no notification. OpenForStage instead builds its
 * figure once per opening, and Update only keeps the figure following its place on the canvas.
 */
#include "workshop/StageUpgradeScreen.h"

#include <algorithm>
#include <map>

#include "battle/Entity.h"
#include "battle/EntityBody.h"
#include "core/RemoteConfig.h"
#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/animation/Animator.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "presentation/AudioManager.h"
#include "presentation/Shadow.h"
#include "tutorial/TutorialSteps.h"
#include "workshop/HeroWorkshop.h"
#include "workshop/LevelableStat.h"
#include "workshop/LevelableStatDisplay.h"

namespace km {

KM_REGISTER_COMPONENT(StageUpdaterSlot);
KM_REGISTER_COMPONENT(StageUpgradeScreen);
KM_REGISTER_COMPONENT(StageUnlockScreen);

namespace {

// "{0}" and "{1}" in a content text replaced by the arguments.
std::string Format(std::string text, const std::vector<std::string>& args) {
    // Arguments go in one after the other: "{0}: {1}" with "3" and "12" becomes "3: {1}", then "3:
    // 12". The search resumes behind the inserted text, so an argument that contains its own
    // placeholder cannot loop forever. A "{1}" inside the first argument would still be filled by
    // the second; the callers here pass only numbers.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string key = "{" + std::to_string(i) + "}";
        for (size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + args[i].size()))
            text.replace(at, key.size(), args[i]);
    }
    return text;
}

// Leaves the label alone when it already holds the text, since Refresh comes through here every
// frame. An unset label is skipped.
void SetLabel(const Ref<Text>& label, const std::string& text) {
    if (Text* t = label.Get(); t && t->text() != text) t->SetText(text);
}

// Windows go on the scene's window layer; a scene without one gets it.
GameObject* WindowLayer(Scene& scene) {
    if (GameObject* layer = scene.Find("Windows"); layer && layer->GetComponent<Canvas>())
        return layer;
    GameObject* layer = scene.CreateObject("Windows");
    layer->AddComponent<Canvas>();
    return layer;
}

// Returns null, after logging, when the template is unknown or carries no component of type T, so
// the caller must check the result.
template <class T>
T* MakeWindow(Scene& scene, std::string_view id, std::string_view kind) {
    if (!ContentLibrary::Get().HasTemplate(id)) {
        Log::Error("no window template '" + std::string(id) + "'");
        return nullptr;
    }
    GameObject* g = ContentLibrary::Get().Instantiate(scene, id, {}, {}, WindowLayer(scene));
    T* window = g ? g->GetComponent<T>() : nullptr;
    if (!window) {
        Log::Error("window template '" + std::string(id) + "' has no " + std::string(kind));
        // Without its component the object could not be driven or closed through T, so it is not
        // left on the window layer.
        if (g) scene.Destroy(g);
    }
    return window;
}

void PlaySound(std::string_view name) {
    if (AudioManager* audio = AudioManager::Instance()) audio->PlayEffect(name);
}

}  // namespace

// ---------------- slot read-out ----------------

void StageUpdaterSlot::Visit(FieldVisitor& v) {
    v.Field("lockImg", lockImg);
    v.Field("weapon", weapon);
    v.Field("level", level);
    v.Field("levelFormat", levelFormat);
}

// The lock and the level label show while the slot is locked, the weapon once it is not. The
// contents are set in both states, so a slot that unlocks already has its sprite.
void StageUpdaterSlot::Render(const std::string& sprite, bool locked, int unlockLevel) {
    if (GameObject* l = lockImg.Get()) l->SetActive(locked);
    if (Text* t = level.Get()) {
        t->gameObject()->SetActive(locked);
        // The lambda formats only when the pattern or the unlock level differs from the last call;
        // the word part of the key is unused and stays empty.
        SetLabel(level, levelText_.Get(levelFormat, static_cast<uint64_t>(unlockLevel), {}, [&] {
            return Format(levelFormat, {std::to_string(unlockLevel)});
        }));
    }
    if (Image* w = weapon.Get()) {
        w->gameObject()->SetActive(!locked);
        w->SetSprite(sprite);
    }
}

// ---------------- upgrade screen ----------------

void StageUpgradeScreen::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("speedDisplay", speedDisplay);
    v.Field("healthDisplay", healthDisplay);
    v.Field("damageDisplay", damageDisplay);
    v.Field("critDisplay", critDisplay);
    v.Field("level", level);
    v.Field("maxOutText", maxOutText);
    v.Field("bar", bar);
    v.Field("slots", slots);
    v.Field("closeButton", closeButton);
    v.Field("levelFormat", levelFormat);
    v.Field("maxText", maxText);
    v.Field("prizeFormat", prizeFormat);
}

StageUpgradeScreen* StageUpgradeScreen::Get(Scene& scene) {
    if (StageUpgradeScreen* s = Instance()) return s;
    return MakeWindow<StageUpgradeScreen>(scene, kTemplate, "StageUpgradeScreen");
}

void StageUpgradeScreen::Awake() {
    if (StageUpgradeScreen* other = instance_.Get(); other && other != this)
        Log::Warning("a second stage upgrade screen: the last one made serves");
    instance_ = Ref<StageUpgradeScreen>(this);
    // Each row's buy button is the "Buy" child of the row; holding it buys level after level.
    for (const Ref<LevelableStatDisplay>* row :
         {&speedDisplay, &healthDisplay, &damageDisplay, &critDisplay}) {
        LevelableStatDisplay* d = row->Get();
        if (!d) continue;
        Transform* t = d->transform().Find("Buy");
        Button* buy = t ? t->gameObject()->GetComponent<Button>() : nullptr;
        if (!buy) {
            Log::Warning("stage upgrade row '" + d->gameObject()->name() + "' has no Buy button");
            continue;
        }
        // The handler keeps a Ref and looks the row up at each press, so a press after the row is
        // gone does nothing.
        Ref<LevelableStatDisplay> target(d);
        buy->onClick.AddListener([target] {
            if (LevelableStatDisplay* r = target.Get()) r->TryLevelUp();
        });
    }
    Ref<StageUpgradeScreen> self(this);
    if (Button* close = closeButton.Get())
        close->onClick.AddListener([self] {
            StageUpgradeScreen* s = self.Get();
            if (!s) return;
            // The stack is stepped back only when this window is its top; opened outside the stack
            // or lying under another window, it closes just itself.
            if (s->IsTopOfStack())
                s->StackBack();
            else
                s->CloseUI();
        });
}

void StageUpgradeScreen::OnDestroy() {
    // A later screen may have taken over the registration in Awake; destroying the older one must
    // not clear it.
    if (instance_ == this) instance_.Reset();
    AnimateUI::OnDestroy();
}

// A null workshop leaves the rows with the stats they had, and Refresh then returns early. The
// rows get their stats before the tutorial is called, so it finds them already showing this
// workshop.
void StageUpgradeScreen::SelectWorkshop(HeroWorkshop* w) {
    workshop_ = Ref<HeroWorkshop>(w);
    if (!w) return;
    if (auto* d = speedDisplay.Get()) d->stat = w->speedLevel;
    if (auto* d = healthDisplay.Get()) d->stat = w->healthLevel;
    if (auto* d = damageDisplay.Get()) d->stat = w->damageLevel;
    if (auto* d = critDisplay.Get()) d->stat = w->critLevel;
    TutorialSteps::OfferDamageUpgrade(*this);
    Refresh();
}

void StageUpgradeScreen::OpenUI() {
    const bool wasOpen = isOpen;
    AnimateUI::OpenUI();
    // Sounds only on the change from closed to open: not when OpenUI is called on an open window,
    // nor when the base class did not open it.
    if (!wasOpen && isOpen) PlaySound("open_upgrade_stage");
}

void StageUpgradeScreen::Update() {
    AnimateUI::Update();
    Refresh();
}

// Finds the picture by making the weapon, reading the sprite of a renderer found in it, and
// destroying it again before returning. The position far from the origin keeps the short-lived
// object away from the visible scene.
std::string StageUpgradeScreen::WeaponSprite(Scene& scene, const std::string& weaponTemplate) {
    // Read once per template: the slots ask every frame.
    static std::map<std::string, std::string, std::less<>> cache;
    if (auto it = cache.find(weaponTemplate); it != cache.end()) return it->second;
    std::string sprite;
    if (!weaponTemplate.empty() && ContentLibrary::Get().HasTemplate(weaponTemplate)) {
        GameObject* g = ContentLibrary::Get().Instantiate(scene, weaponTemplate, {10000, 10000, 0},
                                                          {}, nullptr);
        if (g) {
            if (auto* r = g->GetComponentInChildren<SpriteRenderer>(true)) sprite = r->sprite();
            scene.DestroyImmediate(g);
        }
    }
    // An empty result is remembered too, so a missing template or one without a renderer is not
    // tried again on later frames.
    cache.emplace(weaponTemplate, sprite);
    return sprite;
}

void StageUpgradeScreen::Refresh() {
    HeroWorkshop* w = workshop_.Get();
    // The speed stat stands for all four here: while it is null, the labels, slots and bar keep
    // what they last showed.
    if (!w || !w->speedLevel) return;
    const int lvl = w->Level();
    const int maxLevel = w->MaxLevel();
    const int id = w->info.id;
    // Both numbers form one key, the id in the upper 32 bits and the level in the lower, so a
    // change of either reformats the text. The id counts from 0 and is shown from 1: id 2 at level
    // 7 fills in "3" and "7".
    SetLabel(level, levelText_.Get(levelFormat, FilledText::Pack(id, lvl), {}, [&] {
        return Format(levelFormat, {std::to_string(id + 1), std::to_string(lvl)});
    }));
    std::string sprite;
    if (HeroSkinManager::HeroSkin* skin = w->Skin())
        sprite = WeaponSprite(gameObject()->scene(), skin->weaponPrefab);
    // The shorter list decides, so surplus slots stay untouched and surplus unlock levels are
    // ignored. A slot opens on reaching its level: one set to 10 is locked at 9 and open at 10.
    const size_t shown = std::min(slots.size(), w->levelForSlot.size());
    for (size_t i = 0; i < shown; ++i)
        if (StageUpdaterSlot* s = slots[i].Get())
            s->Render(sprite, lvl < w->levelForSlot[i], w->levelForSlot[i]);
    // Level 25 of 100 fills a quarter. A maximum of 0 counts as full, which avoids the division
    // and shows the maximum text instead of the prize.
    const float fill = maxLevel > 0 ? static_cast<float>(lvl) / static_cast<float>(maxLevel) : 1;
    if (Image* b = bar.Get()) b->SetFillAmount(fill);
    if (fill >= 1) {
        SetLabel(maxOutText, maxText);
    } else {
        // Read anew each frame; the cached text is refilled if the configured reward changes.
        const auto prize = static_cast<int32_t>(RemoteConfig::stageDiamondReward);
        SetLabel(maxOutText, prizeText_.Get(prizeFormat, static_cast<uint64_t>(prize), {}, [&] {
            return Format(prizeFormat, {std::to_string(prize)});
        }));
    }
}

// ---------------- unlock celebration ----------------

void StageUnlockScreen::Visit(FieldVisitor& v) {
    AnimateUI::Visit(v);
    v.Field("nameDisplay", nameDisplay);
    v.Field("happyRoot", happyRoot);
    v.Field("happyScale", happyScale);
    v.Field("pixelsPerUnit", pixelsPerUnit);
}

StageUnlockScreen* StageUnlockScreen::Get(Scene& scene) {
    if (StageUnlockScreen* s = Instance()) return s;
    return MakeWindow<StageUnlockScreen>(scene, kTemplate, "StageUnlockScreen");
}

void StageUnlockScreen::Awake() {
    instance_ = Ref<StageUnlockScreen>(this);
}

void StageUnlockScreen::Update() {
    AnimateUI::Update();
    FollowFigure();
}

void StageUnlockScreen::ShowFigure(GameObject& figure) {
    if (GameObject* root = happyRoot.Get()) figureView_.Show(figure, *root, gameObject()->layer());
    FollowFigure();
}

void StageUnlockScreen::FollowFigure() {
    figureView_.Follow(pixelsPerUnit * happyScale);
}

void StageUnlockScreen::OnDestroy() {
    if (instance_ == this) instance_.Reset();
    AnimateUI::OnDestroy();
}

void StageUnlockScreen::OpenForStage(HeroWorkshop& w) {
    PlaySound("UnlockHero");
    OpenUI();
    GameObject* root = happyRoot.Get();
    Scene& scene = gameObject()->scene();
    // The view lets go of the previous figure before the loop below destroys it.
    figureView_.Clear();
    if (root) {
        // A copy of the list, because destroying a child may change the root's own list during the
        // loop.
        std::vector<GameObject*> old = root->children();
        for (GameObject* c : old) scene.DestroyImmediate(c);
    }
    SetLabel(nameDisplay, w.HeroName());

    HeroSkinManager::HeroSkin* skin = w.Skin();
    GameObject* hero =
        skin ? ContentLibrary::Get().Instantiate(scene, skin->heroPrefab, {}, {}, nullptr)
             : nullptr;
    if (Entity* e = hero ? hero->GetComponent<Entity>() : nullptr) {
        e->ShowArmor(true);
        if (EntityBody* body = e->body.Get()) body->RenderTaunt();
        // The figure is what casts the shadow; without one, what carries its animator.
        GameObject* visual = nullptr;
        if (auto* shadow = hero->GetComponentInChildren<Shadow>(true))
            visual = shadow->gameObject();
        if (!visual)
            if (EntityBody* body = e->body.Get())
                if (Animator* a = body->MainAnimator()) visual = a->gameObject();
        // The hero object itself cannot serve as the figure, since it is destroyed further down.
        // Moving the figure under the root takes it out of the hero's hierarchy, so it outlives
        // that; the move must therefore come first.
        if (visual && visual != hero && root) {
            visual->transform().SetParent(&root->transform(), false);
            visual->transform().SetLocalPosition({});
            visual->transform().SetLocalScale({happyScale, happyScale, happyScale});
            ShowFigure(*visual);
        } else {
            Log::Warning("unlock screen: the hero of '" + w.HeroName() + "' has no figure to show");
        }
    } else if (skin) {
        Log::Warning("unlock screen: hero template '" + skin->heroPrefab + "' has no entity");
    }
    // The rest of the hero takes no part in the battle.
    if (hero) scene.DestroyImmediate(hero);

    // Each opening takes a new number, and its timer closes the window only if that number is
    // still the latest. If opening 2 comes while the timer of opening 1 runs, that timer finds 2
    // instead of 1 and does nothing, so the second hero gets its full time. The timer is set even
    // when no figure could be shown.
    const int opening = ++shown_;
    Ref<StageUnlockScreen> self(this);
    Utils::SetTimeout(
        [self, opening] {
            if (StageUnlockScreen* s = self.Get(); s && s->shown_ == opening) s->CloseUI();
        },
        kShowFor, false, false);
}

}  // namespace km
