#pragma once
// A UI picture: a sprite (or a plain colour when it has none) stretched over the element's
// rectangle, nine-sliced by a border, or partly filled (horizontally, vertically or like a
// clock hand) for bars and timer rings.

#include <cstdint>
#include <string>

#include "engine/ui/Graphic.h"

namespace km {

enum class ImageType : uint8_t { Simple, Sliced, Filled };
enum class FillMethod : uint8_t { Horizontal, Vertical, Radial360 };
template <>
struct EnumNames<ImageType> {
    static constexpr std::string_view names[] = {"Simple", "Sliced", "Filled"};
};
template <>
struct EnumNames<FillMethod> {
    static constexpr std::string_view names[] = {"Horizontal", "Vertical", "Radial360"};
};

class Image : public Graphic {
public:
    KM_COMPONENT(Image)

    const std::string& sprite() const { return sprite_; }
    void SetSprite(std::string id) { sprite_ = std::move(id); }
    ImageType type() const { return type_; }
    void SetType(ImageType t) { type_ = t; }
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod m) { fillMethod_ = m; }
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float f) { fillAmount_ = std::clamp(f, 0.0f, 1.0f); }
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 bottom, 1 right,
    // 2 top, 3 left (where the sweep starts).
    int fillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(int o) { fillOrigin_ = o; }
    bool fillClockwise() const { return fillClockwise_; }
    void SetFillClockwise(bool c) { fillClockwise_ = c; }
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool p) { preserveAspect_ = p; }
    // Nine-slice border in texture pixels: left, bottom, right, top.
    void SetBorder(float left, float bottom, float right, float top) { border_ = {left, bottom, right, top}; }

    void Draw(UiDrawContext& context) override;
    void Visit(FieldVisitor& v) override;

private:
    struct Border {
        float left = 0, bottom = 0, right = 0, top = 0;
    };
    void DrawSliced(UiDrawContext& ctx, const struct Sprite& s, Rect r, Color c);
    void DrawFilled(UiDrawContext& ctx, const struct Sprite* s, Rect r, Color c);

    std::string sprite_;
    ImageType type_ = ImageType::Simple;
    FillMethod fillMethod_ = FillMethod::Horizontal;
    float fillAmount_ = 1;
    int fillOrigin_ = 0;
    bool fillClockwise_ = true;
    bool preserveAspect_ = false;
    Border border_;
};

}  // namespace km
