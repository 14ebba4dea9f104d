/*
 * Fills a scene with a fixed, repeatable load for timing the renderer. One function adds the
 * camera, then the sprites, then the canvas with its labels, taking names and texts in rotation
 * from two tables. Sprite placement comes from a generator local to that function with a constant
 * seed, so each call produces the same values, provided the draws keep their number and order.
 */
#pragma once
// The render benchmark's scene, shared by the offscreen benchmark (RenderBench.cpp) and the
// window comparison (window/engine_window.cpp), so both draw exactly the same frame.

#include <cstdint>

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km {

inline const char* kRenderBenchSprites[] = {"rigs/knight/preview",
                                            "rigs/archer/preview",
                                            "rigs/mage/preview",
                                            "rigs/enemy/preview",
                                            "rigs/worker/preview",
                                            "weapons/sword",
                                            "weapons/axe",
                                            "battlefield/bush",
                                            "battlefield/rock",
                                            "fx/flame",
                                            "fx/spark",
                                            "icons/coin"};

inline const char* kRenderBenchLabels[] = {"<sprite=0> 12.5K",
                                           "<sprite=1> 250",
                                           "LEVEL 10 OR <sprite=1> 50 OR <sprite=2>0/3",
                                           "<color=green>DMG 120</color> > 150",
                                           "<size=60%>UNLOCK ON\n</size>LEVEL 12",
                                           "<mspace=0.5em>01:23:45</mspace>",
                                           "<space=1em>upgrade",
                                           "<color=#FF00FF>-1.2K HP"};

// A battle-like scene: a camera over 400 sprites of rig parts, props and effects at various
// sizes and rotations, and an overlay canvas with 30 labels.
inline void BuildRenderBenchScene(Scene& scene) {
    GameObject* cam = scene.CreateObject("Camera");
    cam->transform().SetPosition({0, 0, -10});
    cam->AddComponent<Camera>()->SetOrthographicSize(12.8f);
    // Unsigned arithmetic wraps, which the generator relies on. The shift keeps the top 24 bits,
    // which a float holds exactly, so dividing by 2^24 gives 0 up to but not including 1.
    uint32_t r = 12345;
    auto rnd = [&r] {
        r = r * 1664525u + 1013904223u;
        return static_cast<float>(r >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 400; ++i) {
        GameObject* g = scene.CreateObject("S");
        // Braces evaluate the three draws left to right; as plain function arguments their order
        // would be unspecified.
        g->transform().SetPosition({rnd() * 14 - 7, rnd() * 24 - 12, rnd() * 4});
        // Every third sprite takes an extra draw, six instead of five, which shifts all values
        // after it.
        if (i % 3 == 0) g->transform().SetLocalRotation(Quaternion::Euler(0, 0, rnd() * 360));
        float s = 0.5f + rnd();
        g->transform().SetLocalScale({s, s, 1});
        auto* sr = g->AddComponent<SpriteRenderer>();
        // With 12 names, the i % 3 and i % 2 choices fall on the same names each round: index 3 is
        // always rotated and never flipped.
        sr->SetSprite(
            kRenderBenchSprites[i % (sizeof kRenderBenchSprites / sizeof kRenderBenchSprites[0])]);
        sr->SetSortingOrder(static_cast<int>(rnd() * 100));
        sr->SetFlipX(i % 2 == 0);
    }
    GameObject* ui = scene.CreateObject("Canvas");
    ui->AddComponent<Canvas>();
    for (int i = 0; i < 30; ++i) {
        GameObject* g = scene.CreateObject("Label", ui);
        // Two columns of 15 rows: label 29 gets x 560 and y 880. The 60 pitch leaves 4 between
        // boxes 56 high.
        g->AddComponent<RectTransform>()->Place(
            {0, 0},
            {40.0f + static_cast<float>(i % 2) * 520, 60.0f * static_cast<float>(i / 2) + 40},
            {480, 56}, {0, 0});
        auto* t = g->AddComponent<Text>();
        t->SetText(
            kRenderBenchLabels[i % (sizeof kRenderBenchLabels / sizeof kRenderBenchLabels[0])]);
        t->SetFontSize(40);
    }
}

}  // namespace km
