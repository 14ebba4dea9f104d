#pragma once
// The F3 read-out: frames per second, the median and worst frame of the last second, and the
// shares of update, fixed steps (with physics), layout and render. Hidden, it only watches
// for the key; shown, it rewrites its label four times a second on its own overlay canvas,
// drawn above every other.

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Ref.h"

namespace km {

class GameObject;
class Text;

class FrameStatsOverlay : public Component {
public:
    KM_COMPONENT(FrameStatsOverlay)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    bool shown() const { return shown_; }
    void SetShown(bool on);

    void Update() override;

private:
    void Build();
    void Refresh();

    bool shown_ = false;
    double nextRefresh_ = 0;
    Ref<GameObject> root_;
    Ref<Text> label_;
};

}  // namespace km
