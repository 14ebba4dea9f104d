#pragma once
// An animated panel: every window, popup, menu, side bar and dimming overlay of the game. It
// sits on a layout rectangle and shows its openness (0 closed, 1 open, gliding linearly over
// animationTime x animationTimeMultipler seconds of real time) as a scale, a slide or a fade.
// The logical state `isOpen` changes at once; the picture follows.
//
// Panels of one sole category are open one at a time: opening one closes the other. Panels
// opened in the stack (OpenInStack) record what they opened and closed, so the back key
// undoes exactly that (UIStack.h). A panel opened as an event of an EventQueue ends that
// event a fixed time after it closes, so pop-ups that come together show one after another.
//
// Windows subclass it and override the virtual operations below; an override calls the base
// unless it means to replace it.
//
// Taps: while a panel is not fully open a child "lock" (an empty label with a button,
// covering the panel) swallows them, so nothing half-visible reacts. A closed panel that
// stays on screen (fading, static or forced to stay active) drops the lock, so a faded
// overlay does not catch the taps meant for what lies under it. A fading panel with a
// CanvasGroup on its object fades through the group, which also stops its children's taps.
//
// The back key reaches open panels with allowBack in the scene's update order; the first one
// whose reaction changes something (a frame undone, a panel opened or closed) takes the
// press, so one press never undoes two frames.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/AnimateFloat.h"
#include "core/EventQueue.h"
#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Fields.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class Button;
class Graphic;
class RectTransform;
class Text;
class UIStack;

enum class AnimType : uint8_t {
    Scale = 0,
    ScaleX = 1,
    ScaleY = 2,
    HideLeft = 3,
    HideRight = 4,
    HideTop = 5,
    HideBottom = 6,
    AlphaFade = 7,
    None = 8,
    // Enters from the left and leaves to the right.
    SwipeHorizontalRight = 9,
    // Enters from the right and leaves to the left.
    SwipeHorizontalLeft = 10,
};
template <>
struct EnumNames<AnimType> {
    static constexpr std::string_view names[] = {"Scale",
                                                 "ScaleX",
                                                 "ScaleY",
                                                 "HideLeft",
                                                 "HideRight",
                                                 "HideTop",
                                                 "HideBottom",
                                                 "AlphaFade",
                                                 "None",
                                                 "SwipeHorizontalRight",
                                                 "SwipeHorizontalLeft"};
};

class AnimateUI : public Component {
public:
    KM_COMPONENT(AnimateUI)

    // The open panel of each sole category, shared by all panels. An entry exists exactly
    // while a panel of that category is logically open.
    static inline std::map<std::string, Ref<AnimateUI>, std::less<>> openSoles;

    // ---- set in content ----
    std::string soleCategory;  // empty: none
    bool allowBack = true;     // the back key acts on the panel while it is open
    bool startOpen = false;
    bool forceStayActive = false;       // stays active when fully closed
    bool forceUpdateTransform = false;  // recalculates every frame, changed or not
    // The panel's own button is disabled when fully closed and enabled again on reopening.
    bool disableButtonWhenClosed = false;
    bool lockWhenNotFullyOpen = true;
    // ---- state ----
    bool isOpen = false;  // the logical state
    // ---- set in content ----
    std::vector<Ref<AnimateUI>> childUIs;  // opened and closed together with this one
    // ---- state ----
    Color defaultColor{1, 1, 1, 1};    // the graphic's colour when first seen
    Ref<Graphic> graphic;              // the panel's own graphic, faded by AlphaFade; may be absent
    Ref<RectTransform> rt;             // moved by the slide animations
    Vector2 offsetMin{}, offsetMax{};  // the animation offset now added to the rectangle
    // Seconds of a full open or close, shared by all panels; also the delay before a queue
    // event ends after its panel closed.
    static inline float animationTime = 0.3f;
    // ---- set in content ----
    float animationTimeMultipler = 1;
    AnimType animationType = AnimType::Scale;
    float offsetMultipler = 1;  // factor on the slide distance
    // ---- state ----
    std::unique_ptr<AnimateFloat> anim;  // the openness, real time; none until the first update
    float lastAnim = -2137;  // the openness last applied; the start value makes the first apply
    EventQueue::EventPtr openedByEvent;  // the queue event the panel is open for
    // ---- set in content ----
    float alphaFadeAlpha = -1;  // alpha of the fully open graphic; -1 keeps its own
    // ---- state ----
    bool isInitialized = false;  // the first per-frame update has run
    Ref<Text> lockGraphic;       // the tap-blocking overlay, made on first need

    // ---- virtual operations, in this order ----
    // The reaction to the back key: by default StackBack.
    virtual void OnBack();
    // Applies the current openness to the layout (at once when unchanged unless forced).
    virtual void Recalc(bool force);
    void Update() override;
    // Queues the opening: when the queue runs the event, the panel opens in the stack and
    // keeps the event until it closes.
    virtual void OpenAsQueueEvent(EventQueue& queue);
    virtual void OpenInStack();
    virtual void StackBack();
    // Idempotent: opening an open panel or closing a closed one changes and records nothing.
    virtual void OpenUI();
    virtual void RegisterOpenEvent();
    virtual void CloseUI();
    virtual void RegisterCloseEvent();
    virtual void ToggleUI();

    void SetOpen(bool newIsOpen);

    // ---- derived ----
    // The panel's own object carries a button (also while inactive).
    bool HasButton() const;
    bool IsOffsetAnimation() const;
    bool ShowAlpha() const { return animationType == AnimType::AlphaFade; }
    // Open: the openness has reached 1. Closed: it does not exist yet or has reached 0.
    bool FinishedAnimating() const;
    UIStack& AssignedStack() const;
    // The nearest panel at or above this one's parent (null at the root).
    AnimateUI* Parent() const;
    bool IsTopOfStack() const;
    // The openness now (0 before the first update).
    float Openness() const;

    // ---- shared ----
    static bool IsSoleOpen(std::string_view category);
    // Closes the open panel of a category (nothing for ""): one that opened the stack's top
    // frame goes back on it when backIfPossible (undoing its whole opening), others close.
    // Gives up with "Probable CloseUI loop." after ten attempts.
    static void CloseSole(std::string_view category, bool backIfPossible);

    void Visit(FieldVisitor& v) override;
    void OnDestroy() override;

protected:
    Button* OwnButton() const;

private:
    static constexpr int kMaxCloseAttempts = 10;
    void CreateAnim(float start, bool replaceAlpha);
    void RegisterAsSole();
    void ApplyFade(float a);
    void UpdateLock();
    Text* MakeLock();
    void HandleBack();
    // Fading panels and static ones stay on screen when closed.
    bool StaysActiveWhenClosed() const;
    static inline bool handlingBack_ = false;
};

}  // namespace km
