/*
 * Turns controller documents into tables that play without name lookups, and caches the result.
 * Get answers from the cache or calls Load, which runs ControllerReader over the document and then
 * works out the slots each clip leaves at rest. The reader follows a chain of bases down to the
 * document that holds the states, carrying clip replacements along. It then reads parameters,
 * states, entry and transitions in that order, because the later parts refer to the earlier ones
 * by index. Faults are gathered as messages, and one is enough to give no controller.
 * ValidateContent goes around the cache.
 */
#include "engine/animation/AnimatorController.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/Content.h"
#include "engine/Log.h"

namespace km {
namespace {

// Strips spaces and tabs only; a text of nothing else comes back empty. " Speed " has a = 1 and b
// = 5, so 5 characters are kept.
std::string Trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t");
    return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

std::string Label(std::string_view id) { return std::string(id) + ".json"; }

// The requested document is depth 0, so up to eight bases can lie below it. Documents that build
// on each other in a circle end at this bound instead of recursing without end.
constexpr int kMaxBaseDepth = 8;

}  // namespace

// Fills `out` in place and goes on after most faults, so that one run reports many. After a
// failure `out` is only partly filled and has to be thrown away, as Load does.
struct ControllerReader {
    const ContentLibrary& library;
    std::vector<std::string>& errors;
    AnimatorController& out;
    // The document being read now. It changes on the way down to a base, so a message names the
    // document that holds the fault.
    std::string file;

    void Fail(const std::string& where, const std::string& what) { errors.push_back(file + ": " + where + ": " + what); }

    // `overrides` maps clip ids, as the states here write them, to the ids to load instead.
    bool Read(std::string_view id, const std::map<std::string, std::string>& overrides, int depth) {
        const nlohmann::json* doc = library.Document(id);
        file = Label(id);
        if (!doc) {
            errors.push_back(Label(id) + ": no such animation document");
            return false;
        }
        if (!doc->is_object()) {
            Fail("(root)", "expected an object");
            return false;
        }
        // A document with a base adds only its "clips" replacements; parameters, states and
        // transitions come from the document at the bottom of the chain.
        if (doc->contains("base")) return ReadDerived(*doc, overrides, depth);
        // The list may already hold messages from other documents, so success means that it did
        // not grow.
        size_t before = errors.size();
        ReadParameters(*doc);
        ReadStates(*doc, overrides);
        if (out.states_.empty()) Fail("states", "a controller needs at least one state");
        ReadEntry(*doc);
        ReadTransitions(*doc);
        return errors.size() == before;
    }

    // Merges this document's replacements with those of the documents built on it, then reads the
    // base with the result.
    bool ReadDerived(const nlohmann::json& doc, const std::map<std::string, std::string>& overrides, int depth) {
        if (!doc["base"].is_string()) {
            Fail("base", "expected a controller id");
            return false;
        }
        if (depth >= kMaxBaseDepth) {
            Fail("base", "controllers build on each other too deep (one builds on itself?)");
            return false;
        }
        // This document's replacements, then those of the documents built on it.
        std::map<std::string, std::string> combined;
        if (doc.contains("clips")) {
            if (!doc["clips"].is_object()) {
                Fail("clips", "expected an object of clip id to replacement clip id");
                return false;
            }
            for (auto it = doc["clips"].begin(); it != doc["clips"].end(); ++it) {
                if (!it->is_string()) {
                    Fail("clips." + it.key(), "expected a clip id");
                    return false;
                }
                std::string to = it->get<std::string>();
                // Follows a replacement through the document above: if this one turns walk into
                // limp and that one turns limp into crawl, the base's walk becomes crawl.
                auto o = overrides.find(to);
                combined[it.key()] = o == overrides.end() ? to : o->second;
            }
        }
        // Passes on replacements for ids not mentioned here. emplace leaves existing entries
        // alone, so where this document already replaces walk with limp, an outer entry for walk
        // has no effect; the outer document replaces limp instead.
        for (auto& [from, to] : overrides) combined.emplace(from, to);
        std::string base = doc["base"].get<std::string>();
        return Read(base, combined, depth + 1);
    }

    // A parameter is either a type name, as in "Speed": "float", or an object with "type" and an
    // optional "default".
    void ReadParameters(const nlohmann::json& doc) {
        if (!doc.contains("parameters")) return;
        const auto& ps = doc["parameters"];
        if (!ps.is_object()) {
            Fail("parameters", "expected an object of name to type");
            return;
        }
        for (auto it = ps.begin(); it != ps.end(); ++it) {
            AnimatorController::Parameter p;
            p.name = it.key();
            // Stays empty for a value of any other shape, which then ends in the type message
            // below.
            std::string type;
            if (it->is_string()) {
                type = it->get<std::string>();
            } else if (it->is_object() && it->contains("type") && (*it)["type"].is_string()) {
                type = (*it)["type"].get<std::string>();
                if (it->contains("default")) {
                    const auto& d = (*it)["default"];
                    // Defaults are stored as floats like the values Animator keeps, with true as 1
                    // and false as 0.
                    if (d.is_boolean()) p.defaultValue = d.get<bool>() ? 1.0f : 0.0f;
                    else if (d.is_number()) p.defaultValue = d.get<float>();
                    else Fail("parameters." + p.name + ".default", "expected a number or true/false");
                }
            }
            if (type == "float") p.type = AnimatorParameterType::Float;
            else if (type == "int") p.type = AnimatorParameterType::Int;
            else if (type == "bool") p.type = AnimatorParameterType::Bool;
            else if (type == "trigger") p.type = AnimatorParameterType::Trigger;
            else {
                Fail("parameters." + p.name, "type must be float, int, bool or trigger");
                // The parameter is left out, so conditions that name it are reported as well.
                continue;
            }
            out.parameters_.push_back(std::move(p));
        }
    }

    // Gives the clip's index, parsing it on first use; states that name the same clip share one
    // entry. Returns -1 with a message added when the clip is absent or faulty.
    int ClipIndex(const std::string& id, const std::string& where) {
        for (size_t i = 0; i < out.clipIds_.size(); ++i)
            if (out.clipIds_[i] == id) return static_cast<int>(i);
        const nlohmann::json* doc = library.Document(id);
        if (!doc) {
            Fail(where, "no clip '" + id + "'");
            return -1;
        }
        auto clip = AnimationClip::Parse(*doc, Label(id), errors);
        if (!clip) return -1;
        // clipIds_, clips_ and curveSlots_ share one index, so nothing is added until the clip has
        // parsed, and then all three grow together.
        out.clipIds_.push_back(id);
        out.clips_.push_back(clip);
        std::vector<int> slots;
        // A slot is one property of one object, shared by all clips of the controller. If walk and
        // run both turn "Torso/ArmR", their curves get the same slot, which is what lets a
        // cross-fade blend them.
        for (const auto& curve : clip->curves()) {
            int slot = -1;
            for (size_t s = 0; s < out.slots_.size(); ++s)
                if (out.slots_[s].path == curve.path && out.slots_[s].binding == curve.binding) slot = static_cast<int>(s);
            if (slot < 0) {
                slot = static_cast<int>(out.slots_.size());
                out.slots_.push_back({curve.path, curve.binding});
            }
            // Entry k belongs to curve k. Should two curves of a clip land on one slot, Animator
            // samples them in order and the later one shows.
            slots.push_back(slot);
        }
        out.curveSlots_.push_back(std::move(slots));
        return static_cast<int>(out.clips_.size()) - 1;
    }

    void ReadStates(const nlohmann::json& doc, const std::map<std::string, std::string>& overrides) {
        // An absent list becomes null, which is no array, so it gets the same message as a wrong
        // type.
        const auto& ss = doc.contains("states") ? doc["states"] : nlohmann::json();
        if (!ss.is_array()) {
            Fail("states", "expected a list of states");
            return;
        }
        for (size_t i = 0; i < ss.size(); ++i) {
            const auto& s = ss[i];
            std::string where = "states[" + std::to_string(i) + "]";
            if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
                Fail(where, "a state needs a \"name\"");
                continue;
            }
            AnimatorController::State st;
            st.name = s["name"].get<std::string>();
            // FindState sees only the states added so far, so the message falls on the second of
            // two equal names.
            if (out.FindState(st.name) >= 0) Fail(where + ".name", "a second state '" + st.name + "'");
            st.tag = s.value("tag", std::string());
            if (s.contains("clip")) {
                if (!s["clip"].is_string()) {
                    Fail(where + ".clip", "expected a clip id");
                } else {
                    std::string id = s["clip"].get<std::string>();
                    // The one place where replacements take effect. The lookup is done once, since
                    // ReadDerived has already followed the chains.
                    auto o = overrides.find(id);
                    st.clip = ClipIndex(o == overrides.end() ? id : o->second, where + ".clip");
                }
            }
            if (s.contains("speed")) {
                if (s["speed"].is_number()) st.speed = s["speed"].get<float>();
                else Fail(where + ".speed", "expected a number");
            }
            if (s.contains("loop")) {
                if (s["loop"].is_boolean()) st.loop = s["loop"].get<bool>();
                else Fail(where + ".loop", "expected true or false");
            }
            if (s.contains("speedParameter")) {
                std::string p = s["speedParameter"].is_string() ? s["speedParameter"].get<std::string>() : "";
                st.speedParameter = out.FindParameter(p);
                // The value multiplies the playing speed, so flags and triggers are refused. The
                // test for a negative index must come first, as the others index with it.
                if (st.speedParameter < 0 ||
                    (out.parameters_[st.speedParameter].type != AnimatorParameterType::Float &&
                     out.parameters_[st.speedParameter].type != AnimatorParameterType::Int))
                    Fail(where + ".speedParameter", "no float or int parameter '" + p + "'");
            }
            // Added even when one of its fields was faulty, so transitions that name the state do
            // not raise further messages.
            out.states_.push_back(std::move(st));
        }
    }

    // Optional; without it entry_ keeps its initial value. Must run after ReadStates, whose list
    // it searches.
    void ReadEntry(const nlohmann::json& doc) {
        if (!doc.contains("entry")) return;
        std::string e = doc["entry"].is_string() ? doc["entry"].get<std::string>() : "";
        out.entry_ = out.FindState(e);
        if (out.entry_ < 0) {
            Fail("entry", "no state '" + e + "'");
            out.entry_ = 0;
        }
    }

    // Reads "Speed > 0.1", "Grounded" or "!Grounded" into a parameter index, an operator and a
    // threshold. `cond` is only meaningful when this returns true.
    bool ReadCondition(const nlohmann::json& c, const std::string& where, AnimatorController::Condition& cond) {
        if (!c.is_string()) {
            Fail(where, "expected a condition text such as \"Speed > 0.1\"");
            return false;
        }
        std::string text = c.get<std::string>();
        static const std::pair<const char*, AnimatorController::Op> ops[] = {
            {"!=", AnimatorController::Op::NotEquals}, {"==", AnimatorController::Op::Equals},
            {">", AnimatorController::Op::Greater}, {"<", AnimatorController::Op::Less}};
        std::string name = Trim(text);
        bool compare = false;
        // Takes the first symbol of the table that occurs in the text. ">=" and "<=" are not
        // operators: "Speed >= 1" is split at ">" and leaves "= 1", which is refused as a number.
        for (auto& [sym, op] : ops) {
            size_t at = text.find(sym);
            if (at == std::string::npos) continue;
            name = Trim(std::string_view(text).substr(0, at));
            std::string value = Trim(std::string_view(text).substr(at + std::char_traits<char>::length(sym)));
            size_t used = 0;
            try {
                // stof stops at the first character that does not fit and throws when there is no
                // number or it is out of range. "0.1" uses 3 of 3 characters and passes; "0.1x"
                // uses 3 of 4 and is refused below.
                cond.threshold = std::stof(value, &used);
            } catch (...) {
                used = 0;
            }
            if (used == 0 || used != value.size()) {
                Fail(where, "'" + value + "' is not a number");
                return false;
            }
            cond.op = op;
            compare = true;
            break;
        }
        if (!compare) {
            cond.op = AnimatorController::Op::If;
            if (!name.empty() && name[0] == '!') {
                cond.op = AnimatorController::Op::IfNot;
                // Trimmed again so that "! Grounded" works too.
                name = Trim(std::string_view(name).substr(1));
            }
        }
        cond.parameter = out.FindParameter(name);
        if (cond.parameter < 0) {
            Fail(where, "no parameter '" + name + "'");
            return false;
        }
        auto type = out.parameters_[cond.parameter].type;
        bool flag = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
        // A comparison needs a number and a bare name needs a flag, so the two booleans must
        // differ. A trigger cannot be negated.
        if (compare == flag || (cond.op == AnimatorController::Op::IfNot && type == AnimatorParameterType::Trigger)) {
            Fail(where, compare ? "'" + name + "' is a flag: write \"" + name + "\" or \"!" + name + "\""
                                : "'" + name + "' is a number: compare it, as in \"" + name + " > 0\"");
            return false;
        }
        return true;
    }

    // Runs after all states are read, so a transition may name any of them whatever their order in
    // the document.
    void ReadTransitions(const nlohmann::json& doc) {
        if (!doc.contains("transitions")) return;
        const auto& ts = doc["transitions"];
        if (!ts.is_array()) {
            Fail("transitions", "expected a list");
            return;
        }
        for (size_t i = 0; i < ts.size(); ++i) {
            const auto& t = ts[i];
            std::string where = "transitions[" + std::to_string(i) + "]";
            if (!t.is_object()) {
                Fail(where, "expected an object");
                continue;
            }
            AnimatorController::Transition tr;
            std::string to = t.value("to", std::string());
            tr.to = out.FindState(to);
            if (tr.to < 0) Fail(where + ".to", "no state '" + to + "'");
            if (t.contains("exitTime")) {
                // Set even when the value is bad, so the transition is not also reported as having
                // neither conditions nor an exit time.
                tr.hasExitTime = true;
                if (t["exitTime"].is_number() && t["exitTime"].get<float>() >= 0) tr.exitTime = t["exitTime"].get<float>();
                else Fail(where + ".exitTime", "expected a normalised time of 0 or more");
            }
            if (t.contains("duration")) {
                if (t["duration"].is_number() && t["duration"].get<float>() >= 0) tr.duration = t["duration"].get<float>();
                else Fail(where + ".duration", "expected seconds, 0 or more");
            }
            tr.toSelf = t.value("toSelf", false);
            const auto conds = t.value("conditions", nlohmann::json::array());
            for (size_t k = 0; conds.is_array() && k < conds.size(); ++k) {
                AnimatorController::Condition c;
                if (ReadCondition(conds[k], where + ".conditions[" + std::to_string(k) + "]", c)) tr.conditions.push_back(c);
            }
            if (!conds.is_array()) Fail(where + ".conditions", "expected a list");
            // With neither, Animator::Holds would be true on every step. The document's own list
            // is tested too, so conditions that were refused above do not bring a second message.
            if (!tr.hasExitTime && tr.conditions.empty() && conds.is_array() && conds.empty())
                Fail(where, "a transition needs conditions or an exit time");
            std::vector<std::string> from;
            const auto f = t.value("from", nlohmann::json());
            if (f.is_string()) from.push_back(f.get<std::string>());
            else if (f.is_array())
                for (auto& x : f)
                    if (x.is_string()) from.push_back(x.get<std::string>());
            if (from.empty()) Fail(where + ".from", "expected a state, a list of states or \"*\"");
            // The unknown target is already reported, and its index of -1 must not reach a state's
            // list.
            if (tr.to < 0) continue;
            // Each named state gets its own copy: "from": ["Idle", "Run"] makes two. Copies are
            // appended in document order, which is the order Animator tries them in; "*" goes to
            // the list it tries before a state's own.
            for (auto& name : from) {
                if (name == "*") {
                    out.anyState_.push_back(tr);
                    continue;
                }
                int s = out.FindState(name);
                if (s < 0) Fail(where + ".from", "no state '" + name + "'");
                else out.states_[s].transitions.push_back(tr);
            }
        }
    }
};

// The index also addresses Animator's parameter values; -1 when there is none. Names are compared
// exactly, including case.
int AnimatorController::FindParameter(std::string_view name) const {
    for (size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindState(std::string_view name) const {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Reads afresh each time without touching the cache. Returns nullptr on any fault, with the
// reasons added to `errors`.
std::shared_ptr<const AnimatorController> AnimatorController::Load(const ContentLibrary& library, std::string_view id,
                                                                   std::vector<std::string>& errors) {
    auto controller = std::make_shared<AnimatorController>();
    ControllerReader reader{library, errors, *controller, Label(id)};
    if (!reader.Read(id, {}, 0)) return nullptr;
    // Must follow the whole read: slots_ grows with each new clip, so a list made earlier would
    // miss the slots of later clips.
    controller->FindRestSlots();
    return controller;
}

// Lists, per clip, the slots that none of its curves drive. With slots 0 to 2 and a clip driving 0
// and 2, its list is [1]. Curves and rest list together cover every slot, so Animator::Sample
// leaves no old value in its scratch pose.
void AnimatorController::FindRestSlots() {
    restSlots_.assign(curveSlots_.size(), {});
    for (size_t clip = 0; clip < curveSlots_.size(); ++clip) {
        std::vector<bool> driven(slots_.size(), false);
        for (int slot : curveSlots_[clip]) driven[static_cast<size_t>(slot)] = true;
        for (size_t slot = 0; slot < slots_.size(); ++slot)
            if (!driven[slot]) restSlots_[clip].push_back(static_cast<int>(slot));
    }
}

namespace {
// What a cached controller was built from. The two addresses are only compared, not followed.
struct CacheEntry {
    const ContentLibrary* library = nullptr;
    const nlohmann::json* document = nullptr;
    // Null when the document was faulty, so the failure itself is remembered.
    std::shared_ptr<const AnimatorController> controller;
};
// The transparent comparison lets Get search with a string_view without building a string.
std::map<std::string, CacheEntry, std::less<>>& Cache() {
    static std::map<std::string, CacheEntry, std::less<>> cache;
    return cache;
}
}  // namespace

std::shared_ptr<const AnimatorController> AnimatorController::Get(std::string_view id) {
    return Get(ContentLibrary::Get(), id);
}

// An entry counts only while the library and the controller's own document are at the same
// addresses. Documents of its bases and clips are not compared; ClearCache is the way to have
// those read again.
std::shared_ptr<const AnimatorController> AnimatorController::Get(const ContentLibrary& library, std::string_view id) {
    const nlohmann::json* doc = library.Document(id);
    auto& cache = Cache();
    auto it = cache.find(id);
    if (it != cache.end() && it->second.library == &library && it->second.document == doc) return it->second.controller;
    std::vector<std::string> errors;
    auto controller = Load(library, id, errors);
    for (auto& e : errors) Log::Error(e);  // once: a faulty controller is cached as absent
    // Replaces an outdated entry. Animators that hold the former controller keep it alive through
    // their own pointer.
    cache[std::string(id)] = {&library, doc, controller};
    return controller;
}

void AnimatorController::ClearCache() { Cache().clear(); }

// Checks every controller and clip below "animation", including those nothing refers to. Returns
// true when it adds no message, which is also the result when there is no such directory.
bool AnimatorController::ValidateContent(const ContentLibrary& library, std::vector<std::string>& errors) {
    namespace fs = std::filesystem;
    std::vector<std::string> ids;
    std::error_code ec;
    fs::path dir = library.Root() / "animation";
    if (!library.Root().empty() && fs::is_directory(dir, ec))
        for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file() && it->path().extension() == ".json")
                ids.push_back(fs::relative(it->path(), library.Root()).replace_extension().generic_string());
    // Directory order is unspecified; sorting keeps the messages in the same order from run to
    // run.
    std::sort(ids.begin(), ids.end());
    // A clip used by several controllers would report its faults once per user: keep one.
    std::vector<std::string> found;
    for (const auto& id : ids) {
        const nlohmann::json* doc = library.Document(id);
        if (!doc) continue;
        // Load rather than Get, so faults go to the caller instead of the log and the cache stays
        // as it was.
        if (id.rfind("animation/controllers/", 0) == 0) Load(library, id, found);
        else if (id.rfind("animation/clips/", 0) == 0) AnimationClip::Parse(*doc, Label(id), found);
    }
    // Only messages added from here on count as repeats; those the caller already had are not
    // compared.
    size_t before = errors.size();
    for (auto& e : found)
        if (std::find(errors.begin() + static_cast<std::ptrdiff_t>(before), errors.end(), e) == errors.end())
            errors.push_back(e);
    return errors.size() == before;
}

}  // namespace km
