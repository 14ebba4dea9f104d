#pragma once
// A row of page dots: Display makes one dot per page, Select shows which page is current.
// The dots are placed by a layout group on the same object.

#include <string>

#include "engine/Component.h"
#include "engine/Content.h"

namespace km {

class Image;

class DotSelector : public Component {
public:
    KM_COMPONENT(DotSelector)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    std::string selectedDot;
    std::string normalDot;
    // Size of one dot in canvas units.
    float dotSize = 24;

    void Display(int count);
    // An index outside the dots only clears the previous selection.
    void Select(int pos);

    void Visit(FieldVisitor& v) override;

private:
    Ref<Image> prev_;
};

}  // namespace km
