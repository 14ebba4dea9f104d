#pragma once
// A state machine of clips, read from a content document (its id is the document's path
// below content/ without ".json", e.g. "animation/controllers/humanoid"):
//
//   { "parameters": { "Speed": "float", "AnimType": "int", "IsAttacking": "bool", "Hit": "trigger",
//                     "AttackSpeed": { "type": "float", "default": 1 } },
//     "entry": "Idle",
//     "states": [
//       { "name": "Idle", "clip": "animation/clips/idle" },
//       { "name": "Walk", "clip": "animation/clips/walk", "speed": 0.7, "speedParameter": "Speed" },
//       { "name": "Attack0", "tag": "attack", "clip": "animation/clips/slash", "loop": false,
//         "speedParameter": "AttackSpeed" } ],
//     "transitions": [
//       { "from": "Idle", "to": "Walk", "conditions": ["Speed > 0.1"], "duration": 0.1 },
//       { "from": "Attack0", "to": "Idle", "exitTime": 1, "duration": 0.1 },
//       { "from": "*", "to": "Hit", "conditions": ["Hit"] } ] }
//
// Conditions: "Flag" (bool true, or a set trigger, which the transition consumes), "!Flag",
// "P > x", "P < x", "P == x", "P != x" (int or float parameters). "from" is a state, a list
// of states, or "*" for any state; an any-state transition never leads back into the state
// it leaves unless "toSelf" is true. "exitTime" (normalised) holds a transition back until
// the state has played that far (in any loop of a looping state). "duration" is the
// cross-fade in seconds (default 0.1).
//
// A document may instead reuse another controller with other clips:
//   { "base": "animation/controllers/humanoid",
//     "clips": { "animation/clips/slash": "animation/clips/bow_shot" } }

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationClip.h"

namespace km {

class ContentLibrary;

enum class AnimatorParameterType : uint8_t { Float, Int, Bool, Trigger };

class AnimatorController {
public:
    struct Parameter {
        std::string name;
        AnimatorParameterType type = AnimatorParameterType::Float;
        float defaultValue = 0;  // ints and bools too (0 / 1)
    };
    enum class Op : uint8_t { If, IfNot, Greater, Less, Equals, NotEquals };
    struct Condition {
        int parameter = -1;
        Op op = Op::If;
        float threshold = 0;
    };
    struct Transition {
        int to = -1;
        std::vector<Condition> conditions;
        bool hasExitTime = false;
        float exitTime = 1;
        float duration = 0.1f;
        bool toSelf = false;
    };
    struct State {
        std::string name, tag;
        int clip = -1;  // index into clips(), -1 for an empty state
        float speed = 1;
        int speedParameter = -1;
        bool loop = true;
        std::vector<Transition> transitions;
    };
    // One property of one object that some clip animates; clips address slots by index.
    struct Slot {
        std::string path;
        const PropertyBinding* binding = nullptr;
    };

    // The controller of document `id` in `library`, read once and shared. nullptr (with the
    // faults logged once) when the document is missing or faulty.
    static std::shared_ptr<const AnimatorController> Get(std::string_view id);
    static std::shared_ptr<const AnimatorController> Get(const ContentLibrary& library, std::string_view id);
    // Reads without the cache; faults go to `errors`.
    static std::shared_ptr<const AnimatorController> Load(const ContentLibrary& library, std::string_view id,
                                                          std::vector<std::string>& errors);
    // Checks every controller and clip document under the library's animation/ folder; one
    // message per fault. The boot calls it after loading content, so bad animation content
    // stops start-up like a bad template does.
    static bool ValidateContent(const ContentLibrary& library, std::vector<std::string>& errors);
    // Forgets cached controllers (a test that swaps the content library).
    static void ClearCache();

    const std::vector<Parameter>& parameters() const { return parameters_; }
    int FindParameter(std::string_view name) const;
    const std::vector<State>& states() const { return states_; }
    int FindState(std::string_view name) const;
    int entryState() const { return entry_; }
    const std::vector<Transition>& anyStateTransitions() const { return anyState_; }
    const std::vector<std::shared_ptr<const AnimationClip>>& clips() const { return clips_; }
    const std::vector<Slot>& slots() const { return slots_; }
    // Slot of each curve of clip `clip`, parallel to its curves.
    const std::vector<int>& curveSlots(int clip) const { return curveSlots_[clip]; }
    // The slots no curve of clip `clip` drives: they stay at rest while it plays.
    const std::vector<int>& restSlots(int clip) const { return restSlots_[clip]; }

private:
    std::vector<Parameter> parameters_;
    std::vector<State> states_;
    std::vector<Transition> anyState_;
    std::vector<std::shared_ptr<const AnimationClip>> clips_;
    std::vector<std::string> clipIds_;
    std::vector<Slot> slots_;
    std::vector<std::vector<int>> curveSlots_;
    std::vector<std::vector<int>> restSlots_;  // found once every clip is read
    int entry_ = 0;

    void FindRestSlots();

    friend struct ControllerReader;
};

}  // namespace km
