#pragma once
// What the scripted player sees: the buttons on screen with their names and where to tap
// them, the texts a player reads, and whether a tap at a point would reach what lies there.
// It only looks; every action goes through the input layer (AutoPlayer).
//
// A button counts as on screen only where a tap at its centre reaches it: the top-most
// raycast target there is the button or one of its children. A dimming veil, a window or the
// edge of the screen in the way hides it, as it would from a player's finger.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class Button;
class GameObject;
class Scene;

struct OnScreenButton {
    Ref<Button> button;
    std::string path;  // names from the root, joined by "/"
    std::string name;  // the object's own name
    Vector2 at{};      // its centre in screen pixels
    bool interactable = true;
};

namespace ScreenReader {

// "Root/Child/Leaf" for an object.
std::string PathOf(const GameObject& g);
// Where an object appears on screen: a UI element's centre through its canvas (and the
// camera that shows a world canvas), a world object through the camera drawn last that
// shows its layer and has it in view. False when it is not on any screen or camera.
bool ScreenPoint(GameObject& g, Vector2& screen);
// Whether a tap at `screen` reaches `g`: the top-most UI target there is `g` or below it.
bool TapReaches(Scene& scene, GameObject& g, Vector2 screen);
// Whether any UI element would take a tap at `screen` (world objects under it get none).
bool UiAt(Scene& scene, Vector2 screen);
// Every active button whose centre a tap would reach now.
std::vector<OnScreenButton> Buttons(Scene& scene);
// The first active object with this name under `root` (or anywhere, for null), breadth first.
GameObject* FindNamed(Scene& scene, std::string_view name, GameObject* root = nullptr);
// The texts of `g` and its active children, joined by spaces, markup removed.
std::string TextOf(GameObject& g);
// The first amount in a text as the game shows it ("1.25K", "<sprite=0> 300", "2M"), or
// nothing when it holds none.
std::optional<double> ParseAmount(std::string_view text);

}  // namespace ScreenReader
}  // namespace km
