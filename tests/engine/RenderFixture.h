#pragma once
// A headless game with an offscreen renderer and solid-colour test sprites, for tests that
// check pixels of rendered frames.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/headless/HeadlessGame.h"
#include "engine/headless/OffscreenRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Textures.h"
#include "engine/text/Fonts.h"
#include "support/TempDir.h"

namespace km::test {

// A texture of one colour, defined as the sprite `id` (100 pixels per unit).
inline const Sprite* SolidSprite(const std::string& id, Color c, int w = 100, int h = 100) {
    int tex = Textures::Create(w, h);
    TextureInfo* t = Textures::Get(tex);
    auto b = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
    for (size_t i = 0; i < t->pixels.size(); i += 4) {
        t->pixels[i] = b(c.r);
        t->pixels[i + 1] = b(c.g);
        t->pixels[i + 2] = b(c.b);
        t->pixels[i + 3] = b(c.a);
    }
    return Sprites::Define(id, tex, Rect{0, 0, float(w), float(h)});
}

inline bool NearWithin(Color a, Color b, float tolerance) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance;
}
// Same colour to within rounding (alpha ignored: frames are opaque).
inline bool Near(Color a, Color b) { return NearWithin(a, b, 0.03f); }

inline std::string Describe(Color c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f, %.2f)", c.r, c.g, c.b, c.a);
    return buf;
}

// Frames of 200 x 100 pixels. A camera of orthographic size 1 shows 4 x 2 world units
// centred on its position: 50 pixels per unit, the world origin at pixel (100, 50).
class RenderTest : public ::testing::Test {
protected:
    static constexpr Color kClear{0.1f, 0.2f, 0.3f, 1};
    RenderTest() : offscreen_(200, 100) {
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);
        Textures::Reset();
        Materials::Reset();
        Screen::SetSize(200, 100);
    }
    ~RenderTest() override { Textures::Reset(); }

    Camera* MakeCamera(float size = 1, uint32_t mask = 0xffffffffu, Vector3 pos = {0, 0, -10}) {
        GameObject* g = scene().CreateObject("Camera");
        g->transform().SetPosition(pos);
        auto* c = g->AddComponent<Camera>();
        c->SetOrthographicSize(size);
        c->SetCullingMask(mask);
        c->SetBackgroundColor(kClear);
        return c;
    }
    SpriteRenderer* MakeSprite(const std::string& sprite, Vector3 pos, int order = 0, GameObject* parent = nullptr) {
        GameObject* g = scene().CreateObject(sprite, parent);
        g->transform().SetLocalPosition(pos);
        auto* r = g->AddComponent<SpriteRenderer>();
        r->SetSprite(sprite);
        r->SetSortingOrder(order);
        return r;
    }
    void Render() {
        game_.Step();
        offscreen_.Render(scene());
    }
    Color At(int x, int y) const { return offscreen_.PixelAt(x, y); }

    Scene& scene() { return game_.scene(); }
    HeadlessGame game_{{}};
    OffscreenRenderer offscreen_;
};

}  // namespace km::test
