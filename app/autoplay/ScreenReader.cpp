#include "app/autoplay/ScreenReader.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace km::ScreenReader {

namespace {

// The camera drawn last that shows `layer` with `world` in its view, as the player's eye
// meets it; null when none does.
bool ThroughCamera(const Scene& scene, int layer, Vector3 world, Vector2& screen) {
    std::vector<Camera*> cams = Camera::AllCameras(scene);
    for (auto it = cams.rbegin(); it != cams.rend(); ++it) {
        const Camera* cam = *it;
        if (!cam->gameObject()->activeInHierarchy() || !cam->Sees(layer)) continue;
        Vector3 s = cam->WorldToScreenPoint(world);
        // A point behind the camera can still project inside its rectangle, so the depth is tested
        // too. `screen` is written only for a camera that passes.
        if (s.z < 0 || !cam->pixelRect().Contains({s.x, s.y})) continue;
        screen = {s.x, s.y};
        return true;
    }
    return false;
}

bool Below(const Graphic* hit, const GameObject& g) {
    for (const GameObject* o = hit ? hit->gameObject() : nullptr; o; o = o->parent())
        if (o == &g) return true;
    return false;
}

// A button counts only where the graphic a tap hits is its own or below it, and a tap hits
// only a graphic some canvas laid out: the walk looks at those graphics' objects and the
// objects above them, and at no other part of the scene (the battle's crowd, its particles).
class Reachable {
public:
    explicit Reachable(const Scene& scene) {
        thread_local std::vector<Canvas*> canvases;
        thread_local std::vector<Graphic*> graphics;
        canvases.clear();
        graphics.clear();
        Canvas::Enabled(scene, canvases);
        for (const Canvas* c : canvases) c->LaidGraphics(graphics);
        // An open table of the objects, at most half full.
        size_t size = 64;
        while (size < 4 * graphics.size()) size *= 2;
        slots_.assign(size, nullptr);
        // Up to the first object already in: the way up from it is in too.
        for (const Graphic* graphic : graphics)
            for (const GameObject* g = graphic->gameObject(); g; g = g->parent())
                if (!Insert(g)) break;
    }
    bool Holds(const GameObject& g) const {
        for (size_t i = Home(&g);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == &g) return true;
            if (!slots_[i]) return false;
        }
    }

private:
    size_t Home(const GameObject* g) const {
        auto bits = reinterpret_cast<uintptr_t>(g);
        return static_cast<size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (slots_.size() - 1);
    }
    // False when it was in already. Grows before it passes half full.
    bool Insert(const GameObject* g) {
        if (2 * (count_ + 1) > slots_.size()) Grow();
        for (size_t i = Home(g);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == g) return false;
            if (!slots_[i]) {
                slots_[i] = g;
                ++count_;
                return true;
            }
        }
    }
    void Grow() {
        std::vector<const GameObject*> old(slots_.size() * 2, nullptr);
        old.swap(slots_);
        count_ = 0;
        for (const GameObject* g : old)
            if (g) Insert(g);
    }

    std::vector<const GameObject*> slots_;
    size_t count_ = 0;
};

// One raycaster for the whole walk: the screen does not change while it is read.
void CollectButtons(ScreenRaycaster& rays, const Reachable& reachable, GameObject& g,
                    std::vector<OnScreenButton>& out) {
    if (!g.activeInHierarchy() || g.IsDestroying() || !reachable.Holds(g)) return;
    if (Button* b = g.GetComponent<Button>(); b && b->enabled()) {
        Vector2 at;
        if (ScreenPoint(g, at) && Below(rays.Raycast(at), g))
            out.push_back({Ref<Button>(b), PathOf(g), g.name(), at, b->interactable()});
    }
    for (GameObject* c : g.children()) CollectButtons(rays, reachable, *c, out);
}

void AppendTexts(GameObject& g, std::string& out) {
    if (!g.activeInHierarchy()) return;
    if (Text* t = g.GetComponent<Text>()) {
        // Markup ("<sprite=0>", "<color=#fff>") is for the eye, not for reading.
        bool inTag = false;
        // Keeps neighbouring labels apart: "5" and "300" must not read as 5300.
        if (!out.empty()) out += ' ';
        for (char c : t->text()) {
            // The opening bracket sets the flag before the append and the closing one clears it
            // after, so both are dropped: "<sprite=0> 300" leaves " 300".
            if (c == '<') inTag = true;
            if (!inTag) out += c;
            if (c == '>') inTag = false;
        }
    }
    for (GameObject* c : g.children()) AppendTexts(*c, out);
}

}  // namespace

std::string PathOf(const GameObject& g) {
    std::string path = g.name();
    for (const GameObject* p = g.parent(); p; p = p->parent()) path = p->name() + "/" + path;
    return path;
}

bool ScreenPoint(GameObject& g, Vector2& screen) {
    Canvas* canvas = g.GetComponentInParent<Canvas>();
    if (canvas && g.GetComponent<RectTransform>()) {
        UiNode node = ResolveUiNode(g);
        Vector2 c = node.toCanvas.Apply(
            {node.rect.x + node.rect.width * 0.5f, node.rect.y + node.rect.height * 0.5f});
        if (canvas->IsScreenOverlay()) {
            screen = canvas->CanvasToScreen(nullptr).Apply(c);
            // The right and bottom edges are outside: at width 1080, x may reach just under 1080.
            // `screen` is already set when this returns false, so callers must check the result
            // first.
            return screen.x >= 0 && screen.y >= 0 &&
                   screen.x < static_cast<float>(Screen::width()) &&
                   screen.y < static_cast<float>(Screen::height());
        }
        // The canvas's layer decides which camera counts here, not the element's own.
        return ThroughCamera(g.scene(), canvas->gameObject()->layer(),
                             canvas->transform().TransformPoint({c.x, c.y, 0}), screen);
    }
    return ThroughCamera(g.scene(), g.layer(), g.transform().position(), screen);
}

bool TapReaches(Scene& scene, GameObject& g, Vector2 screen) {
    return Below(EventSystem::Raycast(scene, screen), g);
}

bool UiAt(Scene& scene, Vector2 screen) {
    return EventSystem::Raycast(scene, screen) != nullptr;
}

std::vector<OnScreenButton> Buttons(Scene& scene) {
    std::vector<OnScreenButton> out;
    ScreenRaycaster rays(scene);
    const Reachable reachable(scene);
    for (GameObject* root : std::vector<GameObject*>(scene.Roots()))
        CollectButtons(rays, reachable, *root, out);
    return out;
}

GameObject* FindNamed(Scene& scene, std::string_view name, GameObject* root) {
    // Breadth first through one queue that only grows: what was taken stays before `next`.
    thread_local std::vector<GameObject*> open;
    open.clear();
    if (root)
        open.push_back(root);
    else
        open.insert(open.end(), scene.Roots().begin(), scene.Roots().end());
    for (size_t next = 0; next < open.size(); ++next) {
        GameObject* g = open[next];
        if (!g->activeInHierarchy() || g->IsDestroying()) continue;
        if (g->name() == name) return g;
        open.insert(open.end(), g->children().begin(), g->children().end());
    }
    return nullptr;
}

std::string TextOf(GameObject& g) {
    std::string out;
    AppendTexts(g, out);
    return out;
}

std::optional<double> ParseAmount(std::string_view text) {
    // The suffixes of the game's amounts, each a thousand times the one before.
    static constexpr std::string_view kSuffixes = "KMBTqQsSONdUD";
    size_t i = 0;
    // Digits inside markup ("<sprite=0>") are no amount.
    for (bool inTag = false; i < text.size(); ++i) {
        if (text[i] == '<') inTag = true;
        if (!inTag && std::isdigit(static_cast<unsigned char>(text[i]))) break;
        if (text[i] == '>') inTag = false;
    }
    if (i == text.size()) return std::nullopt;
    double value = 0;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (r.ec != std::errc{}) return std::nullopt;
    size_t rest = static_cast<size_t>(r.ptr - text.data());
    while (rest < text.size() && text[rest] == ' ') ++rest;
    if (rest < text.size()) {
        // Case counts, as "q" and "Q" are separate steps. The index plus one is the number of
        // multiplications: "1.25K" finds 0 and gives 1250, "2M" finds 1 and gives 2000000.
        size_t k = kSuffixes.find(text[rest]);
        if (k != std::string_view::npos)
            for (size_t n = 0; n <= k; ++n) value *= 1000;
    }
    return value;
}

}  // namespace km::ScreenReader
