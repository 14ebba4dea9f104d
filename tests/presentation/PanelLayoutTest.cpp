// Every window template of the game (the folders below) opened at the three screen shapes the
// game is laid out for: each label fits its box (after shrinking to fit), no two labels that
// show together overlap, and nothing of the window leaves the screen. A new window in one of
// these folders is covered without new code; a window that shows one of several stages at a
// time is opened once per stage.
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
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"

namespace km::test {
namespace {

constexpr const char* kWindowFolders[] = {"panels/",    "rewards/", "upgrade/", "ads/",
                                          "abilities/", "topbar/",  "shell/",   "consent/"};
// Templates in those folders that are not one window: the abilities layer holds every
// abilities window at once, the shell's layer holds its windows and reminders, the intro is a
// scene of its own, and icons, projectiles and switch rows are parts.
constexpr const char* kNotWindows[] = {
    "abilities/abilities",       "abilities/booster_icon",     "abilities/fake_arrow",
    "abilities/fake_arrow_fire", "abilities/fake_arrow_frost", "rewards/flying_coin",
    "rewards/flying_diamond",    "shell/shell",                "shell/switch_row",
    "shell/reminders",           "shell/intro"};
// Folders of parts inside those: the powerups' rains and the superheroes with their shots.
constexpr const char* kPartFolders[] = {"abilities/rain/", "abilities/superheroes/"};

// Windows that show one of their panels at a time: the card pick's cards are first picked,
// then shown, each stage under its own title. Each is opened once per stage with the other
// stages closed. The pick covers the battle screen, whose tax window stays in sight under its
// veil: no label of the pick lies over it.
struct Staged {
    const char* id;
    std::vector<std::string> stages;
    const char* clearOf;
};
const Staged kStaged[] = {{"workshop/skin_cards", {"PickControls", "ShowControls"}, "rewards/tax"}};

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

    // The window built on a screen canvas as the window layer has it, every panel in it open
    // but those named in `closed` (the stages not looked at) and the panels inside them.
    GameObject* Open(HeadlessGame& game, const std::string& id,
                     const std::vector<std::string>& closed = {}) {
        Scene& scene = game.scene();
        scene.CreateObject("Services")->AddComponent<Utils>();
        GameObject* window = ContentLibrary::Get().Instantiate(scene, id, {}, {}, nullptr);
        if (window && !window->GetComponent<Canvas>()) {
            GameObject* layer = scene.CreateObject("Windows");
            layer->AddComponent<Canvas>();
            window->transform().SetParent(&layer->transform(), false);
        }
        // A window that closes itself is gone once it has; it is not read after its end.
        Ref<GameObject> open(window);
        game.Step();
        window = open.Get();
        if (!window) return nullptr;
        std::vector<AnimateUI*> panels;
        window->GetComponentsInChildren(panels, true);
        auto isClosed = [&closed](AnimateUI* p) {
            for (Transform* t = &p->transform(); t; t = t->parent())
                if (std::find(closed.begin(), closed.end(), t->gameObject()->name()) !=
                    closed.end())
                    return true;
            return false;
        };
        for (AnimateUI* p : panels)
            if (!isClosed(p)) p->OpenUI();
        game.RunFor(1);
        return open.Get();
    }

    using Labels = std::vector<std::pair<std::string, Box>>;

    // Checks the open window at the current shape; gives its labels in sight.
    Labels Check(GameObject& window, const Shape& shape) {
        std::vector<RectTransform*> rects;
        window.GetComponentsInChildren(rects);
        Labels labels;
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
            // A label faded out with a closed stage is not seen beside the others.
            if (CanvasGroup::AlphaAt(*r->gameObject()) <= 0) continue;
            labels.emplace_back(name + " \"" + text->text() + "\"", b);
        }
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i].second.Overlaps(labels[j].second, 0.5f))
                    << labels[i].first << " overlaps " << labels[j].first;
        return labels;
    }

    FreshGameGlobals globals;
};

TEST_F(PanelLayout, LabelsFitAndNothingLeavesTheScreenAtEveryShape) {
    std::vector<std::string> ids;
    for (const std::string& id : GameContent()->TemplateIds())
        for (const char* folder : kWindowFolders)
            if (id.rfind(folder, 0) == 0 &&
                std::find(std::begin(kNotWindows), std::end(kNotWindows), id) ==
                    std::end(kNotWindows) &&
                std::none_of(std::begin(kPartFolders), std::end(kPartFolders),
                             [&id](const char* part) { return id.rfind(part, 0) == 0; }))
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
            Check(*window, shape);
        }
}

TEST_F(PanelLayout, StagedWindowsFitEachStageAtEveryShape) {
    for (const Staged& staged : kStaged)
        for (const std::string& stage : staged.stages)
            for (const Shape& shape : kShapes) {
                SCOPED_TRACE(std::string(staged.id) + " " + stage);
                SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
                std::vector<std::string> others;
                for (const std::string& s : staged.stages)
                    if (s != stage) others.push_back(s);
                Screen::SetSize(shape.width, shape.height);
                HeadlessGame game{{}};
                GameObject* window = Open(game, staged.id, others);
                ASSERT_TRUE(window);
                const Labels labels = Check(*window, shape);

                GameObject* battle = game.scene().CreateObject("Battle");
                battle->AddComponent<Canvas>();
                GameObject* under =
                    ContentLibrary::Get().Instantiate(game.scene(), staged.clearOf, {}, {}, battle);
                ASSERT_TRUE(under);
                game.Step();
                const Box covered = ScreenBox(*under->GetComponent<RectTransform>());
                for (const auto& [label, box] : labels)
                    EXPECT_FALSE(box.Overlaps(covered, 0.5f))
                        << label << " lies over " << staged.clearOf;
            }
}

}  // namespace
}  // namespace km::test
