#include "presentation/DotSelector.h"

#include <vector>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace km {

KM_REGISTER_COMPONENT(DotSelector);

void DotSelector::Display(int count) {
    Scene& scene = gameObject()->scene();
    // A copy: destroying detaches children at the end of the frame, but the list is walked now.
    std::vector<GameObject*> old = gameObject()->children();
    for (GameObject* child : old) {
        // Out of the row at once, so the layout of this frame counts only the new dots.
        child->SetActive(false);
        scene.Destroy(child);
    }
    prev_ = {};
    for (int i = 0; i < count; ++i) {
        GameObject* dot = scene.CreateObject("dot", gameObject());
        dot->SetLayer(gameObject()->layer());
        auto* rt = dot->AddComponent<RectTransform>();
        rt->SetSizeDelta({dotSize, dotSize});
        dot->transform().SetLocalScale({1, 1, 1});
        auto* image = dot->AddComponent<Image>();
        image->SetSprite(normalDot);
        image->SetPreserveAspect(true);
        image->SetRaycastTarget(false);
    }
}

void DotSelector::Select(int pos) {
    if (auto* p = prev_.Get()) p->SetSprite(normalDot);
    prev_ = {};
    std::vector<GameObject*> dots;
    for (GameObject* child : gameObject()->children())
        if (!child->IsDestroying()) dots.push_back(child);
    if (pos < 0 || pos >= static_cast<int>(dots.size())) return;
    if (auto* image = dots[static_cast<size_t>(pos)]->GetComponent<Image>()) {
        image->SetSprite(selectedDot);
        prev_ = Ref<Image>(image);
    }
}

void DotSelector::Visit(FieldVisitor& v) {
    v.Field("selectedDot", selectedDot);
    v.Field("normalDot", normalDot);
    v.Field("dotSize", dotSize);
}

}  // namespace km
