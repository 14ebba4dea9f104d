#pragma once
// The tutorial: tap hints that point a hand at a button and wait until the player has tapped
// it a number of times. There is no script in one place; each feature asks for the steps it
// teaches and chains the next one from the completion action. A named step is remembered in
// the save ("tutorial_" + name = 1) once finished, so none is ever shown twice, and progress
// goes to analytics through the game events.
//
// A step needs its button. A request for a button that does not exist (a scene without that
// object, a screen not built) skips the step: nothing is shown or saved, and the completion
// action runs so that a chain goes on instead of getting stuck. A button destroyed while its
// hand is shown drops the step unfinished, without its action (whoever owned the action went
// with it); the feature asks again when its condition holds next.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Content.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace km {

class Button;
class GameObject;

class Tutorial : public Component {
public:
    KM_COMPONENT(Tutorial)
    static constexpr UpdateGroup kUpdateGroup = UpdateGroup::Presentation;

    using Action = std::function<void()>;
    using Predicate = std::function<bool()>;

    // Null when no tutorial is on the scene; every caller then goes on without hints.
    static Tutorial* Instance() { return instance_.Get(); }

    struct ToTapInfo {
        Ref<Button> button;
        int left = 0;          // taps still needed
        Ref<GameObject> hand;  // the hand shown for the step
        std::string name;      // the step, "" for an unnamed one
        int listener = 0;      // its tap listener on the button
        Action onFinish;
    };

    // One step of a chain. The button is looked up when the step begins, so a chain may name
    // buttons of screens that open later; a null result skips the step.
    struct Step {
        std::function<Button*()> button{};
        int amount = 1;
        std::string name{};
        Vector3 displacement{};
        std::string description{};
        Predicate shouldCount{};
        Action onDone{};  // after the step's last counted tap, before the next step begins
        float delay = 0;  // seconds of real time between the previous step and this one
    };

    // The hand template, instantiated once per step.
    std::string tappingHandPrefab = "tutorial/tapping_hand";
    // Hints shown beside the hand, by step name, for chain steps that give none.
    std::map<std::string, std::string> descriptions;

    // Shows the hand on `b` (with a `displacement` the fingertip sits that far off the
    // button's centre, pointing at it: world units for a button in the world, 100 reference
    // pixels per unit on a screen canvas) and waits for `amount`
    // counted taps, then runs `onFinish`. `shouldCount` decides whether a tap counts and
    // whether the hand is drawn. A named step that is finished or already shown is ignored.
    // The tap still does the button's own work; the tutorial only counts it.
    void RequireTap(Button* b, int amount, const std::string& tutorialName, Action onFinish = {},
                    const std::string& description = {}, Predicate shouldCount = {});
    void RequireTap(Button* b, Vector3 displacement, int amount, const std::string& tutorialName,
                    Action onFinish = {}, const std::string& description = {},
                    Predicate shouldCount = {});

    // Runs the steps one after another. Steps finished in an earlier run are passed over
    // (without their onDone), so a chain left half-way resumes where the player stopped.
    void StartChain(std::vector<Step> steps);

    // Sends "tutorial_stage_" + stageName to analytics, at most once per save.
    static void FinishedStage(const std::string& stageName);
    // Reports the whole tutorial complete ("tutorial_complete", at most once per save).
    static void Finished();
    // Whether the named step was finished in this save. A damaged marker counts as not.
    static bool FinishedTutorial(const std::string& tutorialName);

    // Whether the named step is shown now, waiting for its taps.
    bool IsShown(const std::string& tutorialName) const {
        return openTutorials.contains(tutorialName);
    }
    // The step waiting on `b`, or null.
    const ToTapInfo* Waiting(const Button* b) const;
    // The hand shown for a step, or null.
    GameObject* HandOf(const std::string& tutorialName) const;

    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;
    void Visit(FieldVisitor& v) override;

    // Keyed by the button's handle: a destroyed button's slot may be reused by a new one.
    struct HandleLess {
        bool operator()(Handle a, Handle b) const {
            return a.index != b.index ? a.index < b.index : a.generation < b.generation;
        }
    };
    std::map<Handle, ToTapInfo, HandleLess> toTap;
    std::set<std::string> openTutorials;

private:
    using Entries = std::map<Handle, ToTapInfo, HandleLess>;
    void OnTap(Handle button, const Predicate& shouldCount);
    GameObject* MakeHand(Button& b, Vector3 displacement, const std::string& description,
                         const Predicate& shouldCount);
    // Takes a step off without finishing it: its hand and listener go, its name is free again.
    void Drop(Entries::iterator it, const char* why);
    std::string DescriptionFor(const std::string& tutorialName) const;
    void RunChain(std::shared_ptr<std::vector<Step>> steps, size_t at);
    // Logs a skipped step once per name and run, so a request made every frame stays quiet.
    void LogSkipped(const std::string& name, const char* why);

    std::set<std::string> loggedSkips_;
    static inline Ref<Tutorial> instance_;
};

}  // namespace km
