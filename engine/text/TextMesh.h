#pragma once
// Draws a laid-out text: glyph quads from the font atlas and inline sprites, mapped from the
// text box's units to screen pixels by an affine map. Glyphs are rendered at the pixel size
// they are shown at, and snapped to whole pixels when the map has no rotation, so labels
// stay sharp at any canvas scale.

#include "engine/Math.h"
#include "engine/render/Affine2.h"
#include "engine/render/DrawList.h"
#include "engine/text/TextLayout.h"

namespace km {

// `color` is the label's colour; colour tags replace it but keep its alpha as a factor.
void EmitText(DrawList& list, const TextLayoutResult& layout, int font, const Affine2& boxToScreen, Color color);

}  // namespace km
