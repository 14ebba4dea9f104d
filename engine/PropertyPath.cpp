/*
 * Addresses single fields in an object tree by text such as "Arm/Hand:Transform.position.x", and
 * reads, overrides and compares them through JSON. Parse splits the text, Locate finds the object
 * and wraps the addressed part in a FieldHost, and the host's Visit serves both directions: a
 * JsonFieldWriter takes a snapshot, a JsonFieldReader puts a value back. After a read without
 * errors, WriteProperty calls Commit and then resolves the references it collected. DiffProperties
 * takes the same snapshots of two trees and names their differences by paths in this syntax.
 */
#include "engine/PropertyPath.h"

#include <charconv>
#include <memory>

#include "engine/Content.h"
#include "engine/JsonFields.h"

namespace km {

using nlohmann::json;

// ---------------- parsing ----------------

namespace {
bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

bool IsDelimiter(char c) {
    return c == '.' || c == '[' || c == ']' || c == ':' || c == '/';
}

// Walks the text left to right, one step per name or bracketed index: "list[2].x" becomes the
// steps list, [2], x. On failure the steps found so far stay in the vector, so the caller has to
// drop it.
bool ParseField(std::string_view text, std::vector<PropertyPath::Step>& steps, std::string* error) {
    size_t i = 0;
    bool expectName = true;  // at the start and after a dot a name must follow
    while (i < text.size()) {
        if (text[i] == '[') {
            if (steps.empty()) return Fail(error, "a field must come before a list index");
            size_t close = text.find(']', i);
            if (close == std::string_view::npos) return Fail(error, "'[' without ']'");
            std::string_view digits = text.substr(i + 1, close - i - 1);
            size_t index = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            // from_chars stops at the first character that is no digit, so "2x" is caught by the
            // end check; "-1" and a number too large for size_t are caught by ec.
            if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
                return Fail(error, "a list index must be a whole number, found '" +
                                       std::string(digits) + "'");
            steps.push_back({{}, index});
            i = close + 1;
            expectName = false;
            if (i < text.size() && text[i] != '.' && text[i] != '[')
                return Fail(error, "expected '.' or '[' after ']'");
            continue;
        }
        if (text[i] == '.') {
            if (expectName) return Fail(error, "an empty field name");
            expectName = true;
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && !IsDelimiter(text[i])) ++i;
        // A ']', ':' or '/' lands here, as no branch above takes it. Without this return i would
        // never advance.
        if (i == start)
            return Fail(error, "unexpected '" + std::string(1, text[i]) + "' in the field");
        if (!expectName)
            return Fail(error,
                        "expected '.' before '" + std::string(text.substr(start, i - start)) + "'");
        steps.push_back({std::string(text.substr(start, i - start)), 0});
        expectName = false;
    }
    if (expectName)
        return Fail(error, steps.empty() ? "no field after the component" : "an empty field name");
    return true;
}
}  // namespace

// Cuts at the first colon, then at the first dot after it. Component and field are optional:
// "Arm/Hand" alone is valid and leaves both empty, and ":Transform" has an empty object part,
// which stands for the root.
std::optional<PropertyPath> PropertyPath::Parse(std::string_view text, std::string* error) {
    PropertyPath path;
    size_t colon = text.find(':');
    path.object = std::string(text.substr(0, colon));
    if (colon == std::string_view::npos) return path;
    std::string_view rest = text.substr(colon + 1);
    size_t dot = rest.find('.');
    std::string_view component = rest.substr(0, dot);
    if (component.empty()) {
        Fail(error, "no component after ':'");
        return std::nullopt;
    }
    for (char c : component)
        if (IsDelimiter(c)) {
            Fail(error, "a component type cannot hold '" + std::string(1, c) + "'");
            return std::nullopt;
        }
    path.component = std::string(component);
    if (dot == std::string_view::npos) return path;
    if (!ParseField(rest.substr(dot + 1), path.field, error)) return std::nullopt;
    return path;
}

// Indices attach without a dot, so list, [2], x gives "list[2].x", the text ParseField reads.
std::string PropertyPath::FieldText() const {
    std::string out;
    for (const Step& s : field) {
        if (s.IsIndex()) {
            out += "[" + std::to_string(s.index) + "]";
        } else {
            if (!out.empty()) out += '.';
            out += s.name;
        }
    }
    return out;
}

std::string PropertyPath::ToString() const {
    if (component.empty()) return object;
    std::string out = object + ":" + component;
    if (!field.empty()) out += "." + FieldText();
    return out;
}

// ---------------- what a path's component part stands for ----------------

namespace {

// Something with declared fields: a component, or the transform or object itself seen as one.
class FieldHost {
public:
    virtual ~FieldHost() = default;
    virtual void Visit(FieldVisitor& v) = 0;
    // Applies what a read changed.
    virtual void Commit() {}
};

// Passes the visitor on to the live component and holds no copy of its fields, so the empty Commit
// suffices.
class ComponentHost final : public FieldHost {
public:
    explicit ComponentHost(Component& c) : c_(c) {}
    void Visit(FieldVisitor& v) override { c_.Visit(v); }

private:
    Component& c_;
};

// Works on copies of the local position, rotation and scale, so a read that reports errors can be
// dropped by not calling Commit. Rotation is held as Euler angles in degrees.
class TransformHost final : public FieldHost {
public:
    explicit TransformHost(Transform& t)
        : t_(t),
          position_(t.localPosition()),
          rotation_(t.localRotation().EulerAngles()),
          scale_(t.localScale()) {}
    void Visit(FieldVisitor& v) override {
        v.Field("position", position_);
        v.Field("rotation", rotation_);
        if (!v.Enter("scale")) return;
        // As in a template, a single number is a uniform scale.
        auto* reader = dynamic_cast<JsonFieldReader*>(&v);
        if (reader && reader->Current().is_number()) {
            float uniform = 1;
            v.Value(uniform);
            scale_ = {uniform, uniform, uniform};
        } else {
            v.Value(scale_);
        }
        v.Leave();
    }
    // Only what was read is set: the rotation's way through Euler angles is not exact, and
    // setting a part marks the transform moved.
    void Commit() override {
        if (position_ != t_.localPosition()) t_.SetLocalPosition(position_);
        // An untouched copy came from this same conversion of the same quaternion, so it compares
        // equal and the stored rotation is not rebuilt.
        if (rotation_ != t_.localRotation().EulerAngles())
            t_.SetLocalRotation(Quaternion::Euler(rotation_));
        if (scale_ != t_.localScale()) t_.SetLocalScale(scale_);
    }

private:
    Transform& t_;
    Vector3 position_, rotation_, scale_;
};

// Holds copies until Commit, like TransformHost. The layer has two forms: it is written by name
// when it has one and as a number otherwise, and a read accepts either.
class ObjectHost final : public FieldHost {
public:
    explicit ObjectHost(GameObject& g)
        : g_(g), name_(g.name()), active_(g.activeSelf()), layer_(g.layer()) {}
    void Visit(FieldVisitor& v) override {
        v.Field("name", name_);
        v.Field("active", active_);
        if (!v.Enter("layer")) return;
        auto* reader = dynamic_cast<JsonFieldReader*>(&v);
        if (!reader) {
            std::string name(Layers::NameOf(layer_));
            if (name.empty())
                v.Value(layer_);
            else
                v.Value(name);
        } else if (reader->Current().is_string()) {
            std::string name;
            v.Value(name);
            int layer = Layers::FromName(name);
            if (layer < 0)
                v.Error("unknown layer '" + name + "'");
            else
                layer_ = layer;
        } else {
            // Read into a local first, so a number outside the range never reaches layer_.
            int layer = layer_;
            v.Value(layer);
            if (layer < 0 || layer > 31)
                v.Error("layer must be 0 to 31");
            else
                layer_ = layer;
        }
        v.Leave();
    }
    void Commit() override {
        if (name_ != g_.name()) g_.SetName(name_);
        if (layer_ != g_.layer()) g_.SetLayer(layer_);
        if (active_ != g_.activeSelf()) g_.SetActive(active_);
    }

private:
    GameObject& g_;
    std::string name_;
    bool active_;
    int layer_;
};

// The names Transform and GameObject are matched before any component is looked at; otherwise the
// first component of the type that is not being destroyed wins. The host keeps a reference to what
// it wraps and must not outlive it. With no match, the error tells an unregistered type from one
// this object merely lacks.
std::unique_ptr<FieldHost> HostFor(GameObject& g, const PropertyPath& path, std::string& error) {
    if (path.component == "Transform") return std::make_unique<TransformHost>(g.transform());
    if (path.component == "GameObject") return std::make_unique<ObjectHost>(g);
    for (auto& c : g.components())
        if (!c->IsDestroying() && c->TypeName() == path.component)
            return std::make_unique<ComponentHost>(*c);
    if (!ComponentRegistry::Find(path.component))
        error = "unknown component type '" + path.component + "'";
    else
        error = "object '" + path.object + "' has no " + path.component + " component";
    return nullptr;
}

// One element of a vector or colour, as its JSON list holds it.
std::optional<size_t> ElementIndex(const json& node, std::string_view name) {
    // Only a list of two to four numbers and a one-letter name qualify. For [5, 6, 7], "z" and "b"
    // both give 2, while "w" gives nothing because index 3 is past the end.
    if (!node.is_array() || node.size() < 2 || node.size() > 4 || name.size() != 1)
        return std::nullopt;
    for (auto& e : node)
        if (!e.is_number()) return std::nullopt;
    static constexpr std::string_view kXyzw = "xyzw", kRgba = "rgba";
    size_t i = kXyzw.find(name[0]);
    if (i == std::string_view::npos) i = kRgba.find(name[0]);
    if (i == std::string_view::npos || i >= node.size()) return std::nullopt;
    return i;
}

// The node one step further in, or null with a reason.
json* StepInto(json& node, const PropertyPath::Step& step, const std::string& sofar,
               std::string& error) {
    if (step.IsIndex()) {
        if (!node.is_array()) {
            error = "'" + sofar + "' is not a list";
            return nullptr;
        }
        if (step.index >= node.size()) {
            error = "'" + sofar + "' has " + std::to_string(node.size()) + " elements, no [" +
                    std::to_string(step.index) + "]";
            return nullptr;
        }
        return &node[step.index];
    }
    // An object is searched by key, a list of numbers by axis or channel letter. A missing key
    // drops through to the shared error below.
    if (node.is_object()) {
        auto it = node.find(step.name);
        if (it != node.end()) return &*it;
    } else if (auto i = ElementIndex(node, step.name)) {
        return &node[*i];
    }
    error = "'" + sofar + "' has no field '" + step.name + "'";
    return nullptr;
}

struct Located {
    GameObject* target = nullptr;
    std::unique_ptr<FieldHost> host;
};

std::optional<Located> Locate(GameObject& root, const PropertyPath& path,
                              const std::string& rootLabel, std::string& error) {
    if (path.component.empty() || path.field.empty()) {
        error =
            "'" + path.ToString() + "' names no field (expected \"Object/Path:Component.field\")";
        return std::nullopt;
    }
    Located at;
    at.target = ResolvePath(&root, path.object);
    if (!at.target) {
        error = "no object '" + path.object + "' in " +
                (rootLabel.empty() ? "'" + root.name() + "'" : rootLabel);
        return std::nullopt;
    }
    at.host = HostFor(*at.target, path, error);
    if (!at.host) return std::nullopt;
    return at;
}

// Takes a snapshot of the host's current fields. References inside `root` come out as paths
// relative to it, and edits to the result do not touch the host.
json Written(FieldHost& host, GameObject& root) {
    JsonFieldWriter writer(&root);
    host.Visit(writer);
    return writer.TakeResult();
}

}  // namespace

// Writes the whole host to JSON and walks down from there, so only fields the writer produces can
// be read. `out` is assigned only on success.
bool ReadProperty(GameObject& root, const PropertyPath& path, json& out, std::string& error) {
    auto at = Locate(root, path, {}, error);
    if (!at) return false;
    json whole = Written(*at->host, root);
    json* node = &whole;
    std::string sofar = path.component;
    for (const auto& step : path.field) {
        node = StepInto(*node, step, sofar, error);
        if (!node) return false;
        sofar += step.IsIndex() ? "[" + std::to_string(step.index) + "]" : "." + step.name;
    }
    out = *node;
    return true;
}

// Sets one field by building a small JSON patch and reading it back through the host. Returns true
// only if this call added no error; entries already in `errors` do not count against it.
bool WriteProperty(GameObject& root, const PropertyPath& path, const json& value,
                   const PropertySource& source, std::vector<std::string>& errors) {
    auto fail = [&](const std::string& message) {
        errors.push_back(source.file + ": " + source.where + ": " + message);
        return false;
    };
    std::string error;
    auto at = Locate(root, path, source.rootLabel, error);
    if (!at) return fail(error);
    const std::string& top = path.field.front().name;
    if (top == "type") return fail("the type of a component cannot be overridden");

    // Only the named top-level field is read back, so every other field keeps its value
    // untouched; a deeper path edits that field's current value in place.
    json patch = json::object();
    if (path.field.size() == 1) {
        patch[top] = value;
    } else {
        // With position [1, 2, 3], the path position.y and the value 9, the field is taken from
        // the snapshot, one element is replaced and the patch becomes {"position": [1, 9, 3]}.
        json whole = Written(*at->host, root);
        auto it = whole.find(top);
        if (it == whole.end())
            return fail(path.component + " has no field '" + top + "' that can be set in part");
        json field = std::move(*it);
        json* node = &field;
        std::string sofar = path.component + "." + top;
        for (size_t i = 1; i < path.field.size(); ++i) {
            node = StepInto(*node, path.field[i], sofar, error);
            if (!node) return fail(error);
            sofar += path.field[i].IsIndex() ? "[" + std::to_string(path.field[i].index) + "]"
                                             : "." + path.field[i].name;
        }
        // An element of a vector is a number; checked here, since the message the whole
        // vector's read would give points at the list instead of what was written.
        if (node->is_number() && !value.is_number())
            return fail("expected a number, found " + value.dump());
        *node = value;
        patch[top] = std::move(field);
    }

    size_t before = errors.size();
    std::vector<PendingReference> references;
    JsonFieldReader reader(patch, source.file, source.where, errors, &references, at->target);
    reader.ReportAt(source.where);
    if (source.templateExists) reader.SetTemplateLookup(source.templateExists);
    reader.BeginStruct();
    at->host->Visit(reader);
    reader.EndStruct();
    // Leaving before Commit drops the copies held by the transform and object hosts, so the live
    // object keeps its old values there.
    if (errors.size() != before) return false;
    at->host->Commit();
    std::string rootLabel = source.rootLabel.empty() ? "'" + root.name() + "'" : source.rootLabel;
    // Paths are looked up in the tree as it stands after Commit, a new name included. The loop
    // goes on after a failure, so each unresolved reference gets its own message.
    for (auto& r : references)
        if (!ResolveReference(root, r, rootLabel, error)) errors.push_back(r.where + ": " + error);
    return errors.size() == before;
}

// "Door:Lock" means the object of that name if there is one, otherwise the Lock component on Door.
// The assign callback decides whether the target fits; the code after it only works out why it did
// not.
bool ResolveReference(GameObject& root, const PendingReference& reference,
                      std::string_view rootLabel, std::string& error) {
    std::string objectPath = reference.path, component;
    // A path that leads to an object as it stands is taken as one, so an object whose name
    // holds a colon (a copy's reference to it is written by name) is still found.
    if (!ResolvePath(&root, objectPath)) {
        std::string reason;
        auto path = PropertyPath::Parse(reference.path, &reason);
        if (!path) {
            error = "not a reference: " + reason;
            return false;
        }
        if (!path->field.empty()) {
            error = "a reference names an object or a component, not a field ('" + reference.path +
                    "')";
            return false;
        }
        objectPath = path->object;
        component = path->component;
    }
    // Looked up again because objectPath may have been cut to the part before the colon. A path
    // without a colon that failed above fails here too.
    GameObject* target = ResolvePath(&root, objectPath);
    if (!target) {
        error = "no object '" + objectPath + "' in " + std::string(rootLabel);
        return false;
    }
    if (reference.assign(target, component)) return true;
    if (component.empty()) {
        error = "object '" + objectPath + "' has no component of the needed kind";
    } else {
        bool has = false;
        for (auto& c : target->components())
            has = has || (!c->IsDestroying() && c->TypeName() == component);
        error = "object '" + objectPath + "' " +
                (has ? "has a " + component + ", which is not of the needed kind"
                     : "has no " + component + " component");
    }
    return false;
}

// ---------------- differences ----------------

namespace {

// Collects path-to-value pairs in `out`, with the base tree as a and the changed one as b. What no
// override can express goes to `unexpressed`, which may be null.
struct Differ {
    json& out;
    std::vector<std::string>* unexpressed;

    void Note(const std::string& what) {
        if (unexpressed) unexpressed->push_back(what);
    }
    void Emit(const PropertyPath& path, const json& value) { out[path.ToString()] = value; }

    // Four elements are named as a colour, two or three as axes. ElementIndex takes either set of
    // letters at these sizes, so the names are understood on the way back.
    static std::string_view ElementName(size_t size, size_t i) {
        static constexpr std::string_view kXyzw[] = {"x", "y", "z", "w"},
                                          kRgba[] = {"r", "g", "b", "a"};
        return size == 4 ? kRgba[i] : kXyzw[i];
    }
    // Asking for "x" succeeds exactly when the node is a list of two to four numbers.
    static bool IsVector(const json& j) { return ElementIndex(j, "x").has_value(); }

    // Descends while both sides have the same shape and emits b at the point where they part.
    // `path` is shared by the whole recursion, so each push_back needs its pop_back before the
    // next step.
    void Value(const json& a, const json& b, PropertyPath& path) {
        if (a == b) return;
        // A missing "type" reads as null, so two objects without one count as alike. When the
        // types differ, b is written whole, since its fields need not belong to a's type.
        if (a.is_object() && b.is_object() && a.value("type", json()) == b.value("type", json())) {
            for (auto it = b.begin(); it != b.end(); ++it) {
                if (it.key() == "type") continue;
                path.field.push_back({it.key(), 0});
                auto same = a.find(it.key());
                if (same == a.end())
                    Emit(path, *it);
                else
                    Value(*same, *it, path);
                path.field.pop_back();
            }
            // An override can set a value but not remove one, so a field that only a has can
            // merely be noted.
            for (auto it = a.begin(); it != a.end(); ++it)
                if (!b.contains(it.key())) {
                    path.field.push_back({it.key(), 0});
                    Note(path.ToString() + ": has no value to write");
                    path.field.pop_back();
                }
            return;
        }
        if (a.is_array() && b.is_array() && a.size() == b.size()) {
            bool vector = IsVector(a) && IsVector(b);
            if (vector) {
                // A vector changed on every axis is written whole, as a person would.
                size_t changedAxes = 0;
                // [1, 2, 3] to [1, 5, 3] yields one entry for y with 5; to [4, 5, 6] all three
                // differ and the list is emitted once.
                for (size_t i = 0; i < a.size(); ++i) changedAxes += a[i] != b[i];
                if (changedAxes == a.size()) return Emit(path, b);
            }
            for (size_t i = 0; i < a.size(); ++i) {
                path.field.push_back(
                    vector ? PropertyPath::Step{std::string(ElementName(a.size(), i)), 0}
                           : PropertyPath::Step{{}, i});
                Value(a[i], b[i], path);
                path.field.pop_back();
            }
            return;
        }
        Emit(path, b);
    }

    // Each side is written relative to its own root, so references to objects at the same path
    // become the same text and do not show up as differences.
    void Host(FieldHost& a, GameObject& aRoot, FieldHost& b, GameObject& bRoot,
              PropertyPath& path) {
        Value(Written(a, aRoot), Written(b, bRoot), path);
    }

    void Object(GameObject& a, GameObject& aRoot, GameObject& b, GameObject& bRoot,
                const std::string& objectPath) {
        PropertyPath path;
        path.object = objectPath;
        path.component = "GameObject";
        ObjectHost ao(a), bo(b);
        Host(ao, aRoot, bo, bRoot, path);
        path.component = "Transform";
        TransformHost at(a.transform()), bt(b.transform());
        Host(at, aRoot, bt, bRoot, path);

        // A component without a type name could not be addressed in a path, so it is left out
        // along with those being destroyed.
        auto live = [](GameObject& g) {
            std::vector<Component*> list;
            for (auto& c : g.components())
                if (!c->IsDestroying() && !c->TypeName().empty()) list.push_back(c.get());
            return list;
        };
        auto ac = live(a), bc = live(b);
        std::string where = objectPath.empty() ? "(root)" : objectPath;
        for (size_t i = 0; i < std::max(ac.size(), bc.size()); ++i) {
            // Components are paired by position. After the first mismatch later pairs may no
            // longer belong together, so comparing stops, but the children below are still
            // visited.
            if (i >= ac.size() || i >= bc.size() || ac[i]->TypeName() != bc[i]->TypeName()) {
                Note(where + ": its components differ from the template's");
                break;
            }
            path.component = std::string(ac[i]->TypeName());
            ComponentHost ah(*ac[i]), bh(*bc[i]);
            Host(ah, aRoot, bh, bRoot, path);
        }

        auto children = [](GameObject& g) {
            std::vector<GameObject*> list;
            for (auto* ch : g.children())
                if (!ch->IsDestroying()) list.push_back(ch);
            return list;
        };
        auto ak = children(a), bk = children(b);
        if (ak.size() != bk.size()) Note(where + ": its children differ from the template's");
        // Children are paired by position too, and surplus ones are only noted. Paths use the
        // base's names, so a child renamed from Old to New gives "Old:GameObject.name" with the
        // value "New".
        for (size_t i = 0; i < std::min(ak.size(), bk.size()); ++i)
            Object(*ak[i], aRoot, *bk[i], bRoot,
                   objectPath.empty() ? ak[i]->name() : objectPath + "/" + ak[i]->name());
    }
};

}  // namespace

// The result maps path text to the value found in `changed`. An empty object alone does not prove
// the trees equal: missing components or children are reported only through `unexpressed`.
json DiffProperties(GameObject& base, GameObject& changed, std::vector<std::string>* unexpressed) {
    json out = json::object();
    Differ{out, unexpressed}.Object(base, base, changed, changed, "");
    return out;
}

}  // namespace km
