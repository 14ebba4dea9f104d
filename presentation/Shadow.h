#pragma once
// Flat sprite shadows. A `Shadow` on a figure copies its sprite hierarchy once, offset a
// little to the side and drawn behind it in the shared shadow material, so the shadow moves,
// animates and turns with the figure it belongs to. `ShadowsController` (one in the scene)
// sets the shadow colour and whether shadows are made at all.

#include <string>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class ShadowsController : public Component {
public:
    KM_COMPONENT(ShadowsController)
    static inline bool shadowsEnabled = true;
    std::string shadowsMaterial = "Shadow";
    Color shadowsColor{0, 0, 0, 0.35f};

    // The material every shadow is drawn with (the last controller's choice).
    static const std::string& Material() { return material_; }

    void Visit(FieldVisitor& v) override;
    void Awake() override;

private:
    static inline std::string material_ = "Shadow";
};

class Shadow : public Component {
public:
    KM_COMPONENT(Shadow)
    static constexpr std::string_view kContainerName = "Shadows";

    Ref<GameObject> flatShadow;  // a pre-made shadow, hidden while this one exists
    int orderInLayer = -1;

    Vector2 ShadowOffset() const { return shadowOffset_; }
    void SetShadowOffset(Vector2 offset);

    // Copies each child's active state to its shadow (armour put on or taken off).
    void UpdateShadows();
    // The figure turned round: the shadow falls to the other side.
    void MirrorShadow() { SetShadowOffset({-shadowOffset_.x, shadowOffset_.y}); }
    // The figure leaves: the pre-made shadow comes back and the copy goes at once.
    void DestroyShadow();

    // The created shadow object, or null (shadows off, destroyed).
    GameObject* shadowsContainer() const { return container_.Get(); }

    void Visit(FieldVisitor& v) override;
    void Start() override;

private:
    void Build();
    GameObject* Copy(GameObject& source, GameObject& parent);
    void CopyActive(GameObject& source, GameObject& shadow);

    Vector2 shadowOffset_{0.3f, 0.025f};
    Ref<GameObject> container_;
    bool built_ = false;
};

}  // namespace km
