#pragma once
// Tells the player that progress cannot be saved, for as long as the store's writes fail (a
// read-only or full disk, a folder that cannot be made): a line of text on an overlay canvas,
// shown and hidden with the store's state. The reason itself is in the log, once.
//
// The component sits on an object that stays active; `line` is the child it shows and hides,
// and `label` (optional) gets `message`.

#include <string>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class Text;

class SaveStatusBanner : public Component {
public:
    KM_COMPONENT(SaveStatusBanner)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    Ref<GameObject> line;
    Ref<Text> label;
    std::string message = "Progress cannot be saved";

    bool shown() const;

    void Visit(FieldVisitor& v) override;
    void Start() override;
    void Update() override;
};

}  // namespace km
