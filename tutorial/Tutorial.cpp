/*
 * Counts taps on buttons and runs chains of such steps. RequireTap stores an entry in toTap under
 * the button's handle, together with a hand object and a click listener. The listener calls OnTap,
 * which counts down and, at zero, removes the entry, saves the step's name and runs the completion
 * action. RunChain hands in an action that calls RunChain for the next index, so a chain has at
 * most one step waiting. openTutorials mirrors the names of the named entries in toTap, so code
 * that removes an entry must also free its name.
 */
#include "tutorial/Tutorial.h"

#include "core/SaveHandler.h"
#include "core/Utils.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "services/EventsManager.h"
#include "tutorial/TappingHand.h"

namespace km {

KM_REGISTER_COMPONENT(Tutorial);

namespace {

std::string Key(const std::string& name) {
    return "tutorial_" + name;
}

}  // namespace

void Tutorial::Awake() {
    if (Tutorial* other = instance_.Get(); other && other != this)
        Log::Warning("Tutorial: a second tutorial on the scene takes over from the first");
    instance_ = Ref<Tutorial>(this);
    if (!gameObject()->GetComponentInParent<Canvas>())
        Log::Warning("Tutorial: not on a canvas, so its hands cannot be drawn");
}

void Tutorial::OnDestroy() {
    // The buttons may outlive the tutorial, so its listeners are taken off them here.
    for (auto& [handle, info] : toTap)
        if (Button* b = info.button.Get()) b->onClick.RemoveListener(info.listener);
    toTap.clear();
    openTutorials.clear();
    // If a later tutorial has taken over in Awake, the end of the earlier one must leave the
    // pointer alone.
    if (instance_.Get() == this) instance_.Reset();
}

bool Tutorial::FinishedTutorial(const std::string& tutorialName) {
    // Only a clean 1 counts: a marker of another type or value (a damaged or edited save)
    // reads as not finished, so the worst it does is show a hint once more.
    return SaveHandler::GetSavedInt(Key(tutorialName), 0) == 1;
}

void Tutorial::FinishedStage(const std::string& stageName) {
    EventsManager::TutorialStageCompleted(stageName);
}

void Tutorial::Finished() {
    EventsManager::TutorialCompleted();
}

void Tutorial::RequireTap(Button* b, int amount, const std::string& tutorialName, Action onFinish,
                          const std::string& description, Predicate shouldCount) {
    RequireTap(b, Vector3{}, amount, tutorialName, std::move(onFinish), description,
               std::move(shouldCount));
}

void Tutorial::RequireTap(Button* b, Vector3 displacement, int amount,
                          const std::string& tutorialName, Action onFinish,
                          const std::string& description, Predicate shouldCount) {
    if (Utils::IsShuttingDown()) return;
    const bool named = !tutorialName.empty();
    // Repeating a request is harmless: with 15 taps asked and 4 made, the entry stays at 11. The
    // onFinish of an ignored request is discarded, not run.
    if (named && (FinishedTutorial(tutorialName) || openTutorials.contains(tutorialName))) return;
    if (!b || b->IsDestroying() || b->gameObject()->IsDestroying()) {
        // Nothing to point at: the chain goes on, and the step, never shown, may come back.
        LogSkipped(tutorialName, "its button is missing");
        if (onFinish) onFinish();
        return;
    }
    // The Drop below frees the older entry's name, which cannot be this one, since an open name
    // has already returned above.
    if (named) openTutorials.insert(tutorialName);

    const Handle key = b->GetHandle();
    // A button holds one entry at a time. Merely overwriting the old one would leave its listener
    // on the button, and with the same key each tap would then count twice.
    if (auto it = toTap.find(key); it != toTap.end()) Drop(it, "a newer step took its button");

    ToTapInfo info;
    info.button = Ref<Button>(b);
    // An amount of 0 or less becomes 1, so the first counted tap finishes the step.
    info.left = std::max(1, amount);
    info.name = tutorialName;
    info.onFinish = std::move(onFinish);
    info.hand = Ref<GameObject>(MakeHand(*b, displacement, description, shouldCount));
    // The listener carries the handle, not a pointer into toTap, so it looks the entry up afresh
    // on each tap and does nothing once the entry has gone.
    info.listener =
        b->onClick.AddListener([self = Ref<Tutorial>(this), key, shouldCount]() mutable {
            if (Tutorial* t = self.Get()) t->OnTap(key, shouldCount);
        });
    toTap[key] = std::move(info);
}

GameObject* Tutorial::MakeHand(Button& b, Vector3 displacement, const std::string& description,
                               const Predicate& shouldCount) {
    GameObject* hand = ContentLibrary::Get().Instantiate(gameObject()->scene(), tappingHandPrefab,
                                                         {}, Quaternion{}, gameObject());
    if (!hand) {
        // The step still counts taps; only the picture is missing.
        Log::Error("Tutorial: no hand template '" + tappingHandPrefab + "'");
        return nullptr;
    }
    auto* th = hand->GetComponent<TappingHand>();
    if (!th) {
        Log::Error("Tutorial: the hand template '" + tappingHandPrefab + "' has no TappingHand");
        // Returned even without its component, so that the step still owns the object and destroys
        // it at its end.
        return hand;
    }
    th->target = Ref<GameObject>(b.gameObject());
    th->displacement = displacement;
    th->description = description;
    // Without a predicate the template's own isEnabled stays as it is.
    if (shouldCount) th->isEnabled = shouldCount;
    th->Follow();
    return hand;
}

// Handles one tap. shouldCount refers to the listener's own captured copy, so it is read only
// before that listener is removed.
void Tutorial::OnTap(Handle button, const Predicate& shouldCount) {
    auto it = toTap.find(button);
    if (it == toTap.end()) return;
    if (shouldCount && !shouldCount()) return;
    // With left at 2 the tap makes it 1 and returns; the next makes it 0 and goes on to finish the
    // step.
    if (--it->second.left > 0) return;

    // The entry leaves the map before onFinish runs, because that action may request a new step on
    // the same button. Were the entry still there, RequireTap would drop it as unfinished.
    ToTapInfo info = std::move(it->second);
    toTap.erase(it);
    if (Button* b = info.button.Get()) b->onClick.RemoveListener(info.listener);
    if (GameObject* hand = info.hand.Get()) gameObject()->scene().Destroy(hand);
    if (!info.name.empty()) {
        openTutorials.erase(info.name);
        // Saved before onFinish, so a chain continued from that action already sees this step as
        // finished.
        SaveHandler::SetInt(Key(info.name), 1, true);
    }
    if (info.onFinish) info.onFinish();
}

void Tutorial::Drop(Entries::iterator it, const char* why) {
    ToTapInfo& info = it->second;
    if (Button* b = info.button.Get()) b->onClick.RemoveListener(info.listener);
    if (GameObject* hand = info.hand.Get()) gameObject()->scene().Destroy(hand);
    if (!info.name.empty()) {
        openTutorials.erase(info.name);
        Log::Info("Tutorial: step '" + info.name + "' dropped unfinished: " + why);
    }
    // Comes last because info refers into the entry; the iterator is invalid afterwards.
    toTap.erase(it);
}

void Tutorial::LateUpdate() {
    for (auto it = toTap.begin(); it != toTap.end();) {
        // Drop erases the entry, so the following iterator is taken first; erasing from a map
        // leaves the others valid.
        auto next = std::next(it);
        Button* b = it->second.button.Get();
        if (!b || b->IsDestroying() || b->gameObject()->IsDestroying())
            Drop(it, "its button is gone");
        it = next;
    }
}

void Tutorial::StartChain(std::vector<Step> steps) {
    // The list is shared, as the delayed start and the completion action both need it after this
    // call has returned.
    RunChain(std::make_shared<std::vector<Step>>(std::move(steps)), 0);
}

void Tutorial::RunChain(std::shared_ptr<std::vector<Step>> steps, size_t at) {
    // Passes over finished steps: with the first two names saved, a start at 0 moves to 2. Unnamed
    // steps leave no marker, so they run again each time the chain starts.
    while (at < steps->size() && !(*steps)[at].name.empty() && FinishedTutorial((*steps)[at].name))
        ++at;
    if (at >= steps->size()) return;
    // Captures by value, since a delay can run it long after RunChain has returned and even after
    // the tutorial is gone.
    auto begin = [self = Ref<Tutorial>(this), steps, at] {
        Tutorial* t = self.Get();
        if (!t) return;
        const Step& s = (*steps)[at];
        Button* b = s.button ? s.button() : nullptr;
        if (!b || b->IsDestroying() || b->gameObject()->IsDestroying()) {
            // Passed over, not walked: what the step's end does (a stage reported to
            // analytics, a free booster) is for a player who did it; the chain goes on.
            t->LogSkipped(s.name, "its button is missing");
            t->RunChain(steps, at + 1);
            return;
        }
        t->RequireTap(
            b, s.displacement, s.amount, s.name,
            [self, steps, at] {
                // onDone may destroy the tutorial, so self is looked up only after it has run.
                if (const Action& done = (*steps)[at].onDone) done();
                if (Tutorial* t = self.Get()) t->RunChain(steps, at + 1);
            },
            s.description.empty() ? t->DescriptionFor(s.name) : s.description, s.shouldCount);
    };
    // The delay belongs to the step about to begin, so a chain resumed at a step with a delay of
    // 10 waits those 10 seconds too.
    if ((*steps)[at].delay > 0)
        Utils::SetTimeout(begin, (*steps)[at].delay, false, false);
    else
        begin();
}

std::string Tutorial::DescriptionFor(const std::string& tutorialName) const {
    auto it = descriptions.find(tutorialName);
    return it == descriptions.end() ? std::string{} : it->second;
}

// The returned pointer is valid only until the entry is erased, by a finishing tap or a drop.
const Tutorial::ToTapInfo* Tutorial::Waiting(const Button* b) const {
    if (!b) return nullptr;
    auto it = toTap.find(b->GetHandle());
    return it == toTap.end() ? nullptr : &it->second;
}

// Searches by name, as the map is keyed by button. The result is also null for a waiting step
// whose hand could not be made.
GameObject* Tutorial::HandOf(const std::string& tutorialName) const {
    for (const auto& [handle, info] : toTap)
        if (info.name == tutorialName) return info.hand.Get();
    return nullptr;
}

void Tutorial::LogSkipped(const std::string& name, const char* why) {
    // Unnamed steps share the empty name, so only the first of them to be skipped is logged.
    if (!loggedSkips_.insert(name).second) return;
    Log::Info("Tutorial: step '" + (name.empty() ? std::string("(unnamed)") : name) +
              "' skipped: " + why);
}

void Tutorial::Visit(FieldVisitor& v) {
    v.Field("tappingHandPrefab", tappingHandPrefab);
    v.Field("descriptions", descriptions);
}

}  // namespace km
