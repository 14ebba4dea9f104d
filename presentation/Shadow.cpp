/*
 * Makes shadows by cloning an object's sprites into a second hierarchy that is shifted by an
 * offset and drawn with the shadow material. Start builds it once: a childless object gets a
 * single copy inside itself, any other gets a container child with copies of its descendants.
 * UpdateShadows then carries active flags from originals to copies, and DestroyShadow removes the
 * clones. ShadowsController holds the enabled flag and prepares the material in its Awake.
 */
#include "presentation/Shadow.h"

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/animation/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/SpriteRenderer.h"

namespace km {

KM_REGISTER_COMPONENT(ShadowsController);
KM_REGISTER_COMPONENT(Shadow);

void ShadowsController::Visit(FieldVisitor& v) {
    v.Field("shadowsEnabled", shadowsEnabled);
    v.Field("shadowsMaterial", shadowsMaterial);
    v.Field("shadowsColor", shadowsColor);
}

void ShadowsController::Awake() {
    if (shadowsMaterial.empty()) shadowsMaterial = std::string(Materials::kShadow);
    // The colour is set on the material itself, not on each shadow sprite.
    Materials::Get(shadowsMaterial).SetColor(shadowsColor);
    material_ = shadowsMaterial;
}

void Shadow::Visit(FieldVisitor& v) {
    v.Field("flatShadow", flatShadow);
    v.Field("ShadowOffset", shadowOffset_);
    v.Field("orderInLayer", orderInLayer);
}

void Shadow::SetShadowOffset(Vector2 offset) {
    shadowOffset_ = offset;
    // Before Build there is no container, so only the stored offset changes and Build applies it
    // later.
    if (GameObject* c = container_.Get()) c->transform().SetLocalPosition({offset.x, offset.y, 0});
}

// Built at Start rather than Awake: a template's children and their sprites are all in place
// by then.
void Shadow::Start() {
    if (built_) return;
    // Set even when shadows are disabled, so a later Start does nothing in either case.
    built_ = true;
    if (ShadowsController::shadowsEnabled) Build();
}

void Shadow::Build() {
    // The flat shadow gives way to the built one until DestroyShadow turns it back on.
    if (GameObject* flat = flatShadow.Get()) flat->SetActive(false);
    GameObject& self = *gameObject();
    Scene& scene = self.scene();
    if (self.children().empty()) {
        // A lone sprite: its copy sits inside it, so it needs no container of its own.
        GameObject* copy = Copy(self, self);
        // Replaces the local position that Copy took from the source, which was relative to
        // another parent.
        copy->transform().SetLocalPosition({shadowOffset_.x, shadowOffset_.y, 0});
        container_ = copy;
        return;
    }
    GameObject* container = scene.CreateObject(std::string(kContainerName), &self);
    container->transform().SetLocalPosition({shadowOffset_.x, shadowOffset_.y, 0});
    container->transform().SetLocalRotation({});
    container->transform().SetLocalScale({1, 1, 1});
    container_ = container;
    // Walk a copy: the container is one of the children now.
    std::vector<GameObject*> children = self.children();
    // Containers made by other Shadow components are skipped by name, so shadows do not get
    // shadows of their own.
    for (GameObject* child : children)
        if (child != container && child->name() != kContainerName) Copy(*child, *container);
    // The copies keep the names and nesting of the originals, so the same controller can drive
    // them.
    if (auto* animator = self.GetComponent<Animator>())
        container->AddComponent<Animator>()->SetController(animator->controllerId());
}

GameObject* Shadow::Copy(GameObject& source, GameObject& parent) {
    GameObject* copy = parent.scene().CreateObject(source.name(), &parent);
    Transform& t = copy->transform();
    t.SetLocalPosition(source.transform().localPosition());
    t.SetLocalRotation(source.transform().localRotation());
    t.SetLocalScale(source.transform().localScale());
    if (auto* sprite = source.GetComponent<SpriteRenderer>()) {
        auto* s = copy->AddComponent<SpriteRenderer>();
        s->SetSprite(sprite->sprite());
        s->SetFlipX(sprite->flipX());
        s->SetFlipY(sprite->flipY());
        s->SetPivot(sprite->pivot());
        if (sprite->hasCustomSize()) s->SetSize(sprite->size());
        s->SetSortingLayerName(sprite->sortingLayerName());
        // Copies ignore the source's own order: an orderInLayer of 5 puts them all at -95.
        s->SetSortingOrder(orderInLayer - 100);
        s->SetMaterial(ShadowsController::Material());
    }
    // When the source is this component's own object, the new copy is already among its children,
    // and recursing would clone the clone.
    if (&source != gameObject()) {
        std::vector<GameObject*> children = source.children();
        for (GameObject* child : children)
            if (child->name() != kContainerName) Copy(*child, *copy);
    }
    copy->SetActive(source.activeSelf());
    return copy;
}

// Walks both hierarchies in step, pairing children by name; a child without a counterpart is
// passed over with its subtree.
void Shadow::CopyActive(GameObject& source, GameObject& shadow) {
    for (GameObject* child : source.children()) {
        if (child == container_.Get() || child->name() == kContainerName) continue;
        for (GameObject* s : shadow.children())
            if (s->name() == child->name()) {
                s->SetActive(child->activeSelf());
                CopyActive(*child, *s);
                break;
            }
    }
}

void Shadow::UpdateShadows() {
    GameObject* container = container_.Get();
    // A lone sprite's copy carries the source's name, not the container's, so it normally stops
    // here.
    if (!container || container->parent() != gameObject() || container->name() != kContainerName)
        return;
    CopyActive(*gameObject(), *container);
}

void Shadow::DestroyShadow() {
    if (GameObject* flat = flatShadow.Get()) flat->SetActive(true);
    // built_ stays true, so a later Start does not bring the shadow back.
    if (GameObject* c = container_.Get()) gameObject()->scene().DestroyImmediate(c);
    container_.Reset();
}

}  // namespace km
