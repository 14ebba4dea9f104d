#pragma once
// A world figure (a rig's sprites) shown on a screen canvas. A screen canvas draws no world
// sprites, so each of the figure's sprites gets an image under the root, in the sprites'
// drawing order, and Follow() copies their pose onto the images every frame while the
// animator moves the hidden figure.

#include <vector>

#include "engine/Ref.h"

namespace km {

class GameObject;
class RectTransform;
class SpriteRenderer;

class CanvasFigure {
public:
    // Replaces what was shown: the figure's sprites are hidden and drawn by images made under
    // `root` on `layer`.
    void Show(GameObject& figure, GameObject& root, int layer);
    // `units`: canvas units per world unit of the figure's root.
    void Follow(float units) const;
    // Forgets the figure; the images go with their root.
    void Clear();

private:
    struct Proxy {
        Ref<SpriteRenderer> sprite;
        Ref<RectTransform> image;
    };
    std::vector<Proxy> proxies_;
    Ref<GameObject> figure_;
};

}  // namespace km
