#pragma once
// An on/off switch (a check box, a sound option) and the group that makes several of them
// exclusive (radio buttons). A tap flips the toggle; its `graphic` (the check mark) is shown
// while it is on. In a group, turning one on turns the others off, and unless the group
// allows switching off, tapping the one that is on leaves it on.

#include <vector>

#include "engine/ui/Selectable.h"

namespace km {

class Toggle;

class ToggleGroup : public Component {
public:
    KM_COMPONENT(ToggleGroup)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    bool allowSwitchOff = false;

    bool AnyTogglesOn() const { return ActiveToggle() != nullptr; }
    // The first registered toggle that is on, or null.
    Toggle* ActiveToggle() const;
    void SetAllTogglesOff(bool notify = true);
    // The enabled toggles of the group, in the order they joined.
    std::vector<Toggle*> toggles() const;

    // Toggles join while enabled.
    void Register(Toggle* t);
    void Unregister(Toggle* t);
    // A member turned on: the others go off.
    void NotifyToggleOn(Toggle* t, bool notify = true);

    // A group that may not be all off starts with one toggle on (the first, if none is).
    void Start() override;
    void Visit(FieldVisitor& v) override;

private:
    std::vector<Ref<Toggle>> toggles_;
};

class Toggle : public Selectable {
public:
    KM_COMPONENT(Toggle)

    bool isOn() const { return isOn_; }
    // Sets the value; listeners hear it only when it changed and `notify` is set.
    void SetIsOn(bool on, bool notify = true);
    ToggleGroup* group() const { return group_.Get(); }
    void SetGroup(ToggleGroup* g);
    Graphic* graphic() const { return graphic_.Get(); }
    void SetGraphic(Graphic* g);

    UiEventOf<bool> onValueChanged;

    void OnPointerClick(const PointerEvent& e) override;
    void Awake() override { ShowState(); }
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Visit(FieldVisitor& v) override;

private:
    friend class ToggleGroup;
    // Sets the value without asking the group (the group's own changes).
    void Apply(bool on, bool notify);
    void ShowState();

    bool isOn_ = false;
    Ref<Graphic> graphic_;
    Ref<ToggleGroup> group_;
    Ref<ToggleGroup> joined_;  // the group it is registered with
};

}  // namespace km
