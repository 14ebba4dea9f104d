#pragma once
// Joins the battle screen's own controls to the game state and the map: the map button shows
// the map (pausing the battle) with its stand-in panel in the back stack, so Escape or a tap
// on the current marker comes back; the dimming panel becomes the game state's black
// background when the game state has none. On the map itself the map button is put away: it
// would do nothing there.

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class AnimateUI;
class Button;

class TopBarLink : public Component {
public:
    KM_COMPONENT(TopBarLink)

    Ref<Button> mapButton;
    Ref<AnimateUI> blackBackground;

    // What the map button does: nothing while the map is already shown or without a map.
    static void OpenMap();

    void Visit(FieldVisitor& v) override;
    void Start() override;
    void Update() override;
};

}  // namespace km
