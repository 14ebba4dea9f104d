#pragma once
// The back-navigation stack. Each panel opened in the stack (AnimateUI::OpenInStack) gets a
// frame recording everything opened and closed while it opened; going back for that panel
// undoes exactly that frame, newest first: what it opened closes again and what it closed
// opens again. There is one stack, UIStack::Default(); it is a plain object, not a component.
//
// Only one frame is under construction at a time: EndFrame clears it even when a nested
// OpenInStack began it, so what an outer opening does after a nested one is not recorded.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Ref.h"

namespace km {

class AnimateUI;

class UIStack {
public:
    class StackEvent {
    public:
        virtual ~StackEvent() = default;
        virtual void Back() = 0;
        // For logs: "OpenUI Options", "CloseUI MainMenu", "Important custom function".
        virtual std::string ToString() const = 0;
    };
    class OpenUIEvent final : public StackEvent {
    public:
        explicit OpenUIEvent(AnimateUI* panel) : opened(panel) {}
        Ref<AnimateUI> opened;
        void Back() override;
        std::string ToString() const override;
    };
    class CloseUIEvent final : public StackEvent {
    public:
        explicit CloseUIEvent(AnimateUI* panel) : closed(panel) {}
        Ref<AnimateUI> closed;
        // Reopens the panel, except while the application shuts down: the quit closes
        // everything and nothing should reappear on the way out.
        void Back() override;
        std::string ToString() const override;
    };
    class CustomEvent final : public StackEvent {
    public:
        explicit CustomEvent(std::function<void()> action) : onBack(std::move(action)) {}
        std::function<void()> onBack;
        void Back() override {
            if (onBack) onBack();
        }
        std::string ToString() const override { return "Important custom function"; }
    };

    struct StackFrame {
        Ref<AnimateUI> caller;
        std::vector<std::unique_ptr<StackEvent>> events;  // in the order registered
        // Undoes the events from the last registered to the first.
        void Back();
        void AddEvent(std::unique_ptr<StackEvent> e) { events.push_back(std::move(e)); }
    };

    // The only stack, made on first use.
    static UIStack& Default();

    // The top frame, or null when the stack is empty.
    StackFrame* Peek() const { return frames.empty() ? nullptr : frames.back().get(); }
    // Pushes a frame for `caller` and makes it the frame under construction.
    void StartNewFrame(AnimateUI* caller);
    // Ends construction; the frame stays on the stack.
    void EndFrame() { topFrame.reset(); }
    // Appends to the frame under construction; without one the event is dropped, so panels
    // opened or closed outside OpenInStack leave no trace here.
    void RegisterEvent(std::unique_ptr<StackEvent> e);
    // False on an empty stack. Otherwise undoes the top frame when `caller` opened it, and
    // returns true either way (another panel's frame stays untouched).
    bool GoBack(AnimateUI* caller);
    // Undoes every frame, newest first.
    void CloseStack();
    // Undoes the newest frame `caller` opened wherever it stands, leaving the frames above it
    // as they are: for a screen left by another way than its own back (the map, when the
    // battle reopens under a window opened over it). False when the caller has no frame.
    bool Undo(const AnimateUI* caller);
    // Whether any frame on the stack was opened by `caller`.
    bool Holds(const AnimateUI* caller) const;
    // Forgets every frame without undoing anything.
    void ClearStack();
    // A destroyed panel can never go back on its frames, and they would keep the stack from
    // ever being empty again (the back key would stop reaching the exit dialog): they are
    // dropped without being undone, since what they touched is usually going away with it.
    void Forget(const AnimateUI* caller);

    size_t Count() const { return frames.size(); }
    // Bumped by every frame pushed or undone and every panel opened or closed: a back press
    // is taken by the first panel whose reaction changed something (see AnimateUI).
    static uint64_t Changes() { return changes_; }

    std::shared_ptr<StackFrame> topFrame;             // the frame under construction, or null
    std::vector<std::shared_ptr<StackFrame>> frames;  // last in, first out

private:
    friend class AnimateUI;
    static void NoteChange() { ++changes_; }
    static inline uint64_t changes_ = 0;
};

}  // namespace km
