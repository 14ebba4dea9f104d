/*
 * Keeps on/off switches and makes those in a group exclusive. SetIsOn applies the group's rule and
 * then tells the group, which turns the others off through Apply, so its own changes never come
 * back to it. Membership follows enabling and disabling, with joined_ holding the group actually
 * registered with.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/Fields.h"
#include "engine/GameObject.h"

namespace km {

KM_REGISTER_COMPONENT(ToggleGroup);
KM_REGISTER_COMPONENT(Toggle);

// ---- ToggleGroup ----

std::vector<Toggle*> ToggleGroup::toggles() const {
    // Returns a copy, so a listener that makes a toggle join or leave does not upset a loop over
    // the result.
    std::vector<Toggle*> out;
    for (const Ref<Toggle>& r : toggles_)
        if (Toggle* t = r.Get()) out.push_back(t);
    return out;
}

Toggle* ToggleGroup::ActiveToggle() const {
    for (Toggle* t : toggles())
        if (t->isOn()) return t;
    return nullptr;
}

void ToggleGroup::Register(Toggle* t) {
    std::erase_if(toggles_, [](const Ref<Toggle>& r) { return !r.Get(); });
    // Registering twice changes nothing; OnEnable relies on this when SetGroup runs it again for
    // the same group.
    if (std::none_of(toggles_.begin(), toggles_.end(),
                     [t](const Ref<Toggle>& r) { return r.Get() == t; }))
        toggles_.push_back(Ref<Toggle>(t));
}

void ToggleGroup::Unregister(Toggle* t) {
    std::erase_if(toggles_, [t](const Ref<Toggle>& r) { return !r.Get() || r.Get() == t; });
}

void ToggleGroup::NotifyToggleOn(Toggle* on, bool notify) {
    // Uses Apply because SetIsOn would refuse to turn off a member when allowSwitchOff is false.
    for (Toggle* t : toggles())
        if (t != on && t->isOn()) t->Apply(false, notify);
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    for (Toggle* t : toggles())
        if (t->isOn()) t->Apply(false, notify);
}

void ToggleGroup::Start() {
    if (allowSwitchOff || AnyTogglesOn()) return;
    std::vector<Toggle*> all = toggles();
    // No member is on here, so there is none to turn off and Apply is enough.
    if (!all.empty()) all.front()->Apply(true, true);
}

void ToggleGroup::Visit(FieldVisitor& v) {
    v.Field("allowSwitchOff", allowSwitchOff);
}

// ---- Toggle ----

void Toggle::Apply(bool on, bool notify) {
    if (on == isOn_) return;
    isOn_ = on;
    ShowState();
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::SetIsOn(bool on, bool notify) {
    // Asks the joined group, not the assigned one: a disabled toggle has left its group and can be
    // turned off freely.
    ToggleGroup* g = joined_.Get();
    // The one on in a group that must keep one stays on; another turning on ends it.
    if (g && !on && isOn_ && !g->allowSwitchOff) return;
    bool was = isOn_;
    Apply(on, notify);
    // Listeners hear this toggle go on before the others go off; setting one that was already on
    // tells the group nothing.
    if (g && on && !was) g->NotifyToggleOn(this, notify);
}

void Toggle::OnPointerClick(const PointerEvent&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::SetGroup(ToggleGroup* g) {
    group_ = Ref<ToggleGroup>(g);
    // OnEnable does the move between groups; a disabled toggle only stores the group and joins
    // when next enabled.
    if (isActiveAndEnabled()) OnEnable();
}

void Toggle::SetGraphic(Graphic* g) {
    graphic_ = Ref<Graphic>(g);
    ShowState();
}

void Toggle::ShowState() {
    if (Graphic* g = graphic_.Get()) g->SetEnabled(isOn_);
}

void Toggle::OnEnable() {
    ToggleGroup* want = group_.Get();
    if (ToggleGroup* old = joined_.Get(); old && old != want) old->Unregister(this);
    joined_ = Ref<ToggleGroup>(want);
    if (!want) return;
    want->Register(this);
    // Joining while on: the newcomer wins, so a group never shows two on.
    if (isOn_) want->NotifyToggleOn(this, true);
}

void Toggle::OnDisable() {
    Selectable::OnDisable();
    if (ToggleGroup* g = joined_.Get()) g->Unregister(this);
    joined_.Reset();
}

void Toggle::OnDestroy() {
    // After OnDisable has run, joined_ is empty and this does nothing.
    if (ToggleGroup* g = joined_.Get()) g->Unregister(this);
    joined_.Reset();
}

void Toggle::Visit(FieldVisitor& v) {
    Selectable::Visit(v);
    v.Field("isOn", isOn_);
    v.Field("graphic", graphic_);
    v.Field("group", group_);
    // Loading shows the state without telling listeners; exclusivity is settled when OnEnable
    // joins the group.
    if (v.IsReading()) ShowState();
}

}  // namespace km
