#pragma once
// The single switches of a GraphicsSwitch: each applies one visual change when its state is
// entered. Those with an opposite (sprites, activity, panels, components, pulses) yield it
// for the other states when marked generateInversion; colours and texts have none. A target
// that is gone by the time the state is entered is skipped.
//
// In content each is a record of the switch's "switches" list, named by its "type"; targets
// are paths inside the template, a component chosen with ":Type" ("Buy:Button").

#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "presentation/GraphicsSwitch.h"

namespace km {

class AnimateUI;
class GameObject;
class Graphic;
class Image;
class SpriteRenderer;
class Text;
class UIPulse;

// Sets a UI image's sprite; the inversion shows invertedSprite.
class ImageSwitch final : public GraphicsSwitch::SingleSwitch {
public:
    Ref<Image> image;
    std::string sprite;
    std::string invertedSprite;

    void Apply() override;
    std::unique_ptr<SingleSwitch> Inverted(int state) const override;
    std::string_view TypeName() const override { return "ImageSwitch"; }
    // "State 1: Image Plate to ui/button"
    std::string Describe() const override;
    void Visit(FieldVisitor& v) override;
};

// Sets a world sprite renderer's sprite; the inversion shows invertedSprite.
class SpriteSwitch final : public GraphicsSwitch::SingleSwitch {
public:
    Ref<SpriteRenderer> image;
    std::string sprite;
    std::string invertedSprite;

    void Apply() override;
    std::unique_ptr<SingleSwitch> Inverted(int state) const override;
    std::string_view TypeName() const override { return "SpriteSwitch"; }
    std::string Describe() const override;
    void Visit(FieldVisitor& v) override;
};

// Sets a graphic's colour (no inversion: the opposite of a colour is not known).
class ColorSwitch final : public GraphicsSwitch::SingleSwitch {
public:
    Ref<Graphic> target;
    Color color{1, 1, 1, 1};

    void Apply() override;
    std::string_view TypeName() const override { return "ColorSwitch"; }
    void Visit(FieldVisitor& v) override;
};

// Activates or deactivates an object.
class ActiveSwitch final : public GraphicsSwitch::SingleSwitch {
public:
    Ref<GameObject> target;
    bool isActive = true;

    void Apply() override;
    std::unique_ptr<SingleSwitch> Inverted(int state) const override;
    std::string_view TypeName() const override { return "ActiveSwitch"; }
    void Visit(FieldVisitor& v) override;
};

// Opens or closes a panel with its own animation (recorded in the UI stack only while a
// stack frame is being built).
class AnimateUISwitch final : public GraphicsSwitch::SingleSwitch {
public:
    Ref<AnimateUI> target;
    bool isOpen = true;

    void Apply() override;
    std::unique_ptr<SingleSwitch> Inverted(int state) const override;
    std::string_view TypeName() const override { return "AnimateUISwitch"; }
    void Visit(FieldVisitor& v) override;
};

// Enables or disables any component (a button, a collider, a pulse...).
class ComponentSwitch final : public GraphicsSwitch::SingleSwitch {
public:
    Ref<Component> target;
    bool isEnabled = true;

    void Apply() override;
    std::unique_ptr<SingleSwitch> Inverted(int state) const override;
    std::string_view TypeName() const override { return "ComponentSwitch"; }
    void Visit(FieldVisitor& v) override;
};

// Starts or lets finish a pulse.
class PulseSwitch final : public GraphicsSwitch::SingleSwitch {
public:
    Ref<UIPulse> target;
    bool pulseActive = true;

    void Apply() override;
    std::unique_ptr<SingleSwitch> Inverted(int state) const override;
    std::string_view TypeName() const override { return "PulseSwitch"; }
    void Visit(FieldVisitor& v) override;
};

// Sets a label's text (no inversion).
class TextSwitch final : public GraphicsSwitch::SingleSwitch {
public:
    Ref<Text> target;
    std::string text;

    void Apply() override;
    std::string_view TypeName() const override { return "TextSwitch"; }
    void Visit(FieldVisitor& v) override;
};

}  // namespace km
