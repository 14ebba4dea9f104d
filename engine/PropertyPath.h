#pragma once
// A property path names one value inside an object tree. Template overrides use it today, and
// animation bindings and references are meant to share it, so content has one way to point
// at a thing:
//
//   "Frame/Title:Text.text"           the text of the Text component on Frame/Title
//   "Box:RectTransform.offsetMax.x"   one element of a vector field
//   "Icon:Transform.scale.x"          the transform is addressed like a component
//   ":Image.color.a"                  nothing before the colon: the object the path starts at
//   "Row:Workshop.slots[2].holder"    an element of a list, then a field of that element
//   "Body/HandR"                      no colon: an object only, as a reference names it
//
// The object part is a relative path as template references write it ("A/B", ".", ".."). The
// component part is a registered component type (its first component of that type), or
// "Transform" (position, rotation in Euler degrees, scale) or "GameObject" (name, active,
// layer). The field part starts with a field as its component declares it for content; then
// come struct fields and map keys after dots, list elements in brackets, and one element of a
// vector as x, y, z, w (a colour's also as r, g, b, a).
//
// Reading and writing go through the components' field declarations and take and give JSON
// exactly as content writes the value, so a value is checked here as strictly as when a
// template loads.

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace km {

class GameObject;
struct PendingReference;

struct PropertyPath {
    struct Step {
        std::string name;  // a field, a map key or a vector element; empty for a list index
        size_t index = 0;
        bool IsIndex() const { return name.empty(); }
        bool operator==(const Step&) const = default;
    };

    std::string object;
    std::string component;  // empty when the path names only an object
    std::vector<Step> field;

    // nullopt with a reason in `error` when the text is not a path.
    static std::optional<PropertyPath> Parse(std::string_view text, std::string* error = nullptr);
    std::string ToString() const;
    std::string FieldText() const;
    bool NamesObjectOnly() const { return component.empty(); }
    bool operator==(const PropertyPath&) const = default;
};

// Hands a reference read from content its target below `root`: "Body/HandR" (the object, or
// its first component of the field's kind) or "Body/HandR:Weapon" (that component, which
// must be of the field's kind). A text that is an object's path as it stands (an
// "@index:generation" handle written by a clone, a name with a colon) is that object. False
// with a reason naming the path; `rootLabel` names the root in it.
bool ResolveReference(GameObject& root, const PendingReference& reference,
                      std::string_view rootLabel, std::string& error);

// Where a value is written from, for messages: `file` and `where` label every error
// ("templates/shop.json", "children[2].overrides[\"Label:Text.text\"]").
struct PropertySource {
    std::string file;
    std::string where;
    // How messages name the root ("template 'ui/button'"); its object name when empty.
    std::string rootLabel;
    // When set, template-id fields in the value must name a template it knows.
    std::function<bool(std::string_view)> templateExists;
};

// The value at `path` below `root`, as content would write it. False with a reason.
bool ReadProperty(GameObject& root, const PropertyPath& path, nlohmann::json& out,
                  std::string& error);

// Sets the value at `path` below `root` from `value`, read as content is read. References in
// the value are paths from `root`. Adds one message per fault to `errors` (labelled by
// `source`) and returns false. A refused value may be left half-read, as a template with
// errors is: such content is refused as a whole, so it is never used.
bool WriteProperty(GameObject& root, const PropertyPath& path, const nlohmann::json& value,
                   const PropertySource& source, std::vector<std::string>& errors);

// The overrides that make a tree built like `base` into `changed`, as a map of paths (from
// each root) to values: only what differs, each vector element and list element on its own,
// so a template's user writes no more than it changes. Objects and components are matched by
// their place among their siblings; what overrides cannot say (an added or missing child or
// component, a field that lost its value) is named in `unexpressed` and left out.
nlohmann::json DiffProperties(GameObject& base, GameObject& changed,
                              std::vector<std::string>* unexpressed = nullptr);

}  // namespace km
