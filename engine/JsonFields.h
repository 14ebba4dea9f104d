#pragma once
// Field visitors over JSON: the reader loads content (collecting every error with its file
// and path), the writer turns live components back into JSON for cloning and tools.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Fields.h"

namespace km {

// A reference read from content, resolved once the whole object tree exists (see
// ResolveReference in PropertyPath.h).
struct PendingReference {
    std::string path;
    std::string where;  // "file: path" for the error message
    GameObject* from = nullptr;
    FieldVisitor::ReferenceAssign assign;
};

class JsonFieldReader final : public FieldVisitor {
public:
    // `file` and `basePath` only label errors.
    JsonFieldReader(const nlohmann::json& node, std::string file, std::string basePath,
                    std::vector<std::string>& errors, std::vector<PendingReference>* references,
                    GameObject* self);

    bool IsReading() const override { return true; }
    void Error(std::string_view message) override;
    bool Enter(std::string_view name) override;
    void Leave() override;
    void Value(bool& v) override;
    void Value(int& v) override;
    void Value(int64_t& v) override;
    void Value(float& v) override;
    void Value(double& v) override;
    void Value(std::string& v) override;
    void Value(Vector2& v) override;
    void Value(Vector3& v) override;
    void Value(Color& v) override;
    void EnumValue(int& v, std::span<const std::string_view> names) override;
    void Reference(GameObject* current, ReferenceAssign assign) override;
    void TemplateIdValue(std::string& id) override;
    size_t BeginArray(size_t currentSize) override;
    void EnterElement(size_t index) override;
    void LeaveElement() override;
    void EndArray() override;
    std::vector<std::string> BeginMap(const std::vector<std::string>& currentKeys) override;
    void EndMap() override;
    void BeginStruct() override;
    void EndStruct() override;
    void TypeTag(std::string& typeName) override;

    // Set by the content loader: template-id fields are checked against it.
    void SetTemplateLookup(std::function<bool(std::string_view)> exists) {
        templateExists_ = std::move(exists);
    }
    // Labels every error with this one place instead of the path walked inside the node: a
    // value the reader was handed whole (an override) is wrong where its author wrote it.
    void ReportAt(std::string where) { reportAt_ = std::move(where); }

    // Keys of the top node that no field consumed, reported as unknown fields.
    void CheckUnknownKeys(std::initializer_list<std::string_view> alsoAllowed = {});
    std::string PathText() const;
    // The JSON node the reader stands on, for the few fields that accept several shapes.
    const nlohmann::json& Current() const { return Node(); }

private:
    // A frame's label is the key it was entered by (the node's own key text, which lives as
    // long as the node) or its element index; only the top frame's label is the base path.
    // Consumed keys are kept as the node's own key strings (a key is consumed only once
    // found), every frame's after its parent's in one list: only the top frame consumes.
    struct Frame {
        const nlohmann::json* node;
        std::string_view key;
        size_t element = kNoElement;
        size_t consumedFrom = 0;
        bool checkKeys = false;
    };
    static constexpr size_t kNoElement = static_cast<size_t>(-1);
    const nlohmann::json& Node() const { return *stack_.back().node; }
    std::string Where() const;
    void TypeError(std::string_view expected);
    bool Number(double& out);

    std::string file_;
    std::string basePath_;
    std::vector<Frame> stack_;
    std::vector<const std::string*> consumed_;
    std::vector<std::string>& errors_;
    std::vector<PendingReference>* references_;
    GameObject* self_;
    std::function<bool(std::string_view)> templateExists_;
    std::optional<std::string> reportAt_;
};

class JsonFieldWriter final : public FieldVisitor {
public:
    // References to objects under `root` are written as paths relative to it; others as a
    // handle ("@index:generation") that only means something inside this process.
    explicit JsonFieldWriter(GameObject* root);
    const nlohmann::json& Result() const { return stack_.front(); }
    nlohmann::json TakeResult() { return std::move(stack_.front()); }

    bool IsReading() const override { return false; }
    void Error(std::string_view) override {}
    bool Enter(std::string_view name) override;
    void Leave() override;
    void Value(bool& v) override { Set(v); }
    void Value(int& v) override { Set(v); }
    void Value(int64_t& v) override { Set(v); }
    void Value(float& v) override { Set(v); }
    void Value(double& v) override { Set(v); }
    void Value(std::string& v) override { Set(v); }
    void Value(Vector2& v) override { Set(nlohmann::json::array({v.x, v.y})); }
    void Value(Vector3& v) override { Set(nlohmann::json::array({v.x, v.y, v.z})); }
    void Value(Color& v) override { Set(nlohmann::json::array({v.r, v.g, v.b, v.a})); }
    void EnumValue(int& v, std::span<const std::string_view> names) override;
    void Reference(GameObject* current, ReferenceAssign assign) override;
    size_t BeginArray(size_t currentSize) override;
    void EnterElement(size_t index) override;
    void LeaveElement() override;
    void EndArray() override {}
    std::vector<std::string> BeginMap(const std::vector<std::string>& currentKeys) override;
    void EndMap() override {}
    void BeginStruct() override;
    void EndStruct() override {}
    void TypeTag(std::string& typeName) override;

private:
    template <class V>
    void Set(V&& v) {
        stack_.back() = std::forward<V>(v);
    }
    GameObject* root_;
    std::vector<nlohmann::json> stack_;
    std::vector<std::string> keys_;
};

// "A/B" from `root` to `target`, or nullopt when target is not under root ("" is root).
std::optional<std::string> RelativePath(const GameObject* root, const GameObject* target);
// Resolves a relative path ("", ".", "A/B", "../C") or an "@index:generation" handle text.
GameObject* ResolvePath(GameObject* root, std::string_view path);

}  // namespace km
