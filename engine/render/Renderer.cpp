/*
 * Keeps one registry of enabled renderers for all scenes, which Collect filters by scene and state
 * for each frame. OnEnable and OnDisable maintain it, and each renderer remembers its slot so that
 * removal needs no search. A subclass overriding either method must call the base version, or the
 * registry goes wrong.
 */
#include "engine/render/Renderer.h"

#include <cmath>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/render/Material.h"

namespace km {
namespace {
std::vector<Renderer*>& Registry() {
    static std::vector<Renderer*> list;
    return list;
}
}  // namespace

uint8_t RenderContext::MipFor(float texelsPerPixel) {
    // Written as a negation so that NaN also yields level 0.
    if (!(texelsPerPixel > 1.5f)) return 0;
    // The 0.3 favours smaller levels slightly early: 3.5 texels per pixel gives 1.81 + 0.3, hence
    // level 2.
    int level = static_cast<int>(std::floor(std::log2(texelsPerPixel) + 0.3f));
    return static_cast<uint8_t>(std::clamp(level, 0, 5));
}

void Renderer::SetSortingLayerName(std::string name) {
    sortingLayer_ = std::move(name);
    sortingLayerValue_ = -1;
}

int Renderer::sortingLayerValue() const {
    if (sortingLayerValue_ < 0) sortingLayerValue_ = SortingLayers::Value(sortingLayer_);
    return sortingLayerValue_;
}

Material* Renderer::materialObject() const { return Materials::Find(material_); }

void Renderer::OnEnable() {
    auto& r = Registry();
    registryIndex_ = r.size();
    r.push_back(this);
}

void Renderer::OnDisable() {
    auto& r = Registry();
    // Makes disabling harmless for a renderer that is not registered.
    if (registryIndex_ >= r.size() || r[registryIndex_] != this) return;
    r[registryIndex_] = r.back();
    // The moved renderer must learn its new slot before the list shrinks.
    r[registryIndex_]->registryIndex_ = registryIndex_;
    r.pop_back();
    registryIndex_ = SIZE_MAX;
}

void Renderer::Collect(const Scene& scene, std::vector<Renderer*>& out) {
    for (Renderer* r : Registry())
        if (&r->gameObject()->scene() == &scene && !r->IsDestroying() && r->gameObject()->activeInHierarchy())
            out.push_back(r);
}

void Renderer::Visit(FieldVisitor& v) {
    v.Field("sortingLayer", sortingLayer_);
    v.Field("sortingOrder", sortingOrder_);
    v.Field("material", material_);
    // The name may just have changed, so the cached position is looked up again.
    if (v.IsReading()) sortingLayerValue_ = -1;
}

}  // namespace km
