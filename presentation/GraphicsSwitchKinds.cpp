/*
 * Carries out the visual changes that a GraphicsSwitch makes on entering a state, and builds their
 * opposites. Visit fills each record, then GraphicsSwitch::GenerateInversions asks the marked ones
 * for an Inverted copy per other reachable state and appends the results to the same list.
 * SetState therefore runs originals and opposites through the same Apply, which resolves its
 * target at that moment and does nothing if it is null.
 */
#include "presentation/GraphicsSwitchKinds.h"

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "presentation/AnimateUI.h"
#include "presentation/UIPulse.h"

namespace km {

using SingleSwitch = GraphicsSwitch::SingleSwitch;

KM_REGISTER_RECORD(SingleSwitch, ImageSwitch);
KM_REGISTER_RECORD(SingleSwitch, SpriteSwitch);
KM_REGISTER_RECORD(SingleSwitch, ColorSwitch);
KM_REGISTER_RECORD(SingleSwitch, ActiveSwitch);
KM_REGISTER_RECORD(SingleSwitch, AnimateUISwitch);
KM_REGISTER_RECORD(SingleSwitch, ComponentSwitch);
KM_REGISTER_RECORD(SingleSwitch, PulseSwitch);
KM_REGISTER_RECORD(SingleSwitch, TextSwitch);

namespace {
// The same kind for another state, with the fields of `from` and one changed by `change`.
template <class Kind, class Change>
std::unique_ptr<SingleSwitch> Opposite(const Kind& from, int state, Change change) {
    // Copying the whole record keeps the target reference, so the opposite acts on the same object
    // as its source.
    auto s = std::make_unique<Kind>(from);
    // An opposite is an end product; unmarked, it yields no opposites of its own.
    s->generateInversion = false;
    s->forState = state;
    change(*s);
    return s;
}

template <class T>
std::string ObjectName(const Ref<T>& ref) {
    T* p = ref.Get();
    // A null reference and a component without an object both end as "(none)", so a description
    // can be made at any time.
    GameObject* g = p ? p->gameObject() : nullptr;
    return g ? g->name() : std::string("(none)");
}

std::string DescribeSprite(int state, const std::string& object, const std::string& sprite) {
    return "State " + std::to_string(state) + ": Image " + object + " to " + sprite;
}
}  // namespace

// ---- ImageSwitch ----

void ImageSwitch::Apply() {
    if (Image* i = image.Get()) i->SetSprite(sprite);
}
std::unique_ptr<SingleSwitch> ImageSwitch::Inverted(int state) const {
    // Swapped on the copy only: "ui/button" for state 1 with inverse "ui/button_grey" gives a
    // state 0 switch that shows "ui/button_grey".
    return Opposite(*this, state, [](ImageSwitch& s) { std::swap(s.sprite, s.invertedSprite); });
}
std::string ImageSwitch::Describe() const {
    return DescribeSprite(forState, ObjectName(image), sprite);
}
void ImageSwitch::Visit(FieldVisitor& v) {
    // Without the base call the record would keep forState 0 and generateInversion false, whatever
    // content says.
    SingleSwitch::Visit(v);
    v.Field("image", image);
    v.Field("sprite", sprite);
    v.Field("invertedSprite", invertedSprite);
}

// ---- SpriteSwitch ----

void SpriteSwitch::Apply() {
    if (SpriteRenderer* r = image.Get()) r->SetSprite(sprite);
}
std::unique_ptr<SingleSwitch> SpriteSwitch::Inverted(int state) const {
    return Opposite(*this, state, [](SpriteSwitch& s) { std::swap(s.sprite, s.invertedSprite); });
}
std::string SpriteSwitch::Describe() const {
    return DescribeSprite(forState, ObjectName(image), sprite);
}
void SpriteSwitch::Visit(FieldVisitor& v) {
    SingleSwitch::Visit(v);
    v.Field("image", image);
    v.Field("sprite", sprite);
    v.Field("invertedSprite", invertedSprite);
}

// ---- ColorSwitch ----

void ColorSwitch::Apply() {
    // Inverted is not overridden, so even a marked switch yields nothing, and the colour stays
    // after the state is left until something else sets it.
    if (Graphic* g = target.Get()) g->SetColor(color);
}
void ColorSwitch::Visit(FieldVisitor& v) {
    SingleSwitch::Visit(v);
    v.Field("target", target);
    v.Field("color", color);
}

// ---- ActiveSwitch ----

void ActiveSwitch::Apply() {
    if (GameObject* g = target.Get()) g->SetActive(isActive);
}
std::unique_ptr<SingleSwitch> ActiveSwitch::Inverted(int state) const {
    // Each other state gets the same flipped flag: marked for state 2 with isActive true, it
    // deactivates the target in both 0 and 1.
    return Opposite(*this, state, [](ActiveSwitch& s) { s.isActive = !s.isActive; });
}
void ActiveSwitch::Visit(FieldVisitor& v) {
    SingleSwitch::Visit(v);
    v.Field("target", target);
    v.Field("isActive", isActive);
}

// ---- AnimateUISwitch ----

void AnimateUISwitch::Apply() {
    // Opening a panel may set the owning switch's state again; SetState then stops applying the
    // rest of the older state.
    if (AnimateUI* panel = target.Get()) panel->SetOpen(isOpen);
}
std::unique_ptr<SingleSwitch> AnimateUISwitch::Inverted(int state) const {
    return Opposite(*this, state, [](AnimateUISwitch& s) { s.isOpen = !s.isOpen; });
}
void AnimateUISwitch::Visit(FieldVisitor& v) {
    SingleSwitch::Visit(v);
    v.Field("target", target);
    v.Field("isOpen", isOpen);
}

// ---- ComponentSwitch ----

void ComponentSwitch::Apply() {
    if (Component* c = target.Get()) c->SetEnabled(isEnabled);
}
std::unique_ptr<SingleSwitch> ComponentSwitch::Inverted(int state) const {
    // Two marked switches enabling one target in states 1 and 2 cancel out: in state 1 the
    // generated opposite of the second runs last and disables it.
    return Opposite(*this, state, [](ComponentSwitch& s) { s.isEnabled = !s.isEnabled; });
}
void ComponentSwitch::Visit(FieldVisitor& v) {
    SingleSwitch::Visit(v);
    v.Field("target", target);
    v.Field("isEnabled", isEnabled);
}

// ---- PulseSwitch ----

void PulseSwitch::Apply() {
    // Only a flag is written here; the pulse itself acts on it.
    if (UIPulse* p = target.Get()) p->shallPulse = pulseActive;
}
std::unique_ptr<SingleSwitch> PulseSwitch::Inverted(int state) const {
    return Opposite(*this, state, [](PulseSwitch& s) { s.pulseActive = !s.pulseActive; });
}
void PulseSwitch::Visit(FieldVisitor& v) {
    SingleSwitch::Visit(v);
    v.Field("target", target);
    v.Field("pulseActive", pulseActive);
}

// ---- TextSwitch ----

void TextSwitch::Apply() {
    // As with colours there is no opposite, so restoring an earlier text takes a separate switch
    // for that state.
    if (Text* t = target.Get()) t->SetText(text);
}
void TextSwitch::Visit(FieldVisitor& v) {
    SingleSwitch::Visit(v);
    v.Field("target", target);
    v.Field("text", text);
}

}  // namespace km
