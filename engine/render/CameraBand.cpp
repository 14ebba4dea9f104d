/*
 * Turns a band's declared shape into a viewport rectangle and an orthographic size, and writes
 * both to the Camera on the same object. The screen's ratio picks a shape, the shape gives a
 * docked height, and a fill subtracts the heights of the docked bands it finds in the shared list
 * of enabled bands. The sizing methods take the screen size as arguments; Apply alone reads the
 * real one.
 */
#include "engine/render/CameraBand.h"

#include <algorithm>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/render/Camera.h"

namespace km {
namespace {
// Enabled bands, so a fill can see the docked bands beside it.
std::vector<CameraBand*>& Enabled() {
    static std::vector<CameraBand*> list;
    return list;
}
}  // namespace

KM_REGISTER_COMPONENT(CameraBand);

void CameraBand::Shape::Visit(FieldVisitor& v) {
    v.Field("aspect", aspect);
    v.Field("share", share);
    if (!v.IsReading()) return;
    // Both values at 0 pass, since that is how a shape is left unset.
    if (aspect < 0 || share < 0)
        v.Error("aspect and share must be 0 or more");
    else if (aspect > 0 && share > 0)
        v.Error("give a band's aspect or its share, not both");
    else if (share > 1)
        v.Error("a share is at most 1, the whole screen");
}

void CameraBand::Visit(FieldVisitor& v) {
    v.Field("worldWidth", worldWidth);
    v.Field("dock", dock);
    v.Field("normal", normal);
    v.Field("tall", tall);
    v.Field("tablet", tablet);
    v.Field("tallBelow", tallBelow);
    v.Field("tabletAbove", tabletAbove);
    if (!v.IsReading()) return;
    if (worldWidth <= 0) v.Error("worldWidth must be above 0");
    if (dock != BandDock::Fill && !normal.IsSet())
        v.Error("a docked band needs a normal shape (aspect or share)");
    // If the limits crossed, a ratio between them would count as both tall and tablet, and the
    // tablet test would win.
    if (tallBelow > tabletAbove) v.Error("tallBelow must not be above tabletAbove");
}

// A ratio equal to a limit is normal. With the default limits, 1080x1920 (0.5625) is normal,
// 1080x2400 (0.45) is tall and 1536x2048 (0.75) is tablet.
CameraBand::ScreenShape CameraBand::ShapeClass(float r) const {
    if (r > tabletAbove) return ScreenShape::Tablet;
    if (r < tallBelow) return ScreenShape::Tall;
    return ScreenShape::Normal;
}

const CameraBand::Shape& CameraBand::ShapeFor(ScreenShape shape) const {
    if (shape == ScreenShape::Tablet && tablet.IsSet()) return tablet;
    if (shape == ScreenShape::Tall && tall.IsSet()) return tall;
    return normal;
}

float CameraBand::HeightFraction(int screenWidth, int screenHeight) const {
    if (dock == BandDock::Fill || screenWidth <= 0 || screenHeight <= 0) return 0;
    float r = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
    const Shape& s = ShapeFor(ShapeClass(r));
    // The band is width / aspect pixels tall, which as a fraction of the screen's height is r /
    // aspect. On 1080x1920 an aspect of 1 gives 0.5625, or 1080 pixels. An aspect of 0.5 would
    // give 1.125, which the clamp cuts to the full screen.
    float h = s.aspect > 0 ? r / s.aspect : s.share;
    return std::clamp(h, 0.0f, 1.0f);
}

Rect CameraBand::Viewport(int screenWidth, int screenHeight) const {
    if (dock == BandDock::Top) {
        float h = HeightFraction(screenWidth, screenHeight);
        // Viewports start at the bottom left, so a top band is moved up by what it leaves free.
        return {0, 1 - h, 1, h};
    }
    if (dock == BandDock::Bottom) return {0, 0, 1, HeightFraction(screenWidth, screenHeight)};
    float top = 0, bottom = 0;
    const Scene* scene = &gameObject()->scene();
    for (const CameraBand* b : Enabled()) {
        // The list spans scenes, so bands of other scenes are skipped. Other fills pass this test
        // but add nothing below.
        if (b == this || &b->gameObject()->scene() != scene || !b->isActiveAndEnabled()) continue;
        float h = b->HeightFraction(screenWidth, screenHeight);
        if (b->dock == BandDock::Top)
            top = std::max(top, h);
        else if (b->dock == BandDock::Bottom)
            bottom = std::max(bottom, h);
    }
    // A camera without height would divide by zero in every conversion; keep a pixel.
    float onePixel = screenHeight > 0 ? 1.0f / static_cast<float>(screenHeight) : 0;
    // With a top band of 0.5625 and no bottom band the fill gets 0.4375. Docked bands that
    // together cover the screen would leave zero or less, hence the floor.
    return {0, bottom, 1, std::max(onePixel, 1 - top - bottom)};
}

float CameraBand::OrthographicSize(int screenWidth, int screenHeight) const {
    if (screenWidth <= 0) return 0;
    float bandPixels =
        Viewport(screenWidth, screenHeight).height * static_cast<float>(screenHeight);
    // Scales world units by the band's height over its width in pixels, then halves it. A band of
    // 1080 by 1080 pixels with worldWidth 14.4 gives 7.2.
    return worldWidth * bandPixels / static_cast<float>(screenWidth) * 0.5f;
}

void CameraBand::Apply() {
    Camera* camera = GetComponent<Camera>();
    if (!camera) return;
    int w = Screen::width(), h = Screen::height();
    camera->SetRect(Viewport(w, h));
    camera->SetOrthographicSize(OrthographicSize(w, h));
}

void CameraBand::Awake() {
    if (!GetComponent<Camera>())
        Log::Error("CameraBand on '" + gameObject()->name() +
                   "' has no Camera on its object to size");
}

void CameraBand::OnEnable() {
    Enabled().push_back(this);
    Apply();  // so conversions before the first late update already see the band
}

void CameraBand::OnDisable() {
    std::erase(Enabled(), this);
}

// Also picks up docked bands that were enabled, disabled or reshaped since the last call, which a
// fill is not told about.
void CameraBand::LateUpdate() {
    Apply();
}

}  // namespace km
