#include "engine/animation/AnimationClip.h"

#include <algorithm>

#include "engine/PropertyPath.h"

namespace km {
namespace {

// Reads one key value for a property of `kind`; false when the shape does not fit.
bool ReadValue(const nlohmann::json& j, AnimValueKind kind, AnimationClip::Curve& curve, AnimValue& out) {
    auto num = [](const nlohmann::json& x, float& f) {
        if (!x.is_number()) return false;
        f = x.get<float>();
        return true;
    };
    switch (kind) {
        case AnimValueKind::Float: return num(j, out.f[0]);
        case AnimValueKind::Bool:
            if (!j.is_boolean()) return false;
            out = AnimValue::Of(j.get<bool>());
            return true;
        case AnimValueKind::Text:
            if (!j.is_string()) return false;
            // Each text has its own heap allocation, so the pointer in the value survives both
            // growth of the list and the move of the curve into the clip.
            curve.texts.push_back(std::make_unique<std::string>(j.get<std::string>()));
            out.text = curve.texts.back().get();
            return true;
        case AnimValueKind::Vector2:
            if (!j.is_array() || j.size() != 2) return false;
            return num(j[0], out.f[0]) && num(j[1], out.f[1]);
        case AnimValueKind::Vector3:
            if (curve.binding->angles && j.is_number()) {  // a turn about the view axis
                // A rotation key of 30 becomes (0, 0, 30).
                out = AnimValue::Of(Vector3{0, 0, j.get<float>()});
                return true;
            }
            if (!j.is_array() || j.size() < 2 || j.size() > 3) return false;
            for (size_t i = 0; i < j.size(); ++i)
                if (!num(j[i], out.f[i])) return false;
            // A 2-list leaves z alone for positions (flat parts sit at 0) and at 1 for scales.
            if (j.size() == 2)
                out.f[2] =
                    curve.property == "scale" || curve.property == "Transform.scale" ? 1.0f : 0.0f;
            return true;
        case AnimValueKind::Color:
            if (!j.is_array() || j.size() < 3 || j.size() > 4) return false;
            // Opaque unless the key has a fourth number, which the loop then writes over this.
            out.f[3] = 1;
            for (size_t i = 0; i < j.size(); ++i)
                if (!num(j[i], out.f[i])) return false;
            return true;
    }
    return false;
}

// Wording for Parse's fault message. A new kind needs a case here and in ReadValue, which refuses
// every value of a kind it has no case for.
const char* KindText(AnimValueKind k) {
    switch (k) {
        case AnimValueKind::Float: return "a number";
        case AnimValueKind::Vector2: return "a list of 2 numbers";
        case AnimValueKind::Vector3: return "a list of 2 or 3 numbers";
        case AnimValueKind::Color: return "a colour [r, g, b] or [r, g, b, a]";
        case AnimValueKind::Bool: return "true or false";
        case AnimValueKind::Text: return "a text";
    }
    return "?";
}

// Splits a property written as a path ("Frame/Bar:Image.fillAmount") into the curve's object
// path and the binding name ("Image.fillAmount"). False with a reason.
bool SplitPropertyPath(const std::string& text, std::string& objectPath, std::string& property,
                       std::string& error) {
    auto path = PropertyPath::Parse(text, &error);
    if (!path) return false;
    if (path->NamesObjectOnly()) {
        error = "names an object, not a property";
        return false;
    }
    // Joins component and fields with dots into the form Find looks up: "Transform", "position"
    // and "x" give "Transform.position.x".
    property = path->component;
    for (const auto& step : path->field) {
        if (step.IsIndex()) {
            error = "a list element cannot be animated";
            return false;
        }
        property += "." + step.name;
    }
    // "." and "" both name the animated object; one spelling lets their curves share a slot.
    objectPath = path->object == "." ? "" : path->object;
    return true;
}

}  // namespace

std::shared_ptr<const AnimationClip> AnimationClip::Parse(const nlohmann::json& doc, const std::string& file,
                                                          std::vector<std::string>& errors) {
    // The list may already hold messages from elsewhere, so success is judged by whether it grew
    // during this call.
    size_t before = errors.size();
    auto fail = [&](const std::string& where, const std::string& what) {
        errors.push_back(file + ": " + where + ": " + what);
    };
    auto clip = std::make_shared<AnimationClip>();
    if (!doc.is_object()) {
        fail("(root)", "expected an object");
        // Stops here because the value() lookup below throws on anything but an object.
        return nullptr;
    }
    if (!doc.contains("length") || !doc["length"].is_number() || !(doc["length"].get<float>() > 0)) {
        // A bad length does not end the parse: length_ stays 0 and the curves are still checked,
        // so their faults show up in the same run.
        fail("length", "must be a number of seconds above 0");
    } else {
        clip->length_ = doc["length"].get<float>();
    }
    // A missing "curves" counts as an empty list and gives a valid clip that drives nothing.
    const auto curves = doc.value("curves", nlohmann::json::array());
    if (!curves.is_array()) fail("curves", "expected a list");
    for (size_t i = 0; curves.is_array() && i < curves.size(); ++i) {
        const auto& c = curves[i];
        std::string where = "curves[" + std::to_string(i) + "]";
        if (!c.is_object() || !c.contains("property") || !c["property"].is_string()) {
            fail(where, "needs a \"property\"");
            continue;
        }
        Curve curve;
        // Tested before the value() call below, which would throw on a "path" of another type.
        if (c.contains("path") && !c["path"].is_string()) {
            fail(where + ".path", "expected a text");
            continue;
        }
        curve.path = c.value("path", std::string());
        curve.property = c["property"].get<std::string>();
        if (curve.property.find(':') != std::string::npos) {
            std::string objectPath, property, why;
            if (!SplitPropertyPath(curve.property, objectPath, property, why)) {
                fail(where + ".property", "'" + curve.property + "': " + why);
                continue;
            }
            if (c.contains("path") && !objectPath.empty()) {
                fail(where + ".property",
                     "'" + curve.property + "' names its object and so does \"path\": give one");
                continue;
            }
            // An object part of "." arrives here empty and leaves "path" in force.
            if (!objectPath.empty()) curve.path = objectPath;
            curve.property = property;
        }
        // Looked up only after the split, so both ways of writing a property end at the same
        // binding.
        curve.binding = AnimationBindings::Find(curve.property);
        if (!curve.binding) {
            fail(where + ".property", "unknown property '" + curve.property + "'");
            continue;
        }
        // Reads an easing name; false (with the fault added) when it is not one.
        auto easingAt = [&](const nlohmann::json& j, const std::string& at, Easing& out) {
            if (j.is_string() && Easings::FromName(j.get<std::string>(), out)) return true;
            fail(at, "unknown easing " + j.dump() + "; one of " + Easings::NameList());
            return false;
        };
        // An unknown name only adds its fault; the curve keeps its default easing while its keys
        // are checked too.
        if (c.contains("interpolation"))
            easingAt(c["interpolation"], where + ".interpolation", curve.easing);
        const bool discrete = curve.binding->discrete();
        if (discrete) curve.easing = Easing::Step;
        // The conditional makes a temporary copy, which the reference keeps alive for this pass of
        // the loop. The contains test is needed because a const json must not be indexed by a
        // missing key.
        const auto& keys = c.contains("keys") ? c["keys"] : nlohmann::json();
        if (!keys.is_array() || keys.empty()) {
            fail(where + ".keys", "needs at least one [time, value] key");
            continue;
        }
        for (size_t k = 0; k < keys.size(); ++k) {
            std::string kw = where + ".keys[" + std::to_string(k) + "]";
            const auto& key = keys[k];
            if (!key.is_array() || key.size() < 2 || key.size() > 3 || !key[0].is_number()) {
                fail(kw, "expected [time, value] or [time, value, easing]");
                continue;
            }
            // A third entry overrides the curve's easing for this key alone; on flags and texts it
            // is still checked, but Step is stored.
            Easing easing = curve.easing;
            if (key.size() == 3 && !easingAt(key[2], kw + "[2]", easing)) continue;
            float t = key[0].get<float>();
            // The small margin forgives rounding: in a clip of 0.8 s a key at 0.80005 passes and
            // one at 0.81 does not.
            if (t < 0 || t > clip->length_ + 1e-4f) fail(kw, "time " + key[0].dump() + " is outside the clip");
            // Equal times are allowed and make a jump: with keys [0.4, 1] and [0.4, 5] after an
            // earlier one, Sample at 0.4 gives 5.
            if (!curve.times.empty() && t < curve.times.back()) fail(kw, "keys must be in time order");
            AnimValue v;
            if (!ReadValue(key[1], curve.binding->kind, curve, v)) {
                fail(kw, std::string("'") + curve.property + "' takes " + KindText(curve.binding->kind));
                continue;
            }
            // The three lists grow together, and only once the value has been read, so one index
            // fits them all.
            curve.times.push_back(t);
            curve.values.push_back(v);
            curve.easings.push_back(discrete ? Easing::Step : easing);
        }
        clip->curves_.push_back(std::move(curve));
    }
    if (errors.size() != before) return nullptr;
    return clip;
}

AnimValue AnimationClip::Sample(const Curve& curve, float t) {
    uint32_t cursor = 0;
    return Sample(curve, t, cursor);
}

AnimValue AnimationClip::Sample(const Curve& curve, float t, uint32_t& cursor) {
    const auto& times = curve.times;
    // Written so that a time that is not a number stands at the first key: it falls through
    // every comparison, and the search would then point past the last key.
    if (!(t > times.front())) return curve.values.front();
    if (t >= times.back()) return curve.values.back();
    // i is the first key after t. Keys are in time order, so a span that holds t is that key.
    size_t i = cursor;
    if (!(i > 0 && i < times.size() && times[i - 1] <= t && t < times[i])) {
        i = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
        cursor = static_cast<uint32_t>(i);
    }
    const AnimValue& a = curve.values[i - 1];
    const Easing easing = curve.easings[i - 1];
    if (easing == Easing::Step) return a;
    const AnimValue& b = curve.values[i];
    float span = times[i] - times[i - 1];
    // Back and elastic go past the keys on purpose: the weight is not clamped.
    float u = span > 0 ? (t - times[i - 1]) / span : 1.0f;
    // Most parts move linearly; that is Easings::Apply's clamp and nothing more, without the call.
    float w = easing == Easing::Linear ? std::clamp(u, 0.0f, 1.0f) : Easings::Apply(easing, u);
    AnimValue out;
    for (int k = 0; k < 4; ++k) out.f[k] = a.f[k] + (b.f[k] - a.f[k]) * w;
    return out;
}

}  // namespace km
