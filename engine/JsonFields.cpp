/*
 * Walks JSON in step with the fields a component declares. Both visitors keep a stack whose top is
 * the value being visited: Enter and EnterElement push, Leave and LeaveElement pop, so the calls
 * must pair up. The reader's frames point into the caller's document, which must outlive the
 * reader and stay unchanged; a bad value adds an error instead of stopping the walk. The writer
 * builds each value on its own stack and moves it into its parent on leaving. The two path
 * functions at the end turn an object into reference text and back.
 */
#include "engine/JsonFields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace km {

using nlohmann::json;

namespace {
std::string Shown(const json& j) {
    std::string s = j.dump();
    // A longer dump keeps 57 characters plus three dots, 60 in all, so one large node cannot swamp
    // the message.
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}
}  // namespace

// ---------------- reader ----------------

JsonFieldReader::JsonFieldReader(const json& node, std::string file, std::string basePath,
                                 std::vector<std::string>& errors,
                                 std::vector<PendingReference>* references, GameObject* self)
    : file_(std::move(file)),
      basePath_(std::move(basePath)),
      errors_(errors),
      references_(references),
      self_(self) {
    stack_.reserve(8);
    consumed_.reserve(16);
    stack_.push_back({&node, {}});
}

std::string JsonFieldReader::PathText() const {
    std::string p = basePath_;
    // Starts at 1 because frame 0 is the node given to the constructor, which basePath_ already
    // names. Base "children[2]", field "slots", element 1, field "holder" gives
    // "children[2].slots[1].holder". A key that itself starts with '[' is joined without a dot.
    for (size_t i = 1; i < stack_.size(); ++i) {
        const Frame& f = stack_[i];
        if (f.element != kNoElement) {
            p.append("[").append(std::to_string(f.element)).append("]");
        } else if (!f.key.empty()) {
            if (!p.empty() && f.key.front() != '[') p += '.';
            p += f.key;
        }
    }
    return p;
}

std::string JsonFieldReader::Where() const {
    return file_ + ": " + (reportAt_ ? *reportAt_ : PathText());
}

void JsonFieldReader::Error(std::string_view message) {
    errors_.push_back(Where() + ": " + std::string(message));
}

void JsonFieldReader::TypeError(std::string_view expected) {
    Error("expected " + std::string(expected) + ", found " + Shown(Node()));
}

// A missing key is no error: the result is false and nothing is pushed, so Leave may only follow a
// true result.
bool JsonFieldReader::Enter(std::string_view name) {
    const json& n = Node();
    if (!n.is_object()) return false;
    auto it = n.find(name);
    if (it == n.end()) return false;
    // Recorded before the child frame is pushed, so the key belongs to the parent. With nothing
    // consumed yet, this key takes entry 0 and the child's own keys start at 1.
    consumed_.push_back(&it.key());
    stack_.push_back({&*it, it.key(), kNoElement, consumed_.size()});
    return true;
}

void JsonFieldReader::Leave() {
    // Forgets the keys read inside this node but keeps the node's own key, which sits just below
    // consumedFrom, so the parent still counts it as read.
    consumed_.resize(stack_.back().consumedFrom);
    stack_.pop_back();
}

void JsonFieldReader::Value(bool& v) {
    if (Node().is_boolean())
        v = Node().get<bool>();
    else
        TypeError("true or false");
}

bool JsonFieldReader::Number(double& out) {
    if (!Node().is_number()) return false;
    out = Node().get<double>();
    return true;
}

void JsonFieldReader::Value(int& v) {
    double d;
    // Both int limits are exact in a double, so the comparison has no rounding edge. 3.0 passes as
    // 3, while 3.5 and 3e9 are refused; the range must be tested first because an out-of-range
    // cast is undefined.
    if (!Number(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        TypeError("a whole number");
        return;
    }
    v = static_cast<int>(d);
}

void JsonFieldReader::Value(int64_t& v) {
    // Does not go through Number, since a double holds whole numbers exactly only up to 2^53. As a
    // result 3.0 is refused here although the int overload takes it.
    if (Node().is_number_integer())
        v = Node().get<int64_t>();
    else
        TypeError("a whole number");
}

void JsonFieldReader::Value(float& v) {
    double d;
    // A double such as 1e39 has no float counterpart, so it is reported instead of converted.
    if (!Number(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        TypeError("a number");
        return;
    }
    v = static_cast<float>(d);
}

void JsonFieldReader::Value(double& v) {
    if (!Number(v)) TypeError("a number");
}

void JsonFieldReader::Value(std::string& v) {
    if (Node().is_string())
        v = Node().get<std::string>();
    else
        TypeError("a text");
}

void JsonFieldReader::Value(Vector2& v) {
    const json& n = Node();
    if (n.is_array() && n.size() == 2 && n[0].is_number() && n[1].is_number())
        v = {n[0].get<float>(), n[1].get<float>()};
    else
        TypeError("[x, y]");
}

void JsonFieldReader::Value(Vector3& v) {
    const json& n = Node();
    // Two numbers are enough: [4, 5] becomes (4, 5, 0).
    if (n.is_array() && (n.size() == 3 || n.size() == 2) &&
        std::all_of(n.begin(), n.end(), [](auto& e) { return e.is_number(); }))
        v = {n[0].get<float>(), n[1].get<float>(), n.size() == 3 ? n[2].get<float>() : 0.0f};
    else
        TypeError("[x, y, z]");
}

void JsonFieldReader::Value(Color& v) {
    const json& n = Node();
    if (n.is_string()) {
        // "#RRGGBB" or "#RRGGBBAA"
        std::string s = n.get<std::string>();
        unsigned value = 0;
        if (s.size() >= 7 && s[0] == '#' &&
            std::from_chars(s.data() + 1, s.data() + s.size(), value, 16).ec == std::errc{} &&
            (s.size() == 7 || s.size() == 9)) {
            // Six digits carry no alpha, so they move up one byte and get a full one: "#FF8000"
            // parses to 0xFF8000, becomes 0xFF8000FF and yields (1, 0.502, 0, 1). Both lengths
            // then unpack the same way.
            if (s.size() == 7) value = (value << 8) | 0xFF;
            v = {((value >> 24) & 0xFF) / 255.0f, ((value >> 16) & 0xFF) / 255.0f,
                 ((value >> 8) & 0xFF) / 255.0f, (value & 0xFF) / 255.0f};
            return;
        }
    } else if (n.is_array() && (n.size() == 3 || n.size() == 4) &&
               std::all_of(n.begin(), n.end(), [](auto& e) { return e.is_number(); })) {
        // Array components are taken as they stand, neither scaled nor clamped, and a missing
        // alpha is 1.
        v = {n[0].get<float>(), n[1].get<float>(), n[2].get<float>(),
             n.size() == 4 ? n[3].get<float>() : 1.0f};
        return;
    }
    TypeError("a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a])");
}

void JsonFieldReader::EnumValue(int& v, std::span<const std::string_view> names) {
    const json& n = Node();
    if (n.is_string()) {
        std::string s = n.get<std::string>();
        // The position in names is the stored value: with names A, B, C the text "B" gives 1. An
        // unknown text lists the accepted names in its error and leaves v alone.
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == s) {
                v = static_cast<int>(i);
                return;
            }
        std::string message = "unknown value " + Shown(n);
        for (size_t i = 0; i < names.size(); ++i) {
            message.append(i == 0 ? " (one of: " : ", ");
            message.append(names[i]);
        }
        if (!names.empty()) message.append(")");
        Error(message);
        return;
    }
    // With a name list a number must be an index into it, so three names accept 0 to 2; with an
    // empty list there is nothing to check against and the number is taken as is.
    if (n.is_number_integer() &&
        (names.empty() || (n.get<int64_t>() >= 0 && n.get<size_t>() < names.size()))) {
        v = n.get<int>();
        return;
    }
    TypeError(names.empty() ? "a whole number" : "a name");
}

void JsonFieldReader::Reference(GameObject*, ReferenceAssign assign) {
    const json& n = Node();
    // Handled before the references_ check, so an explicit null clears the field even where
    // references are not allowed.
    if (n.is_null()) {
        assign(nullptr, {});
        return;
    }
    if (!n.is_string()) {
        TypeError("a path inside the template");
        return;
    }
    if (!references_) {
        Error("references are not allowed here");
        return;
    }
    // Only queued, because the target may not exist yet. Where() is captured now, since the stack
    // that describes this place will have moved on by the time the path is resolved.
    references_->push_back({n.get<std::string>(), Where(), self_, std::move(assign)});
}

void JsonFieldReader::TemplateIdValue(std::string& id) {
    // Comparing the error count tells whether Value refused the node, which avoids a second
    // message about the stale id. An empty id, or a reader without a lookup, passes unchecked.
    size_t before = errors_.size();
    Value(id);
    if (errors_.size() == before && !id.empty() && templateExists_ && !templateExists_(id))
        Error("no template '" + id + "'");
}

size_t JsonFieldReader::BeginArray(size_t) {
    if (!Node().is_array()) {
        TypeError("a list");
        // Zero makes the caller's element loop do nothing, so a wrong type costs one error, not
        // one per element.
        return 0;
    }
    return Node().size();
}

void JsonFieldReader::EnterElement(size_t index) {
    // The index must be below the size BeginArray returned, as the const lookup has no bounds
    // check. An element has no key, so nothing is added to consumed_.
    stack_.push_back({&Node()[index], {}, index, consumed_.size()});
}
void JsonFieldReader::LeaveElement() {
    consumed_.resize(stack_.back().consumedFrom);
    stack_.pop_back();
}
void JsonFieldReader::EndArray() {}

std::vector<std::string> JsonFieldReader::BeginMap(const std::vector<std::string>&) {
    std::vector<std::string> keys;
    if (!Node().is_object()) {
        TypeError("an object");
        return keys;
    }
    for (auto it = Node().begin(); it != Node().end(); ++it) keys.push_back(it.key());
    return keys;
}
void JsonFieldReader::EndMap() {}

void JsonFieldReader::BeginStruct() {
    if (!Node().is_object()) TypeError("an object");
    stack_.back().checkKeys = true;
    // Starts the struct with no key counted as read, so that EndStruct judges only what was
    // entered in between.
    consumed_.resize(stack_.back().consumedFrom);
}

void JsonFieldReader::EndStruct() {
    // "type" is let through because TypeTag looks it up directly, without Enter, and so never
    // marks it as consumed.
    if (stack_.back().checkKeys) CheckUnknownKeys({"type"});
    stack_.back().checkKeys = false;
}

void JsonFieldReader::CheckUnknownKeys(std::initializer_list<std::string_view> alsoAllowed) {
    const json& n = Node();
    if (!n.is_object()) return;
    const auto consumedFrom =
        consumed_.begin() + static_cast<std::ptrdiff_t>(stack_.back().consumedFrom);
    for (auto it = n.begin(); it != n.end(); ++it) {
        const std::string& k = it.key();
        // Compares addresses, not text: Enter stored pointers to this object's own key strings. It
        // works only while this node is the top frame, with its children already left.
        if (std::find(consumedFrom, consumed_.end(), &k) != consumed_.end()) continue;
        if (std::find(alsoAllowed.begin(), alsoAllowed.end(), k) != alsoAllowed.end()) continue;
        if (!k.empty() && k[0] == '#') continue;  // "#comment" keys are notes for designers
        Error("unknown field '" + k + "'");
    }
}

void JsonFieldReader::TypeTag(std::string& typeName) {
    const json& n = Node();
    auto it = n.is_object() ? n.find("type") : n.end();
    if (it == n.end() || !it->is_string()) {
        Error("missing \"type\"");
        typeName.clear();
        return;
    }
    typeName = it->get<std::string>();
}

// ---------------- writer ----------------

JsonFieldWriter::JsonFieldWriter(GameObject* root) : root_(root) {
    stack_.push_back(json::object());
}

bool JsonFieldWriter::Enter(std::string_view name) {
    keys_.emplace_back(name);
    stack_.push_back(json());
    return true;
}

// The finished value is moved out before the pop and stored under the key Enter pushed. A parent
// that is still null becomes an object here; a field entered but never set is stored as null.
void JsonFieldWriter::Leave() {
    json v = std::move(stack_.back());
    stack_.pop_back();
    if (!stack_.back().is_object()) stack_.back() = json::object();
    stack_.back()[keys_.back()] = std::move(v);
    keys_.pop_back();
}

void JsonFieldWriter::EnumValue(int& v, std::span<const std::string_view> names) {
    // A value without a name is written as its plain number, so it is not lost.
    if (v >= 0 && static_cast<size_t>(v) < names.size())
        Set(std::string(names[v]));
    else
        Set(v);
}

void JsonFieldWriter::Reference(GameObject* current, ReferenceAssign) {
    if (!current) {
        Set(nullptr);
        return;
    }
    // The root itself yields an empty path, which is still a result; only an object outside the
    // tree falls through to handle text such as "@7:3".
    if (auto rel = RelativePath(root_, current)) {
        Set(*rel);
        return;
    }
    Handle h = current->GetHandle();
    Set("@" + std::to_string(h.index) + ":" + std::to_string(h.generation));
}

size_t JsonFieldWriter::BeginArray(size_t currentSize) {
    // Set at once so that an empty list comes out as [] and not null.
    Set(json::array());
    return currentSize;
}
void JsonFieldWriter::EnterElement(size_t) {
    stack_.push_back(json());
}
void JsonFieldWriter::LeaveElement() {
    json v = std::move(stack_.back());
    stack_.pop_back();
    // Appends without looking at the index, so elements must be visited in order.
    stack_.back().push_back(std::move(v));
}
std::vector<std::string> JsonFieldWriter::BeginMap(const std::vector<std::string>& currentKeys) {
    Set(json::object());
    return currentKeys;
}
void JsonFieldWriter::BeginStruct() {
    // Keeps an object that is already there, since TypeTag may have put its key into it.
    if (!stack_.back().is_object()) Set(json::object());
}
void JsonFieldWriter::TypeTag(std::string& typeName) {
    stack_.back()["type"] = typeName;
}

// ---------------- paths ----------------

std::optional<std::string> RelativePath(const GameObject* root, const GameObject* target) {
    std::vector<const GameObject*> chain;
    for (const GameObject* g = target; g; g = g->parent()) {
        // Climbing from the target collects names from the bottom up, so for root/A/B the chain is
        // B, A and is read backwards to give "A/B". The root is tested before it is added, which
        // keeps its name out.
        if (g == root) {
            std::string path;
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                if (!path.empty()) path += '/';
                path += (*it)->name();
            }
            return path;
        }
        chain.push_back(g);
    }
    return std::nullopt;
}

GameObject* ResolvePath(GameObject* root, std::string_view path) {
    if (!path.empty() && path[0] == '@') {
        Handle h{};
        auto colon = path.find(':');
        if (colon == std::string_view::npos) return nullptr;
        // Digits that do not parse leave the index or generation at 0, which matches no live
        // object, so the result is nullptr. The cast also gives nullptr when the handle belongs to
        // a component.
        std::from_chars(path.data() + 1, path.data() + colon, h.index);
        std::from_chars(path.data() + colon + 1, path.data() + path.size(), h.generation);
        return dynamic_cast<GameObject*>(Object::Resolve(h));
    }
    if (!root) return nullptr;
    Transform* t = root->transform().Find(path);
    return t ? t->gameObject() : nullptr;
}

}  // namespace km
