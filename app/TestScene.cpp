/*
 * Builds a demo scene in code: a battlefield in the top band of the screen, two workshops in the
 * band below and a pixel-laid overlay on top. BuildTestScene runs one builder per part, and the
 * builders assemble objects through small helpers such as SpriteObject, Figure and Effect. The
 * finished scene is then animated by small components that derive their state from time, while the
 * two band cameras recompute their areas from the screen size. Object layers decide which camera
 * shows what, and several steps find objects by child position or table index, so the order of
 * creation matters.
 */
#include "app/TestScene.h"

#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/text/TextRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {
namespace {

// Both cameras show this many world units across, so one unit covers the same number of pixels in
// the two bands. The sky, hills and workshop walls derive their widths from it; the positions in
// the tables below are plain numbers chosen for this width and do not follow it.
constexpr float kWorldWidth = 14.4f;
// One unit of depth raises a figure 0.2 units and, through DepthLift, shifts its sorting order by
// about 200 steps.
constexpr float kHeightScale = 0.2f;
// These are bit positions in the cameras' culling masks: the battle camera takes 1 << 8 and the
// workshop camera 1 << 9. An object put on the wrong one of the two shows up in the other band's
// camera or not at all.
constexpr int kBattleLayer = 8;
constexpr int kWorkshopLayer = 9;
constexpr Color kInk{0.165f, 0.11f, 0.082f, 1};

// Width over height, so portrait screens give less than 1. A height of zero falls back to 9:16
// instead of dividing by it.
float AspectRatio() {
    return Screen::height() > 0 ? static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()) : 0.5625f;
}

// The battle band: a square (on ordinary screens) at the top showing kWorldWidth units across.
class BattleBandCamera : public Component {
public:
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;
    // Width over height of the band, not of the screen: 1 makes it square. tallAspect takes over
    // on screens narrower than 1:2. WorkshopBandCamera has to use the same two values, or the
    // bands overlap or leave a gap.
    float cameraAspect = 1, tallAspect = 1;
    void LateUpdate() override {
        float r = AspectRatio();
        float a = r < 0.5f ? tallAspect : cameraAspect;
        auto* cam = GetComponent<Camera>();
        // Half the visible height in world units. With an aspect of 1 the band is 14.4 units high,
        // so the size is 7.2.
        cam->SetOrthographicSize(kWorldWidth / a * 0.5f);
        // The band hangs from the top edge at full width. At 1080x1920, r is 0.5625 and a is 1, so
        // it starts at 0.4375 of the height and is 0.5625 high, which is 1080 pixels and therefore
        // square. This presumes a portrait screen, where r / a stays at or below 1.
        cam->SetRect({0, 1 - r / a, 1, r / a});
        transform().SetPosition({0, r < 0.5f ? 1.66f : 1.0f, -14});
    }
};

// The workshop band: the rest of the screen below the battle band, same width in world units.
class WorkshopBandCamera : public Component {
public:
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;
    float fillAspect = 1, tallAspect = 1;
    void LateUpdate() override {
        float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
        float a = AspectRatio() < 0.5f ? tallAspect : fillAspect;
        // Pixels left under the battle band: 1920 - 1080 / 1 = 840. The floor of one pixel keeps
        // the band height positive when the battle band takes the whole screen, because the next
        // step divides by it.
        float bandHeight = std::max(1.0f, h - w / a);
        auto* cam = GetComponent<Camera>();
        // Keeps the scale of the battle band whatever height is left. At 1080x1920 it is 14.4 /
        // (1080 / 840) / 2 = 5.6, so 11.2 units are visible from top to bottom. The rect's height
        // is then 840 / 1920 = 0.4375, exactly where the battle band begins.
        cam->SetOrthographicSize(kWorldWidth / (w / bandHeight) * 0.5f);
        cam->SetRect({0, 0, 1, bandHeight / h});
    }
};

// Pseudo-perspective: a figure standing at depth z is drawn z * heightScale higher, and
// deeper figures sort behind nearer ones.
class DepthLift : public Component {
public:
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Bodies;
    // The child that gets lifted. It must not be the object holding this component, whose own z is
    // the input. The component does nothing while the reference yields no object.
    Ref<GameObject> body;
    int baseOrder = 0;
    void LateUpdate() override {
        GameObject* b = body.Get();
        if (!b) return;
        // Depth is read in world space, so a parent's z offset or z scale would count too. The
        // parents used in this scene keep z at offset 0 and scale 1.
        float z = transform().position().z;
        Vector3 p = b->transform().localPosition();
        // The body's y is set outright, not added to, so repeating this each frame does not drift.
        // Any other vertical offset on the body is overwritten, which is why the walking bob is
        // applied to the sprite below it.
        b->transform().SetLocalPosition({p.x, z * kHeightScale, p.z});
        // Larger z gives a lower order: z = 0.5 gives -100 and z = 5 gives -1000. A figure's parts
        // use orders 1 to 21, so two figures less than about 0.1 apart in depth can have their
        // parts interleaved.
        int offset = static_cast<int>(std::floor(z * kHeightScale * -1000.0f));
        std::vector<SpriteRenderer*> sprites;
        b->GetComponentsInChildren(sprites, true);
        for (SpriteRenderer* s : sprites) {
            // Takes last frame's offset off before adding the new one, so orders do not pile up.
            // At z = 0.5 a sprite of order 10 becomes -90, and the next frame recovers 10 from -90
            // + 100. Sprites must therefore hang under the body before the first LateUpdate; one
            // added later carries no old offset to remove.
            int own = s->sortingOrder() - lastOffset_;
            s->SetSortingOrder(own + offset);
        }
        lastOffset_ = offset;
    }

private:
    // The offset already contained in the sprites' orders; zero until the first pass has run.
    int lastOffset_ = 0;
};

// Walks a figure between two x positions with a small bob.
class Patrol : public Component {
public:
    // Speed is in units per second and phase counts legs, so 0.5 starts halfway through the way
    // out. from and to must differ, since their distance is a divisor.
    float from = -3, to = 3, speed = 1, phase = 0;
    Ref<GameObject> body;
    void Update() override {
        t_ += Time::deltaTime();
        float span = to - from;
        // u runs from 0 to 2: the first half walks out, the second walks back. From 2.8 to 4.4 at
        // speed 0.9, one second gives u = 0.5625 and x = 3.7; two seconds give u = 1.125 and x =
        // 4.2, already on the return.
        float u = std::fmod(t_ * speed / span + phase, 2.0f);
        float x = u < 1 ? from + span * u : to - span * (u - 1);
        Vector3 p = transform().localPosition();
        transform().SetLocalPosition({x, p.y, p.z});
        // The figure's sprite is the body's first child: it turns with the walk and bobs.
        if (GameObject* b = body.Get())
            if (Transform* sprite = b->transform().GetChild(0)) {
                // The direction of the walk replaces whatever facing the figure was built with,
                // from the first update on.
                if (auto* r = sprite->gameObject()->GetComponent<SpriteRenderer>()) r->SetFlipX(u >= 1);
                // The absolute value keeps the sprite at or above its standing height, so the feet
                // do not sink. A step peaks about every 0.45 seconds, 0.06 units up.
                float bob = std::fabs(std::sin(t_ * 7 + phase * 3)) * 0.06f;
                Vector3 cp = sprite->localPosition();
                sprite->SetLocalPosition({cp.x, bob, cp.z});
            }
    }

private:
    float t_ = 0;
};

// Rises and fades, then starts over: a stand-in for the game's floating numbers.
class FloatUp : public Component {
public:
    // Seconds per cycle, units climbed per cycle, and the fraction of a cycle by which this text
    // runs ahead of the others.
    float period = 1.6f, rise = 1.2f, phase = 0;
    Vector3 origin;
    // The position set while building becomes the base, and a value put into origin beforehand is
    // replaced. Update places the text relative to this base, so cycles do not accumulate.
    void Start() override { origin = transform().localPosition(); }
    void Update() override {
        float t = std::fmod(Time::time() / period + phase, 1.0f);
        transform().SetLocalPosition(origin + Vector3{0, rise * t, 0});
        if (auto* text = GetComponent<TextRenderer>()) {
            Color c = text->color();
            // The square keeps the text readable for longer: halfway up the alpha is still 0.75,
            // then it drops quickly to zero.
            c.a = 1 - t * t;
            text->SetColor(c);
        }
    }
};

// Restarts one-shot effects (a death puff, a superhero's arrival) now and then.
class Repeat : public Component {
public:
    // Both are seconds; offset brings the second restart forward without delaying the first.
    float every = 2.5f, offset = 0;
    void Update() override {
        float t = Time::time() + offset;
        // Numbers the periods and acts when the number changes. With every = 2.5 the restarts come
        // at 0, 2.5 and 5 seconds; a long frame that skips several periods still causes a single
        // restart.
        int n = static_cast<int>(std::floor(t / every));
        if (n != last_) {
            last_ = n;
            std::vector<ParticleSystem*> systems;
            // Looked up at the moment of restarting, so the builders may attach this component
            // before they create the effects under it.
            gameObject()->GetComponentsInChildren(systems);
            for (auto* s : systems) s->Restart();
        }
    }

private:
    // No period starting at time zero has this number, so the effects fire on the first update.
    int last_ = -1;
};

// Fills an image over and over (a timer ring, a progress bar).
class FillCycle : public Component {
public:
    float period = 2, phase = 0;
    void Update() override {
        if (auto* img = GetComponent<Image>()) img->SetFillAmount(std::fmod(Time::time() / period + phase, 1.0f));
    }
};

// ---- builders ----

GameObject* SpriteObject(Scene& s, GameObject* parent, const std::string& name, const std::string& sprite,
                         Vector3 pos, int order, const std::string& layer = "Default", int objectLayer = kBattleLayer) {
    // The position is local to the parent. The default object layer is the battlefield's, so
    // workshop callers have to pass kWorkshopLayer explicitly.
    GameObject* g = s.CreateObject(name, parent);
    g->SetLayer(objectLayer);
    g->transform().SetLocalPosition(pos);
    auto* r = g->AddComponent<SpriteRenderer>();
    r->SetSprite(sprite);
    r->SetSortingLayerName(layer);
    r->SetSortingOrder(order);
    return g;
}

// Overrides the drawn size and the anchor point of an object that must already carry a
// SpriteRenderer, as those from SpriteObject do; there is no check. Returns the renderer so that a
// caller can chain a colour.
SpriteRenderer* Sized(GameObject* g, Vector2 size, Vector2 pivot = {0.5f, 0.5f}) {
    auto* r = g->GetComponent<SpriteRenderer>();
    r->SetSize(size);
    r->SetPivot(pivot);
    return r;
}

// Creates a particle system with nothing but its place and sorting layer set; the caller fills in
// the emission. Parented to a figure's body it follows the walk and the lift, but DepthLift
// reorders sprites, so the depth offset does not reach it.
ParticleSystem* Effect(Scene& s, GameObject* parent, const std::string& name, Vector3 pos, int layer) {
    GameObject* g = s.CreateObject(name, parent);
    g->SetLayer(layer);
    g->transform().SetLocalPosition(pos);
    auto* p = g->AddComponent<ParticleSystem>();
    p->SetSortingLayerName("Effects");
    return p;
}

// A figure standing at (x, 0, z): shadow, flat silhouette shadow, body and a health bar.
GameObject* Figure(Scene& s, GameObject* parent, const std::string& rig, float x, float z, bool faceLeft,
                   float health, int layer) {
    // Three levels keep the movers apart: Patrol moves the root in x, DepthLift sets the body's y,
    // and the bob moves the sprite inside the body. Merging two levels would make one overwrite
    // the other.
    GameObject* root = s.CreateObject(rig, parent);
    root->SetLayer(layer);
    root->transform().SetLocalPosition({x, 0, z});
    GameObject* body = s.CreateObject("Body", root);
    body->SetLayer(layer);
    // Has to stay the first child of the body, because Patrol and the smith's tint in
    // BuildWorkshop reach it with GetChild(0).
    GameObject* sprite = SpriteObject(s, body, "Sprite", "rigs/" + rig + "/preview", {0, 0, 0}, 10, "Default", layer);
    auto* r = sprite->GetComponent<SpriteRenderer>();
    r->SetPivot({0.36f, 0.05f});
    r->SetFlipX(faceLeft);
    GameObject* shadow = SpriteObject(s, body, "Shadow", "battlefield/shadow", {0, 0.02f, 0}, 1, "Default", layer);
    Sized(shadow, {0.9f, 0.27f})->SetColor({1, 1, 1, 0.8f});
    // The flat silhouette the game's shadows use: the figure's own shape in the shared tint.
    GameObject* flat = SpriteObject(s, body, "FlatShadow", "rigs/" + rig + "/preview", {0.3f, 0.025f, 0}, 2, "Default", layer);
    auto* fr = flat->GetComponent<SpriteRenderer>();
    fr->SetMaterial(std::string(Materials::kShadow));
    // Same pivot and facing as the upright sprite, so that the silhouette starts at the same feet.
    fr->SetPivot({0.36f, 0.05f});
    fr->SetFlipX(faceLeft);
    // The negative scale turns the figure upside down around its feet, and 0.35 flattens it to
    // about a third of its height.
    flat->transform().SetLocalScale({1, -0.35f, 1});
    // A negative health means no bar at all, as for the workshop people; zero still draws the back
    // with an empty fill.
    if (health >= 0) {
        GameObject* back = SpriteObject(s, body, "HpBack", "battlefield/hpbar_back", {0, 1.75f, 0}, 20, "Default", layer);
        Sized(back, {0.64f, 0.12f});
        // The fill is anchored at its left edge, 0.29 left of the centre, so it shrinks towards
        // the left. At health 0.4 it is 0.232 wide out of 0.58, and a full bar leaves a rim of
        // 0.03 on both sides of the 0.64 back.
        GameObject* fill = SpriteObject(s, body, "HpFill", "battlefield/hpbar_fill", {-0.29f, 1.75f, 0}, 21, "Default", layer);
        // The health bar shows health by the width of its fill.
        Sized(fill, {0.58f * health, 0.06f}, {0, 0.5f});
    }
    auto* lift = root->AddComponent<DepthLift>();
    lift->body = Ref<GameObject>(body);
    return root;
}

void BuildBattlefield(Scene& s) {
    GameObject* cam = s.CreateObject("Battle Camera");
    auto* c = cam->AddComponent<Camera>();
    c->SetCullingMask(1u << kBattleLayer);
    c->SetDepth(0);
    c->SetBackgroundColor({0.49f, 0.33f, 0.2f, 1});
    cam->AddComponent<BattleBandCamera>();
    // The same place BattleBandCamera chooses on ordinary screens; on tall ones it moves the
    // camera up at its first LateUpdate.
    cam->transform().SetPosition({0, 1, -14});

    GameObject* field = s.CreateObject("Battlefield");
    field->SetLayer(kBattleLayer);
    // Heights in the battlefield count from this ground line. The nearest prop, at z = -11, sinks
    // 2.2 below it to y = -5.6, still inside the view, which ends at -6.2 on ordinary screens.
    // Keep z at 0, as DepthLift reads world depth.
    field->transform().SetPosition({0, -3.4f, 0});
    // 0.1 units wider than the view on either side, so that no edge shows; the pivot puts its base
    // at the given height.
    Sized(SpriteObject(s, field, "Sky", "battlefield/sky", {0, 2.4f, 8}, 0, "Background"), {kWorldWidth + 0.2f, 9.8f},
          {0.5f, 0});
    Sized(SpriteObject(s, field, "Hills", "battlefield/hills", {0, 1.35f, 7}, 1, "Background"), {kWorldWidth + 0.2f, 3.2f},
          {0.5f, 0});
    // One row of ground tiles carries the grass edge; below it the camera's clear colour is
    // the same dirt.
    for (int col = 0; col < 3; ++col) {
        // Tiles 4.9 wide are laid 4.85 apart, so neighbours overlap by 0.05 and show no seam.
        // Three of them run from -7.3 to 7.3, the width of the sky.
        float x = -kWorldWidth / 2 - 0.1f + 4.85f * static_cast<float>(col);
        Sized(SpriteObject(s, field, "Ground", "battlefield/ground", {x, -0.65f, 6}, 3, "Background"), {4.9f, 2.25f},
              {0, 0});
    }
    // The gates and the cave have no DepthLift, so their order is fixed. At -900 they sort like
    // something standing about 4.5 deep: behind the fighters, but in front of the tree at z = 5,
    // whose order comes to -995.
    Sized(SpriteObject(s, field, "Gates", "battlefield/gates", {-5.6f, -0.4f, 5}, -900, "Default"), {3.6f, 4.5f},
          {0.5f, 0});
    Sized(SpriteObject(s, field, "Cave", "battlefield/spawn_cave", {6.0f, -0.2f, 5}, -900, "Default"), {3.2f, 3.2f},
          {0.5f, 0});

    struct Prop {
        const char* sprite;
        float x, z, scale;
    };
    const Prop props[] = {{"battlefield/tree", -2.6f, 4.5f, 1.0f}, {"battlefield/tree", 2.2f, 5.0f, 0.85f},
                          {"battlefield/tree", 4.1f, 4.2f, 0.9f},  {"battlefield/bush", -0.6f, 3.6f, 0.9f},
                          {"battlefield/bush", 3.2f, -2.5f, 1.0f}, {"battlefield/rock", -3.4f, -3.0f, 1.0f},
                          {"battlefield/rock", 1.3f, -1.5f, 0.7f}, {"battlefield/bush", -4.6f, -1.0f, 0.8f},
                          {"battlefield/rock", -1.8f, -7.0f, 1.3f}, {"battlefield/bush", 5.2f, -6.0f, 1.2f},
                          {"battlefield/bush", -5.8f, -8.5f, 1.4f}, {"battlefield/rock", 3.4f, -9.5f, 0.9f},
                          {"battlefield/tree", 6.4f, -11.0f, 1.1f}};
    for (const Prop& p : props) {
        // Props repeat the root, body and sprite levels of a figure so that the same DepthLift
        // sorts them among the fighters.
        GameObject* root = s.CreateObject("Prop", field);
        root->SetLayer(kBattleLayer);
        root->transform().SetLocalPosition({p.x, 0, p.z});
        GameObject* body = s.CreateObject("Body", root);
        body->SetLayer(kBattleLayer);
        GameObject* g = SpriteObject(s, body, "Sprite", p.sprite, {0, 0, 0}, 5);
        g->transform().SetLocalScale({p.scale, p.scale, 1});
        // Anchored close to the bottom edge, so scaling makes a prop grow upwards from where it
        // stands.
        g->GetComponent<SpriteRenderer>()->SetPivot({0.5f, 0.04f});
        root->AddComponent<DepthLift>()->body = Ref<GameObject>(body);
    }

    struct Fighter {
        const char* rig;
        float x, z;
        bool left;
        float health;
        // Half the length of the walk, centred on x; zero leaves the fighter standing.
        float patrol;
    };
    // The effects below pick their fighters by index: 0 is the shielded knight, 2 the healed mage,
    // 4 the burning enemy and 5 the freezing one. Inserting or reordering rows moves the effects
    // to other fighters.
    const Fighter fighters[] = {{"knight", -2.4f, 1.2f, false, 0.9f, 0},     {"archer", -3.9f, 2.4f, false, 0.6f, 0},
                                {"mage", -1.0f, -0.8f, false, 1.0f, 1.2f},   {"knight", -0.2f, 2.8f, false, 0.4f, 0},
                                {"enemy", 1.4f, 0.4f, true, 0.7f, 0},        {"enemy", 2.8f, 2.0f, true, 0.3f, 0},
                                {"enemy", 3.6f, -1.2f, true, 0.85f, 0.8f},   {"enemy", 0.9f, -2.2f, true, 0.5f, 0}};
    std::vector<GameObject*> made;
    for (const Fighter& f : fighters) {
        GameObject* g = Figure(s, field, f.rig, f.x, f.z, f.left, f.health, kBattleLayer);
        if (f.patrol > 0) {
            auto* p = g->AddComponent<Patrol>();
            // The mage at -1.0 with a patrol of 1.2 walks between -2.2 and 0.2, beginning at the
            // left end and not at its table position.
            p->from = f.x - f.patrol;
            p->to = f.x + f.patrol;
            p->speed = 0.9f;
            // Figure creates the body first, so it is child 0 of the root.
            p->body = Ref<GameObject>(g->transform().GetChild(0)->gameObject());
        }
        made.push_back(g);
    }

    // Burning: flames rising from the first enemy.
    auto* burn = Effect(s, made[4]->transform().GetChild(0)->gameObject(), "Burn", {0.1f, 0.6f, 0}, kBattleLayer);
    burn->sprite = "fx/flame";
    burn->SetMaterial(std::string(Materials::kAdditive));
    burn->rateOverTime = 16;
    burn->startLifetime = {0.5f, 0.9f};
    burn->startSpeed = {0.6f, 1.3f};
    burn->startSize = {0.3f, 0.5f};
    burn->coneAngle = 12;
    burn->radius = 0.3f;
    burn->startColor = {1, 0.75f, 0.3f, 1};
    burn->startColorAlt = {1, 0.45f, 0.15f, 1};
    burn->colorOverLifetime = {{0, {1, 1, 1, 0.9f}}, {1, {1, 0.3f, 0.1f, 0}}};
    burn->sizeOverLifetime = {{0, 1}, {1, 0.3f}};
    burn->simulationSpace = SimulationSpace::World;

    // Freezing: snowflakes drifting around the second enemy.
    auto* freeze = Effect(s, made[5]->transform().GetChild(0)->gameObject(), "Freeze", {0.1f, 0.8f, 0}, kBattleLayer);
    freeze->sprite = "fx/snowflake";
    freeze->rateOverTime = 7;
    freeze->startLifetime = {1.0f, 1.6f};
    freeze->startSpeed = {0.15f, 0.4f};
    freeze->coneAngle = 180;
    freeze->radius = 0.5f;
    freeze->startSize = {0.2f, 0.35f};
    freeze->rotationSpeed = {-90, 90};
    freeze->startColor = {0.75f, 0.92f, 1, 1};
    // Keys pair a fraction of the particle's life with a value: a flake fades in during the first
    // fifth and out over the rest.
    freeze->colorOverLifetime = {{0, {1, 1, 1, 0}}, {0.2f, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};

    // A shield around the front knight.
    auto* shield = Effect(s, made[0]->transform().GetChild(0)->gameObject(), "Shield", {0.1f, 0.75f, 0}, kBattleLayer);
    shield->sprite = "fx/ring";
    // A ring is born every 0.4 seconds and lives 0.8, so about two overlap at a time and one
    // brightens while the other fades. Equal minimum and maximum values below keep the rings
    // identical.
    shield->rateOverTime = 2.5f;
    shield->startLifetime = {0.8f, 0.8f};
    shield->startSpeed = {0, 0};
    shield->startSize = {1.5f, 1.5f};
    shield->startColor = {0.45f, 0.85f, 1, 0.8f};
    shield->colorOverLifetime = {{0, {1, 1, 1, 0}}, {0.3f, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};
    shield->sizeOverLifetime = {{0, 0.85f}, {1, 1.15f}};

    // Healing: hearts rising from the mage.
    auto* heal = Effect(s, made[2]->transform().GetChild(0)->gameObject(), "Heal", {0.1f, 0.9f, 0}, kBattleLayer);
    heal->sprite = "fx/heart";
    heal->rateOverTime = 4;
    heal->startLifetime = {0.9f, 1.3f};
    heal->startSpeed = {0.5f, 0.9f};
    heal->coneAngle = 25;
    heal->radius = 0.35f;
    heal->startSize = {0.22f, 0.32f};
    heal->startColor = {1, 0.55f, 0.7f, 1};
    heal->colorOverLifetime = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};

    // A death: a puff of smoke where a foe fell, again every few seconds.
    GameObject* death = s.CreateObject("Death", field);
    death->SetLayer(kBattleLayer);
    death->transform().SetLocalPosition({4.6f, 0.5f, 0.5f});
    // Longer than the 1.2 seconds the smoke can last, so one puff is gone before the next begins.
    death->AddComponent<Repeat>()->every = 2.5f;
    auto* smoke = Effect(s, death, "Smoke", {0, 0, 0}, kBattleLayer);
    smoke->sprite = "fx/smoke";
    // Not looping and with a rate of zero, the system emits just its burst of 14; Repeat is what
    // makes it play again. The sparks and the ring below work the same way.
    smoke->looping = false;
    smoke->duration = 0.2f;
    smoke->rateOverTime = 0;
    smoke->bursts = {{0, 14}};
    smoke->startLifetime = {0.7f, 1.2f};
    smoke->startSpeed = {0.6f, 1.6f};
    smoke->coneAngle = 180;
    smoke->startSize = {0.4f, 0.7f};
    smoke->gravityModifier = -0.05f;
    smoke->startColor = {0.85f, 0.82f, 0.8f, 0.9f};
    smoke->colorOverLifetime = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};
    smoke->sizeOverLifetime = {{0, 0.6f}, {1, 1.4f}};

    // A superhero's arrival: a burst of sparks and an expanding ring.
    GameObject* arrival = s.CreateObject("SuperheroSpawn", field);
    arrival->SetLayer(kBattleLayer);
    arrival->transform().SetLocalPosition({-4.4f, 0.4f, -1.8f});
    auto* rep = arrival->AddComponent<Repeat>();
    // With the offset of 1.2 the arrival plays at the start, at 1.8 seconds, and then every 3
    // seconds, out of step with the smoke.
    rep->every = 3;
    rep->offset = 1.2f;
    auto* sparks = Effect(s, arrival, "Sparks", {0, 0.3f, 0}, kBattleLayer);
    sparks->sprite = "fx/spark";
    sparks->SetMaterial(std::string(Materials::kAdditive));
    sparks->looping = false;
    sparks->duration = 0.2f;
    sparks->rateOverTime = 0;
    sparks->bursts = {{0, 36}};
    sparks->startLifetime = {0.6f, 1.0f};
    sparks->startSpeed = {2.5f, 4.5f};
    sparks->coneAngle = 180;
    sparks->gravityModifier = 0.5f;
    sparks->startSize = {0.15f, 0.3f};
    sparks->startColor = {1, 0.9f, 0.45f, 1};
    sparks->colorOverLifetime = {{0, {1, 1, 1, 1}}, {1, {1, 0.6f, 0.2f, 0}}};
    auto* ring = Effect(s, arrival, "Ring", {0, 0.3f, 0}, kBattleLayer);
    ring->sprite = "fx/ring";
    ring->looping = false;
    ring->duration = 0.1f;
    ring->rateOverTime = 0;
    ring->bursts = {{0, 1}};
    ring->startLifetime = {0.8f, 0.8f};
    ring->startSpeed = {0, 0};
    ring->startSize = {0.5f, 0.5f};
    ring->startColor = {1, 0.95f, 0.6f, 1};
    ring->colorOverLifetime = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}};
    // One ring grows from 0.5 to 3.5 units in 0.8 seconds while it fades.
    ring->sizeOverLifetime = {{0, 1}, {1, 7}};

    // An arrow's flight from the archer to a foe.
    GameObject* arc = s.CreateObject("ArrowPath", field);
    arc->SetLayer(kBattleLayer);
    auto* line = arc->AddComponent<LineRenderer>();
    std::vector<Vector3> pts;
    // Seventeen points make sixteen segments. The curve leaves from (-3.6, 1.9), is at (-0.45,
    // 3.9) halfway and ends at (2.7, 1.5); the sine gives the arch and the last term the lower
    // end.
    for (int i = 0; i <= 16; ++i) {
        float t = static_cast<float>(i) / 16;
        pts.push_back({-3.6f + 6.3f * t, 1.9f + 2.2f * std::sin(t * kPi) - 0.4f * t, 0});
    }
    line->SetPositions(pts);
    // Thin and transparent at the archer, wider and nearly opaque at the target, which shows the
    // direction of flight.
    line->SetWidth(0.03f, 0.06f);
    line->SetColors({1, 1, 1, 0}, {1, 1, 1, 0.7f});
    line->SetSortingLayerName("Effects");
    // Placed and tilted by hand near the end of the curve, so it has to be adjusted when the curve
    // changes.
    GameObject* arrow = SpriteObject(s, field, "Arrow", "weapons/arrow", {2.55f, 1.55f, 0}, 0, "Effects");
    arrow->transform().SetLocalRotation(Quaternion::Euler(0, 0, -35));

    // Floating numbers: damage (a critical hit in magenta), healing and earnings.
    struct Floating {
        const char* text;
        Vector3 pos;
        Color color;
        float phase;
    };
    // These have no DepthLift, so y is the height as given and z does not raise them. The critical
    // hit keeps a white base colour and gets its magenta from the tag. Phases are fractions of a
    // cycle: 0.45 of 1.6 seconds starts 0.72 seconds in.
    const Floating floats[] = {{"<color=#FF00FF>-1.2K HP", {1.6f, 2.3f, -9}, {1, 1, 1, 1}, 0.0f},
                               {"-86 HP", {3.0f, 2.6f, -9}, {1, 0.95f, 0.9f, 1}, 0.45f},
                               {"+250 HP", {-0.9f, 2.2f, -9}, {0.45f, 1, 0.45f, 1}, 0.7f},
                               {"<sprite=0> 35", {4.4f, 1.6f, -9}, {1, 0.9f, 0.35f, 1}, 0.2f}};
    for (const Floating& f : floats) {
        GameObject* g = s.CreateObject("FloatingText", field);
        g->SetLayer(kBattleLayer);
        g->transform().SetLocalPosition(f.pos);
        auto* t = g->AddComponent<TextRenderer>();
        t->SetText(f.text);
        t->SetColor(f.color);
        t->SetFontSize(0.42f);
        t->SetSize({3, 0.7f});
        t->SetSortingLayerName("UI");
        t->SetSortingOrder(100);
        auto* up = g->AddComponent<FloatUp>();
        up->phase = f.phase;
    }
}

// One workshop of the column: its room, its people and its timers.
void BuildWorkshop(Scene& s, GameObject* column, float y, const std::string& heroRig, const std::string& weapon,
                   const std::string& title, int level, float phase) {
    // The title serves both as the object's name and as the visible heading. y is the floor of the
    // room, since wall and info canvas have their pivots at the bottom.
    GameObject* room = s.CreateObject(title, column);
    room->SetLayer(kWorkshopLayer);
    room->transform().SetLocalPosition({0, y, 0});
    GameObject* people = s.CreateObject("People", room);
    people->SetLayer(kWorkshopLayer);
    // Enlarges the people and their tools but not the wall or the timers, which are siblings. z
    // stays at 1 so that the depth DepthLift reads is not stretched.
    people->transform().SetLocalScale({1.3f, 1.3f, 1});

    // The wall and floor as a world-space canvas behind the figures.
    GameObject* wall = s.CreateObject("Wall", room);
    wall->SetLayer(kWorkshopLayer);
    auto* wc = wall->AddComponent<Canvas>();
    wc->SetRenderMode(CanvasMode::WorldSpace);
    wc->SetSortingLayerName("Background");
    auto* wrt = wall->AddComponent<RectTransform>();
    wrt->SetSizeDelta({kWorldWidth, 5.4f});
    wrt->SetPivot({0.5f, 0});
    GameObject* back = s.CreateObject("Back", wall);
    back->AddComponent<RectTransform>()->Stretch();
    back->AddComponent<Image>()->SetColor({0.42f, 0.3f, 0.22f, 1});
    GameObject* beam = s.CreateObject("Beam", wall);
    // The insets take 5.1 of the 5.4 units and leave a beam 0.3 high; the floor below is left 0.9
    // high in the same way.
    beam->AddComponent<RectTransform>()->Stretch(0, 5.1f, 0, 0);
    beam->AddComponent<Image>()->SetColor({0.3f, 0.2f, 0.14f, 1});
    GameObject* floor = s.CreateObject("Floor", wall);
    floor->AddComponent<RectTransform>()->Stretch(0, 0, 0, 4.5f);
    auto* floorImg = floor->AddComponent<Image>();
    floorImg->SetSprite("battlefield/ground");

    Figure(s, people, "worker", -4.0f, 0, false, -1, kWorkshopLayer);
    GameObject* smith = Figure(s, people, "worker", -0.92f, 0.5f, true, -1, kWorkshopLayer);
    // Root, then body, then sprite: this relies on the order in which Figure creates its children.
    smith->transform().GetChild(0)->GetChild(0)->gameObject()->GetComponent<SpriteRenderer>()->SetColor(
        {0.85f, 0.8f, 1, 1});
    Figure(s, people, heroRig, 1.85f, 0.3f, true, -1, kWorkshopLayer);
    GameObject* worker = Figure(s, people, "worker", -3.0f, -0.5f, false, -1, kWorkshopLayer);
    auto* walk = worker->AddComponent<Patrol>();
    // A leg of 2.4 units at 0.8 a second takes 3 seconds. The second workshop passes a phase of
    // 0.5, half a leg ahead, so the two rooms do not move in step.
    walk->from = -4.3f;
    walk->to = -1.9f;
    walk->speed = 0.8f;
    walk->phase = phase;
    walk->body = Ref<GameObject>(worker->transform().GetChild(0)->gameObject());
    // Hangs on the body, so it travels with the worker but does not bob. It is added after the
    // sprite, which must remain child 0, and its order of 30 puts it in front of that sprite.
    SpriteObject(s, worker->transform().GetChild(0)->gameObject(), "Ore", "weapons/material_ore", {0.55f, 0.9f, 0}, 30,
                 "Default", kWorkshopLayer);
    // Without DepthLift the order stays -20: in front of the smith, whose sprite sorts at 10 - 100
    // = -90, and behind the walking worker at 10 + 100 = 110.
    GameObject* anvil = SpriteObject(s, people, "Anvil", "battlefield/rock", {-0.15f, 0.05f, 0}, -20, "Default", kWorkshopLayer);
    anvil->GetComponent<SpriteRenderer>()->SetColor({0.55f, 0.55f, 0.6f, 1});
    for (int i = 0; i < 3; ++i)
        SpriteObject(s, people, "Slot", weapon, {3.3f + 0.62f * static_cast<float>(i), 1.2f, 0}, 5, "Default",
                     kWorkshopLayer)
            ->transform()
            .SetLocalRotation(Quaternion::Euler(0, 0, 12));
    auto* sparks = Effect(s, people, "ForgeSparks", {-0.15f, 0.45f, 0}, kWorkshopLayer);
    sparks->sprite = "fx/spark";
    sparks->SetMaterial(std::string(Materials::kAdditive));
    sparks->rateOverTime = 10;
    sparks->startLifetime = {0.3f, 0.6f};
    sparks->startSpeed = {1.5f, 2.5f};
    sparks->coneAngle = 50;
    sparks->gravityModifier = 0.6f;
    sparks->startSize = {0.08f, 0.16f};
    sparks->startColor = {1, 0.8f, 0.3f, 1};

    // Timer rings and labels: a world-space canvas in front of the figures.
    GameObject* info = s.CreateObject("Info", room);
    info->SetLayer(kWorkshopLayer);
    auto* ic = info->AddComponent<Canvas>();
    ic->SetRenderMode(CanvasMode::WorldSpace);
    ic->SetSortingLayerName("Foreground");
    auto* irt = info->AddComponent<RectTransform>();
    // Same size and pivot as the wall, so both canvases share one coordinate system.
    irt->SetSizeDelta({kWorldWidth, 5.4f});
    irt->SetPivot({0.5f, 0});
    struct Ring {
        float x;
        float period;
    };
    // These x values lie outside the enlarged group, so they are the people's positions times 1.3:
    // -4.0 becomes -5.2, -0.92 about -1.2 and 1.85 about 2.4. Move a person and the timer above
    // has to move too.
    const Ring rings[] = {{-5.2f, 2.2f}, {-1.2f, 3.1f}, {2.4f, 2.6f}};
    for (const Ring& r : rings) {
        GameObject* holder = s.CreateObject("Timer", info);
        holder->AddComponent<RectTransform>()->Place({0.5f, 0}, {r.x, 3.0f}, {0.8f, 0.8f});
        auto* bg = holder->AddComponent<Image>();
        bg->SetSprite("fx/ring");
        bg->SetColor({0, 0, 0, 0.3f});
        // The same ring image again on top of the dark one, which stays visible as the track where
        // the coloured fill has not arrived.
        GameObject* ring = s.CreateObject("Ring", holder);
        ring->AddComponent<RectTransform>()->Stretch();
        auto* img = ring->AddComponent<Image>();
        img->SetSprite("fx/ring");
        img->SetType(ImageType::Filled);
        img->SetFillMethod(FillMethod::Radial360);
        img->SetFillOrigin(2);
        img->SetColor({1, 0.85f, 0.3f, 1});
        auto* cycle = ring->AddComponent<FillCycle>();
        cycle->period = r.period;
        cycle->phase = phase + r.x * 0.1f;
    }
    GameObject* label = s.CreateObject("Title", info);
    label->AddComponent<RectTransform>()->Place({0.5f, 1}, {0, -0.45f}, {8, 0.7f});
    auto* t = label->AddComponent<Text>();
    // The size and colour tags enclose just the level, so the title keeps the label's own size and
    // colour.
    t->SetText(title + "  <size=70%><color=#FFD76A>LV " + std::to_string(level) + "</color></size>");
    t->SetFontSize(0.5f);
    t->SetColor({1, 0.96f, 0.88f, 1});
}

void BuildWorkshops(Scene& s) {
    GameObject* cam = s.CreateObject("Workshop Camera");
    auto* c = cam->AddComponent<Camera>();
    c->SetCullingMask(1u << kWorkshopLayer);
    c->SetDepth(1);
    c->SetBackgroundColor({0.23f, 0.16f, 0.12f, 1});
    cam->AddComponent<WorkshopBandCamera>();
    // x must equal the column's. At 1080x1920 the view is 11.2 units high, from y = -6.0 to 5.2,
    // which takes in nearly all of both rooms.
    cam->transform().SetPosition({-20, -0.4f, -8});

    GameObject* column = s.CreateObject("Workshops");
    column->SetLayer(kWorkshopLayer);
    column->transform().SetPosition({-20, 0, 0});
    BuildWorkshop(s, column, 0.0f, "knight", "weapons/sword", "Knight Forge", 12, 0);
    // Rooms are 5.4 high and placed 5.6 apart, leaving a strip of 0.2 between them in the camera's
    // background colour.
    BuildWorkshop(s, column, -5.6f, "archer", "weapons/bow", "Archer Range", 7, 0.5f);
}

// Fills its parent with text that ignores taps, so a tap on a button's caption goes to the button.
// The text is returned for callers that want other insets.
Text* Label(Scene& s, GameObject* parent, const std::string& name, const std::string& text, float size, Color color,
            TextAlign align) {
    GameObject* g = s.CreateObject(name, parent);
    g->AddComponent<RectTransform>()->Stretch();
    auto* t = g->AddComponent<Text>();
    t->SetText(text);
    t->SetFontSize(size);
    t->SetColor(color);
    t->SetAlignment(align);
    t->SetRaycastTarget(false);
    return t;
}

void BuildOverlay(Scene& s) {
    GameObject* events = s.CreateObject("EventSystem");
    events->AddComponent<EventSystem>();

    GameObject* root = s.CreateObject("Overlay");
    // Neither band camera has this layer in its mask.
    root->SetLayer(5);
    auto* canvas = root->AddComponent<Canvas>();
    // The sizes and offsets below are pixels of a 1080 x 1920 screen.
    canvas->SetReferenceResolution({1080, 1920});
    canvas->SetSortingOrder(10);

    // Top bar: coins, level progress, diamonds.
    GameObject* bar = s.CreateObject("TopBar", root);
    auto* brt = bar->AddComponent<RectTransform>();
    brt->SetAnchors({0, 1}, {1, 1});
    brt->SetPivot({0.5f, 1});
    // Anchored along the whole top edge, so the bar keeps the screen's width and is 150 high.
    brt->SetOffsets({0, -150}, {0, 0});
    auto* bimg = bar->AddComponent<Image>();
    bimg->SetSprite("ui/topbar");
    bimg->SetType(ImageType::Sliced);
    bimg->SetBorder(24, 16, 24, 16);
    GameObject* coins = s.CreateObject("Coins", bar);
    coins->AddComponent<RectTransform>()->Place({0, 0.5f}, {40, 8}, {320, 90}, {0, 0.5f});
    coins->AddComponent<Text>()->SetText("<sprite=0> 12.5K");
    coins->GetComponent<Text>()->SetFontSize(56);
    coins->GetComponent<Text>()->SetAlignment(TextAlign::Left);
    GameObject* gems = s.CreateObject("Diamonds", bar);
    // Mirrors the coins: with anchor and pivot both on the right edge, the negative x is a margin
    // of 40.
    gems->AddComponent<RectTransform>()->Place({1, 0.5f}, {-40, 8}, {260, 90}, {1, 0.5f});
    gems->AddComponent<Text>()->SetText("<sprite=1> 250");
    gems->GetComponent<Text>()->SetFontSize(56);
    gems->GetComponent<Text>()->SetAlignment(TextAlign::Right);
    GameObject* level = s.CreateObject("LevelBar", bar);
    level->AddComponent<RectTransform>()->Place({0.5f, 0.5f}, {20, 8}, {300, 40});
    auto* lb = level->AddComponent<Image>();
    lb->SetSprite("ui/bar_back");
    lb->SetType(ImageType::Sliced);
    lb->SetBorder(10, 10, 10, 10);
    GameObject* fill = s.CreateObject("Fill", level);
    fill->AddComponent<RectTransform>()->Stretch(4, 4, 4, 4);
    auto* lf = fill->AddComponent<Image>();
    lf->SetSprite("ui/bar_fill");
    lf->SetType(ImageType::Filled);
    lf->SetFillMethod(FillMethod::Horizontal);
    fill->AddComponent<FillCycle>()->period = 6;
    Label(s, level, "Level", "LV 7", 28, {1, 1, 1, 1}, TextAlign::Center);

    // The panel: one label using every rich-text tag, and a button that plays a sound.
    GameObject* panel = s.CreateObject("Panel", root);
    panel->AddComponent<RectTransform>()->Place({0.5f, 0}, {0, 40}, {1000, 420}, {0.5f, 0});
    auto* pimg = panel->AddComponent<Image>();
    pimg->SetSprite("ui/panel");
    pimg->SetType(ImageType::Sliced);
    pimg->SetBorder(24, 24, 24, 24);
    GameObject* body = s.CreateObject("Body", panel);
    // The 150 inset keeps the text clear of the button row, which reaches 34 + 110 = 144. That
    // leaves 912 x 234 for the text.
    body->AddComponent<RectTransform>()->Stretch(44, 150, 44, 36);
    auto* text = body->AddComponent<Text>();
    text->SetText(
        "<size=60%>UNLOCK ON\n</size>LEVEL 10 OR <sprite=1> 50 OR <sprite=2>0/3\n"
        "<color=green>DMG 120</color> <color=#FFA624>DMG x2</color> <color=#FF00FF>-1.2K HP</color> "
        "<sprite=0> 4.5M\n"
        "Next wave <mspace=0.5em>01:23:45</mspace><space=1em><sprite=3>24 <color=red>left</color>");
    text->SetColor(kInk);
    text->SetFontSize(52);
    // The upper limit equals the font size set above, so the text can shrink to fit its area, down
    // to 20, but does not grow.
    text->SetAutoSize(true, 20, 52);
    text->SetAlignment(TextAlign::TopLeft);
    text->SetRaycastTarget(false);

    GameObject* button = s.CreateObject("UpgradeButton", panel);
    button->AddComponent<RectTransform>()->Place({1, 0}, {-40, 34}, {380, 110}, {1, 0});
    auto* bgi = button->AddComponent<Image>();
    bgi->SetSprite("ui/button");
    bgi->SetType(ImageType::Sliced);
    bgi->SetBorder(20, 20, 20, 20);
    auto* btn = button->AddComponent<Button>();
    GameObject* arrow = s.CreateObject("Arrow", button);
    arrow->AddComponent<RectTransform>()->Place({0, 0.5f}, {36, 4}, {64, 64}, {0, 0.5f});
    auto* ai = arrow->AddComponent<Image>();
    ai->SetSprite("icons/arrow_up");
    // Lets a tap on the icon reach the button behind it.
    ai->SetRaycastTarget(false);
    Text* caption = Label(s, button, "Label", "<space=1em>upgrade", 50, {1, 1, 1, 1}, TextAlign::Center);
    // Replaces the full stretch from Label. The left inset and the leading space in the text push
    // the centred caption away from the arrow, which ends 100 pixels in.
    caption->gameObject()->GetComponent<RectTransform>()->Stretch(40, 10, 10, 0);

    GameObject* counter = s.CreateObject("Taps", panel);
    // Ends at x = 564, short of the button, whose left edge is at 1000 - 40 - 380 = 580.
    counter->AddComponent<RectTransform>()->Place({0, 0}, {44, 34}, {520, 110}, {0, 0});
    Text* count = counter->AddComponent<Text>();
    count->SetText("Tap the button <sprite=0>");
    count->SetFontSize(40);
    count->SetColor(kInk);
    count->SetAlignment(TextAlign::Left);
    count->SetRaycastTarget(false);
    // The listener keeps a reference it can test instead of a bare pointer, as it may run when the
    // label no longer exists.
    Ref<Text> countRef(count);
    // The count has to outlive this function, and copies of the listener must share it. A captured
    // int would give each copy its own count and could not be changed inside the non-mutable
    // lambda.
    auto taps = std::make_shared<int>(0);
    btn->onClick.AddListener([countRef, taps] {
        // Counting and the sound come before the label is tested, so they happen even without it.
        // The text then reads 1 time, 2 times and so on.
        ++*taps;
        Audio::PlayOneShot("tap");
        if (Text* t = countRef.Get())
            t->SetText("Tapped <color=#3A8427>" + std::to_string(*taps) + "</color> time" + (*taps == 1 ? "" : "s"));
    });
}

}  // namespace

// None of the three builders uses objects made by another; they share just the constants and
// helpers above. There is no failing path, so the start-up is not stopped here.
bool BuildTestScene(Scene& scene) {
    BuildBattlefield(scene);
    BuildWorkshops(scene);
    BuildOverlay(scene);
    return true;
}

}  // namespace km
