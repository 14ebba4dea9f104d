/*
 * Moves a panel between closed and open. OpenUI and CloseUI flip the logical state, record the
 * change with the stack and aim the animation; Update then turns the animation's value into a
 * scale, an offset or an alpha. The first Update creates the animation from startOpen, so both
 * operations run it themselves if it has not happened yet. Panels of a sole category find each
 * other through one static map, and opening one closes the previous holder. Back presses, queue
 * events and the tap-blocking lock all depend on the same logical state.
 */
#include "presentation/AnimateUI.h"

#include "core/Utils.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "presentation/UIStack.h"

namespace km {

KM_REGISTER_COMPONENT(AnimateUI);

namespace {
constexpr const char* kLockName = "lock";
constexpr const char* kLoopMessage = "Probable CloseUI loop.";
}  // namespace

void AnimateUI::Visit(FieldVisitor& v) {
    v.Field("soleCategory", soleCategory);
    v.Field("allowBack", allowBack);
    v.Field("startOpen", startOpen);
    v.Field("forceStayActive", forceStayActive);
    v.Field("forceUpdateTransform", forceUpdateTransform);
    v.Field("disableButtonWhenClosed", disableButtonWhenClosed);
    v.Field("lockWhenNotFullyOpen", lockWhenNotFullyOpen);
    v.Field("childUIs", childUIs);
    v.Field("animationTimeMultipler", animationTimeMultipler);
    v.Field("animationType", animationType);
    v.Field("offsetMultipler", offsetMultipler);
    v.Field("alphaFadeAlpha", alphaFadeAlpha);
}

// ---------------- derived ----------------

bool AnimateUI::HasButton() const {
    return OwnButton() != nullptr;
}

Button* AnimateUI::OwnButton() const {
    return GetComponent<Button>();
}

bool AnimateUI::IsOffsetAnimation() const {
    switch (animationType) {
        case AnimType::HideLeft:
        case AnimType::HideRight:
        case AnimType::HideTop:
        case AnimType::HideBottom:
        case AnimType::SwipeHorizontalRight:
        case AnimType::SwipeHorizontalLeft:
            return true;
        default:
            return false;
    }
}

float AnimateUI::Openness() const {
    return AnimateFloat::ValueOf(anim.get());
}

// Without an animation a closed panel counts as finished but an open one does not, so a panel
// marked open before its first update is still treated as moving.
bool AnimateUI::FinishedAnimating() const {
    if (isOpen) return anim && anim->Current() >= 1;
    return !anim || anim->Current() <= 0;
}

UIStack& AnimateUI::AssignedStack() const {
    return UIStack::Default();
}

AnimateUI* AnimateUI::Parent() const {
    GameObject* p = gameObject() ? gameObject()->parent() : nullptr;
    return p ? p->GetComponentInParent<AnimateUI>() : nullptr;
}

bool AnimateUI::IsTopOfStack() const {
    UIStack::StackFrame* top = AssignedStack().Peek();
    return top && top->caller == this;
}

bool AnimateUI::StaysActiveWhenClosed() const {
    return animationType == AnimType::AlphaFade || animationType == AnimType::None ||
           forceStayActive;
}

// ---------------- per frame ----------------

void AnimateUI::Update() {
    // Set before the back key is handled, since that can lead to CloseUI, which would call Update
    // again while the flag is false.
    isInitialized = true;
    if (allowBack && isOpen && !handlingBack_ && Input::BackPressed()) HandleBack();
    if (!anim) {
        CreateAnim(startOpen ? 1.0f : 0.0f, true);
        // The state is set directly, not through OpenUI, so a panel that starts open records
        // nothing in the stack and does not open its childUIs.
        isOpen = startOpen;
        if (startOpen) RegisterAsSole();
    }
    // The layout comes before the lock: Recalc may put the object away, and UpdateLock then sees
    // it inactive and makes no lock for it.
    Recalc(forceUpdateTransform);
    UpdateLock();
}

void AnimateUI::HandleBack() {
    // Panels that come later in the frame see the press only if this one left everything as
    // it was: the top frame's caller undoes it, the others pass.
    const uint64_t before = UIStack::Changes();
    // The flag is shared by all panels. A panel that is opened by this reaction and runs its first
    // Update inside OpenUI therefore does not react to the same press.
    handlingBack_ = true;
    OnBack();
    handlingBack_ = false;
    if (UIStack::Changes() != before) Input::ConsumeBack();
}

// The graphic's present colour becomes the fully open colour, so this has to run before ApplyFade
// dims it. With animationTime 0.3 and a multiplier of 2 a full glide takes 0.6 seconds. Only the
// first update passes replaceAlpha, which lets alphaFadeAlpha take the place of the graphic's own
// alpha unless it is -1.
void AnimateUI::CreateAnim(float start, bool replaceAlpha) {
    anim = std::make_unique<AnimateFloat>(start, animationTime * animationTimeMultipler, false);
    if (Graphic* g = GetComponent<Graphic>()) {
        graphic = Ref<Graphic>(g);
        defaultColor = g->color();
        if (replaceAlpha && alphaFadeAlpha != -1) defaultColor.a = alphaFadeAlpha;
    }
    rt = Ref<RectTransform>(GetComponent<RectTransform>());
}

void AnimateUI::RegisterAsSole() {
    if (soleCategory.empty()) return;
    // The entry is looked up afresh on each pass, because CloseUI changes the map and can run code
    // that opens another panel of the category. If an open holder is still found after ten passes,
    // the loop logs and this panel takes the entry anyway.
    for (int attempts = 0;; ++attempts) {
        auto it = openSoles.find(soleCategory);
        if (it == openSoles.end()) break;
        AnimateUI* holder = it->second.Get();
        if (!holder || holder == this || !holder->isOpen) {
            openSoles.erase(it);
            continue;
        }
        if (attempts == kMaxCloseAttempts) {
            Log::Error(kLoopMessage);
            break;
        }
        holder->CloseUI();
    }
    openSoles[soleCategory] = Ref<AnimateUI>(this);
}

// ---------------- opening and closing ----------------

void AnimateUI::OpenUI() {
    // The first update applies startOpen. A panel that starts open is therefore already open at
    // the next line, and the call returns without recording anything.
    if (!isInitialized) Update();
    if (isOpen) return;
    // Flipped before any other panel is called, so a call that comes back here through childUIs or
    // a sole category returns at the check above instead of recursing.
    isOpen = true;
    openedByEvent.reset();
    // HandleBack compares the stack's change count around OnBack, and this is how an opening shows
    // up in it.
    UIStack::NoteChange();
    if (!soleCategory.empty()) {
        // This panel already counts as open, so its own entry has to go first; otherwise CloseSole
        // would find it as the holder and close it again.
        if (auto it = openSoles.find(soleCategory); it != openSoles.end() && it->second == this)
            openSoles.erase(it);
        CloseSole(soleCategory, false);
        openSoles[soleCategory] = Ref<AnimateUI>(this);
    }
    if (!gameObject()->activeSelf()) {
        gameObject()->SetActive(true);
        if (disableButtonWhenClosed)
            if (Button* b = OwnButton()) b->SetEnabled(true);
    }
    if (!anim) CreateAnim(0, false);
    RegisterOpenEvent();
    // overrideSame: a panel whose logical state was set by hand may already aim at 1.
    anim->Set(1, true, true);
    // The base RegisterOpenEvent has already opened the children, so here they normally return at
    // once; the pass matters when an override leaves them out. It walks a copy, so a child's
    // opening may change childUIs without breaking the loop.
    for (const Ref<AnimateUI>& child : std::vector(childUIs))
        if (AnimateUI* c = child.Get()) c->OpenUI();
}

void AnimateUI::RegisterOpenEvent() {
    // Registered before the children open, so the panel's own event precedes theirs in the stack.
    AssignedStack().RegisterEvent(std::make_unique<UIStack::OpenUIEvent>(this));
    for (const Ref<AnimateUI>& child : std::vector(childUIs))
        if (AnimateUI* c = child.Get()) c->OpenUI();
}

void AnimateUI::CloseUI() {
    if (!isInitialized) Update();
    if (!isOpen) return;
    isOpen = false;
    UIStack::NoteChange();
    if (!soleCategory.empty()) {
        // Only this panel's own entry: another open panel of the category keeps its place.
        auto it = openSoles.find(soleCategory);
        // Entries of destroyed panels are swept out as well. Removing the panel's own entry is
        // also what lets the loops in CloseSole and RegisterAsSole come to an end.
        if (it != openSoles.end() && (it->second == this || !it->second.Get())) openSoles.erase(it);
    }
    if (!anim) CreateAnim(1, false);
    RegisterCloseEvent();
    anim->Set(0, true, true);
    for (const Ref<AnimateUI>& child : std::vector(childUIs))
        if (AnimateUI* c = child.Get()) c->CloseUI();
    if (openedByEvent) {
        // Taken out of the member before the wait, because a reopening during the delay clears
        // openedByEvent and the event would then never end. The callback holds only the event, so
        // the panel may be destroyed meanwhile. With animationTime 0.3 and a multiplier of 2 the
        // event ends after 0.3 seconds, although the panel needs 0.6 to close.
        EventQueue::EventPtr event = std::move(openedByEvent);
        openedByEvent.reset();
        // Real seconds at the time scale in force, not scaled by this panel's multiplier.
        Utils::TimeoutCallback handle =
            Utils::SetTimeout([event] { event->End(); }, animationTime, false, false);
        if (handle == Utils::TimeoutCallback::None()) event->End();  // never stall the queue
    }
}

void AnimateUI::RegisterCloseEvent() {
    AssignedStack().RegisterEvent(std::make_unique<UIStack::CloseUIEvent>(this));
}

void AnimateUI::ToggleUI() {
    if (isOpen)
        CloseUI();
    else
        OpenUI();
}

void AnimateUI::SetOpen(bool newIsOpen) {
    if (isOpen && !newIsOpen)
        CloseUI();
    else if (!isOpen && newIsOpen)
        OpenUI();
}

// ---------------- stack and queue ----------------

void AnimateUI::OpenInStack() {
    UIStack& stack = AssignedStack();
    // The opening runs between the start and the end of the frame, so closing the category's
    // former holder and opening the children are recorded in the same frame and undone together.
    stack.StartNewFrame(this);
    OpenUI();
    stack.EndFrame();
}

void AnimateUI::StackBack() {
    AssignedStack().GoBack(this);
}

void AnimateUI::OnBack() {
    StackBack();
}

void AnimateUI::OpenAsQueueEvent(EventQueue& queue) {
    // The queue may run the event much later, so the callback holds a Ref, which gives null once
    // the panel is destroyed, and not this.
    Ref<AnimateUI> self(this);
    queue.Enqueue([self](const EventQueue::EventPtr& event) {
        AnimateUI* panel = self.Get();
        if (!panel) {
            // The panel went away while its turn came: the queue moves on.
            event->End();
            return;
        }
        // OpenUI clears openedByEvent, so the event can be stored only after the panel has opened.
        panel->OpenInStack();
        panel->openedByEvent = event;
    });
}

// ---------------- sole categories ----------------

bool AnimateUI::IsSoleOpen(std::string_view category) {
    auto it = openSoles.find(category);
    return it != openSoles.end() && it->second.Get() != nullptr;
}

void AnimateUI::CloseSole(std::string_view category, bool backIfPossible) {
    if (category.empty()) return;
    for (int attempts = 0;; ++attempts) {
        auto it = openSoles.find(category);
        if (it == openSoles.end()) return;
        AnimateUI* holder = it->second.Get();
        if (!holder || !holder->isOpen) {
            openSoles.erase(it);  // a destroyed panel, or one closed by hand
            continue;
        }
        if (attempts == kMaxCloseAttempts) {
            Log::Error(kLoopMessage);
            return;
        }
        // Going back undoes a whole frame, so it is used only when the holder itself started the
        // top frame; otherwise another panel's opening would be undone.
        if (backIfPossible && holder->IsTopOfStack())
            holder->StackBack();
        else
            holder->CloseUI();
    }
}

// ---------------- layout ----------------

void AnimateUI::Recalc(bool force) {
    const float a = Openness();
    if (a == lastAnim && !force) return;
    // The offsets applied last time are kept so that only the difference moves the rectangle. For
    // HideLeft with a width of 400 and a multiplier of 1, openness 0.25 gives -300 and 0.5 gives
    // -200, so the step between them adds 100.
    const Vector2 oldMin = offsetMin, oldMax = offsetMax;
    lastAnim = a;
    RectTransform* r = rt.Get();
    // Both corners get the same offset, so the rectangle moves without changing its size, and the
    // size read for the next frame is unaffected by the slide.
    auto slide = [&](Vector2 offset) { offsetMin = offsetMax = offset * offsetMultipler; };
    auto size = [r] { return r ? r->rect() : Rect{}; };
    const float hidden = 1 - a;
    switch (animationType) {
        case AnimType::Scale:
            transform().SetLocalScale({a, a, a});
            break;
        case AnimType::ScaleX:
            transform().SetLocalScale({a, 1, 1});
            break;
        case AnimType::ScaleY:
            transform().SetLocalScale({1, a, 1});
            break;
        case AnimType::HideLeft:
            slide({-size().width * hidden, 0});
            break;
        case AnimType::HideRight:
            slide({size().width * hidden, 0});
            break;
        case AnimType::HideTop:
            slide({0, size().height * hidden});
            break;
        case AnimType::HideBottom:
            transform().SetLocalScale({1, 1, 1});
            slide({0, -size().height * hidden});
            break;
        case AnimType::AlphaFade:
            ApplyFade(a);
            break;
        case AnimType::None:
            break;
        case AnimType::SwipeHorizontalRight:
            // The side depends on the direction of travel. At width 400 and openness 0.25 the
            // offset is -300 while opening and +300 while closing, so the panel comes in from the
            // left and goes out to the right.
            slide({(isOpen ? -1.0f : 1.0f) * size().width * hidden, 0});
            break;
        case AnimType::SwipeHorizontalLeft:
            slide({(isOpen ? 1.0f : -1.0f) * size().width * hidden, 0});
            break;
    }
    // Only the change of the animation offset moves the rectangle, so whatever offsets the
    // layout gave it stay.
    if (r && offsetMin != oldMin) r->SetOffsetMin(r->offsetMin() + (offsetMin - oldMin));
    if (r && offsetMax != oldMax) r->SetOffsetMax(r->offsetMax() + (offsetMax - oldMax));
    // An open panel is never put away, also when it is still at 0 in the frame it opened.
    if (lastAnim == 0 && !isOpen && animationType != AnimType::AlphaFade &&
        animationType != AnimType::None) {
        if (disableButtonWhenClosed)
            if (Button* b = OwnButton()) b->SetEnabled(false);
        // Nothing here brings the object back; OpenUI sets it active again before it aims the
        // animation at 1.
        if (!forceStayActive) gameObject()->SetActive(false);
    }
}

void AnimateUI::ApplyFade(float a) {
    Graphic* g = graphic.Get();
    if (CanvasGroup* group = GetComponent<CanvasGroup>()) {
        // The group fades the graphic with the children; fading both would square it.
        group->SetAlpha(a);
        // At alpha 0 the group must stop catching taps, or an invisible panel would block what
        // lies under it.
        group->SetBlocksRaycasts(a > 0);
        if (g) {
            g->SetColor(defaultColor);
            g->SetRaycastTarget(a > 0);
        }
        return;
    }
    if (!g) return;
    Color c = defaultColor;
    // Openness scales the graphic's own alpha, so an overlay with alpha 0.6 shows 0.3 halfway and
    // stops at 0.6 instead of turning opaque.
    c.a = a * defaultColor.a;
    g->SetColor(c);
    g->SetRaycastTarget(a > 0);
}

// ---------------- the lock ----------------

void AnimateUI::UpdateLock() {
    if (!lockWhenNotFullyOpen) return;
    const bool finished = FinishedAnimating();
    // The lock is wanted while the panel opens, while it closes and once it is closed; only a
    // fully open panel goes without. A closed panel that is put away keeps its lock switched on,
    // so the lock already covers it when it reopens. The next line makes the exception for closed
    // panels that stay active.
    bool show = !(isOpen && finished);
    if (!isOpen && finished && StaysActiveWhenClosed()) show = false;
    Text* lock = lockGraphic.Get();
    if (!lock) {
        // A closed panel put away needs none until it opens.
        if (!show || !gameObject()->activeInHierarchy()) return;
        lock = MakeLock();
    }
    if (lock->gameObject()->activeSelf() != show) lock->gameObject()->SetActive(show);
}

Text* AnimateUI::MakeLock() {
    // A copy of a panel that already had one brings its lock along.
    for (GameObject* child : gameObject()->children())
        if (child->name() == kLockName)
            if (Text* t = child->GetComponent<Text>()) {
                lockGraphic = Ref<Text>(t);
                return t;
            }
    GameObject* g = gameObject()->scene().CreateObject(kLockName, gameObject());
    g->SetLayer(gameObject()->layer());
    g->transform().SetLocalScale({1, 1, 1});
    auto* r = g->AddComponent<RectTransform>();
    // Anchors at opposite corners with zero offsets stretch the lock over the whole panel and keep
    // it covered when the panel is resized.
    r->SetAnchors({0, 0}, {1, 1});
    r->SetOffsets({0, 0}, {0, 0});
    // A panel that arranges its children (a row, a column) must not make room for its lock.
    g->AddComponent<LayoutElement>()->SetIgnoreLayout(true);
    auto* t = g->AddComponent<Text>();
    t->SetText("");
    g->AddComponent<Button>();  // catches the tap and does nothing with it
    // Remembered so that UpdateLock reuses this lock in later frames and does not search or build
    // again.
    lockGraphic = Ref<Text>(t);
    return t;
}

// ---------------- lifetime ----------------

void AnimateUI::OnDestroy() {
    // The entry may by now belong to another panel of the category, so it is removed only if it
    // still points here.
    if (!soleCategory.empty())
        if (auto it = openSoles.find(soleCategory); it != openSoles.end() && it->second == this)
            openSoles.erase(it);
    // Stack events were registered with this pointer, so the stack has to let go of the panel
    // before the object is gone.
    AssignedStack().Forget(this);
    if (openedByEvent && !Utils::IsShuttingDown()) {
        // Its close will never come: the queue moves on, from a frame of its own rather than
        // in the middle of this destruction.
        EventQueue::EventPtr event = std::move(openedByEvent);
        // The callback captures the event alone, since the panel no longer exists when it runs. If
        // no timeout can be set, the event ends right here so the queue does not stall.
        Utils::TimeoutCallback handle = Utils::SetTimeout([event] { event->End(); }, 0);
        if (handle == Utils::TimeoutCallback::None()) event->End();
    }
}

}  // namespace km
