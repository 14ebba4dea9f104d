#pragma once
// A camera's strip of the screen, declared in content. The band spans the screen's full width
// and shows `worldWidth` world units across it, so cameras that share a screen show the same
// world width and a new screen shape only changes how tall each strip is. A band is docked at
// the top or the bottom of the screen with a height given by its shape (its aspect, width
// over height, or its share of the screen's height), or it fills what the docked bands of its
// scene leave between them. The shape may differ per class of screen, by width over height r:
// tablet when r > tabletAbove (tested first), tall when r < tallBelow, normal otherwise; a
// class left unset uses the normal shape. On the camera of the same object it sets the
// viewport rectangle and the orthographic size (its position stays its owner's), every late
// update, so a resize or a rotation applies to the next frame drawn.
//
//   { "type": "CameraBand", "worldWidth": 14.4, "dock": "Top",
//     "normal": { "aspect": 1 }, "tall": { "aspect": 0.9 }, "tablet": { "share": 0.5 } }
//   { "type": "CameraBand", "worldWidth": 14.4, "dock": "Fill" }
//
// Bands docked at the same edge lie over each other; the fill takes the room below the
// tallest top band and above the tallest bottom band, at least one pixel.

#include <cstdint>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace km {

class Camera;

enum class BandDock : uint8_t { Top, Bottom, Fill };
template <>
struct EnumNames<BandDock> {
    static constexpr std::string_view names[] = {"Top", "Bottom", "Fill"};
};

class CameraBand : public Component {
public:
    KM_COMPONENT(CameraBand)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    enum class ScreenShape : uint8_t { Normal, Tall, Tablet };

    // How tall a docked band is on one class of screen: by its aspect (width over height)
    // or by its share of the screen's height. Both 0: not set.
    struct Shape {
        float aspect = 0;
        float share = 0;
        bool IsSet() const { return aspect > 0 || share > 0; }
        void Visit(FieldVisitor& v);
    };

    float worldWidth = 14.4f;
    BandDock dock = BandDock::Top;
    Shape normal{1, 0};
    Shape tall;
    Shape tablet;
    float tallBelow = 0.5f;
    float tabletAbove = 0.7f;

    ScreenShape ShapeClass(float widthOverHeight) const;
    // The shape in force for this class, the normal one where the class has none.
    const Shape& ShapeFor(ScreenShape shape) const;
    // The docked height on a screen of this size, as a fraction of its height (0 for a fill).
    float HeightFraction(int screenWidth, int screenHeight) const;
    // The viewport this band takes on a screen of this size, beside the other enabled bands
    // of its scene.
    Rect Viewport(int screenWidth, int screenHeight) const;
    // Half the world height the band shows, for `worldWidth` across its viewport.
    float OrthographicSize(int screenWidth, int screenHeight) const;

    // Sets the camera from the current Screen size.
    void Apply();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    void Visit(FieldVisitor& v) override;
};

}  // namespace km
