#pragma once
// Turns a scene into a frame: every enabled camera by depth (clearing its viewport, then its
// renderers sorted by sorting layer, order, depth and creation), then the screen overlays.

namespace km {

class Scene;
class DrawList;

class RenderPipeline {
public:
    // Fills `list` for a screen of width x height pixels (also made the current Screen size).
    static void BuildFrame(Scene& scene, int width, int height, DrawList& list);
};

}  // namespace km
