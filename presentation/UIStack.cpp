#include "presentation/UIStack.h"

#include <algorithm>

#include "core/Utils.h"
#include "engine/GameObject.h"
#include "presentation/AnimateUI.h"

namespace km {
namespace {
std::string NameOf(const Ref<AnimateUI>& panel) {
    AnimateUI* p = panel.Get();
    return p && p->gameObject() ? p->gameObject()->name() : std::string("(destroyed)");
}
}  // namespace

void UIStack::OpenUIEvent::Back() {
    if (AnimateUI* p = opened.Get()) p->CloseUI();
}
std::string UIStack::OpenUIEvent::ToString() const {
    return "OpenUI " + NameOf(opened);
}

void UIStack::CloseUIEvent::Back() {
    if (Utils::IsShuttingDown()) return;
    if (AnimateUI* p = closed.Get()) p->OpenUI();
}
std::string UIStack::CloseUIEvent::ToString() const {
    return "CloseUI " + NameOf(closed);
}

void UIStack::StackFrame::Back() {
    // An undo may register events (a panel reopened here closes its sole rival); they go to
    // whatever frame is under construction, never into this list while it is walked.
    for (size_t i = events.size(); i-- > 0;)
        if (i < events.size()) events[i]->Back();
}

UIStack& UIStack::Default() {
    static UIStack stack;
    return stack;
}

void UIStack::StartNewFrame(AnimateUI* caller) {
    auto frame = std::make_shared<StackFrame>();
    frame->caller = Ref<AnimateUI>(caller);
    topFrame = frame;
    frames.push_back(std::move(frame));
    NoteChange();
}

void UIStack::RegisterEvent(std::unique_ptr<StackEvent> e) {
    if (topFrame) topFrame->AddEvent(std::move(e));
}

bool UIStack::GoBack(AnimateUI* caller) {
    if (frames.empty()) return false;
    if (frames.back()->caller == caller) {
        // Held here: the undo may push or drop frames.
        std::shared_ptr<StackFrame> top = std::move(frames.back());
        frames.pop_back();
        NoteChange();
        top->Back();
    }
    return true;
}

void UIStack::CloseStack() {
    while (!frames.empty()) GoBack(frames.back()->caller.Get());
}

bool UIStack::Undo(const AnimateUI* caller) {
    auto it = std::find_if(
        frames.rbegin(), frames.rend(),
        [caller](const std::shared_ptr<StackFrame>& f) { return f->caller == caller; });
    if (it == frames.rend()) return false;
    // Held here, as in GoBack: the undo may push or drop frames.
    std::shared_ptr<StackFrame> frame = std::move(*it);
    frames.erase(std::next(it).base());
    NoteChange();
    frame->Back();
    return true;
}

bool UIStack::Holds(const AnimateUI* caller) const {
    return std::any_of(
        frames.begin(), frames.end(),
        [caller](const std::shared_ptr<StackFrame>& f) { return f->caller == caller; });
}

void UIStack::ClearStack() {
    topFrame.reset();
    frames.clear();
}

void UIStack::Forget(const AnimateUI* caller) {
    std::erase_if(frames, [caller](const std::shared_ptr<StackFrame>& f) {
        AnimateUI* c = f->caller.Get();
        return c == caller || c == nullptr;
    });
}

}  // namespace km
