// Every window template of the game (the folders below) opened at the three screen shapes the
// game is laid out for: each label fits its box (after shrinking to fit), no two labels
// overlap, and nothing of the window leaves the screen. A new window in one of these folders
// is covered without new code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PanelWorld.h"
#include "engine/Application.h"
#include "engine/Content.h"
#include "engine/physics/PhysicsLayers.h"
#include "engine/ui/Text.h"

namespace km::test {
namespace {

constexpr const char* kWindowFolders[] = {"panels/",    "rewards/", "upgrade/", "ads/",
                                          "abilities/", "topbar/",  "shell/",   "consent/"};
// Templates in those folders that are not one window: the abilities layer holds every
// abilities window at once, the shell's layer holds its windows and reminders, the intro is a
// scene of its own, and icons, projectiles and switch rows are parts.
constexpr const char* kNotWindows[] = {
    "abilities/abilities", "abilities/booster_icon", "abilities/fake_arrow",
    "rewards/flying_coin", "rewards/flying_diamond", "shell/shell",
    "shell/switch_row",    "shell/reminders",        "shell/intro"};

struct Shape {
    int width, height;
};
const Shape kShapes[] = {{540, 960}, {540, 1170}, {720, 960}};

std::shared_ptr<ContentLibrary> GameContent() {
    static std::shared_ptr<ContentLibrary> library = [] {
        std::filesystem::path root = std::filesystem::path(KETTLEMARK_SOURCE_DIR) / "content";
        std::vector<std::string> errors;
        PhysicsLayers::LoadFile(root / "physics" / "layers.json", errors);
        auto lib = std::make_shared<ContentLibrary>();
        lib->LoadFolder(root, errors);
        for (auto& e : errors) ADD_FAILURE() << e;
        return lib;
    }();
    return library;
}

// A rectangle in screen pixels: the bounds of an element's corners.
struct Box {
    float left, bottom, right, top;
    bool Overlaps(const Box& o, float margin) const {
        return left + margin < o.right && o.left + margin < right && bottom + margin < o.top &&
               o.bottom + margin < top;
    }
};

Box ScreenBox(RectTransform& r) {
    Rect rect = r.rect();
    Affine2 map = r.canvas()->CanvasToScreen(nullptr) * r.toCanvas();
    Box b{1e9f, 1e9f, -1e9f, -1e9f};
    for (Vector2 corner : {Vector2{rect.x, rect.y}, Vector2{rect.x + rect.width, rect.y},
                           Vector2{rect.x, rect.y + rect.height},
                           Vector2{rect.x + rect.width, rect.y + rect.height}}) {
        Vector2 p = map.Apply(corner);
        b = {std::min(b.left, p.x), std::min(b.bottom, p.y), std::max(b.right, p.x),
             std::max(b.top, p.y)};
    }
    return b;
}

class PanelLayout : public ::testing::Test {
protected:
    PanelLayout() {
        ResetPanelState();
        Application::SetDataFolder(KETTLEMARK_DATA_DIR);  // the fonts labels are measured with
        ContentLibrary::Set(GameContent());
    }
    ~PanelLayout() override {
        ResetPanelState();
        Screen::SetSize(540, 960);
    }

    // The window built on a screen canvas as the window layer has it, every panel in it open.
    GameObject* Open(HeadlessGame& game, const std::string& id) {
        Scene& scene = game.scene();
        scene.CreateObject("Services")->AddComponent<Utils>();
        GameObject* window = ContentLibrary::Get().Instantiate(scene, id, {}, {}, nullptr);
        if (window && !window->GetComponent<Canvas>()) {
            GameObject* layer = scene.CreateObject("Windows");
            layer->AddComponent<Canvas>();
            window->transform().SetParent(&layer->transform(), false);
        }
        game.Step();
        if (!window) return nullptr;
        std::vector<AnimateUI*> panels;
        window->GetComponentsInChildren(panels, true);
        for (AnimateUI* p : panels) p->OpenUI();
        game.RunFor(1);
        return window;
    }

    FreshGameGlobals globals;
};

TEST_F(PanelLayout, LabelsFitAndNothingLeavesTheScreenAtEveryShape) {
    std::vector<std::string> ids;
    for (const std::string& id : GameContent()->TemplateIds())
        for (const char* folder : kWindowFolders)
            if (id.rfind(folder, 0) == 0 &&
                std::find(std::begin(kNotWindows), std::end(kNotWindows), id) ==
                    std::end(kNotWindows))
                ids.push_back(id);
    ASSERT_FALSE(ids.empty());
    for (const std::string& id : ids)
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(id);
            SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
            Screen::SetSize(shape.width, shape.height);
            HeadlessGame game{{}};
            GameObject* window = Open(game, id);
            ASSERT_TRUE(window);

            std::vector<RectTransform*> rects;
            window->GetComponentsInChildren(rects);
            std::vector<std::pair<std::string, Box>> labels;
            for (RectTransform* r : rects) {
                const std::string& name = r->gameObject()->name();
                if (name == "lock") continue;
                Box b = ScreenBox(*r);
                EXPECT_GE(b.left, -0.5f) << name;
                EXPECT_GE(b.bottom, -0.5f) << name;
                EXPECT_LE(b.right, shape.width + 0.5f) << name;
                EXPECT_LE(b.top, shape.height + 0.5f) << name;
                Text* text = r->GetComponent<Text>();
                if (!text || text->text().empty()) continue;
                Rect box = r->rect();
                EXPECT_TRUE(text->Layout(box).fits)
                    << name << ": \"" << text->text() << "\" does not fit " << box.width << " x "
                    << box.height;
                labels.emplace_back(name + " \"" + text->text() + "\"", b);
            }
            for (size_t i = 0; i < labels.size(); ++i)
                for (size_t j = i + 1; j < labels.size(); ++j)
                    EXPECT_FALSE(labels[i].second.Overlaps(labels[j].second, 0.5f))
                        << labels[i].first << " overlaps " << labels[j].first;
        }
}

}  // namespace
}  // namespace km::test
