#pragma once
// One tunable value of the remote configuration: a key on the remote service, the value in
// force, and whether it is fixed per player. A persistent value takes the first value ever
// fetched for it, stores it in the save under its key and keeps it for good; until a fetch
// succeeds once, its default applies.
//
// Reading is a plain field read (the damage multiplier is read in the hottest loops), so the
// typed value is kept here and only the fetch replaces it.
//
//   float damage = base * RemoteConfig::dmgMultipler;

#include <cstdint>
#include <optional>
#include <string>

namespace km {

class RemoteConfig;

template <class T>
class RemoteConfigValue {
public:
    // Declares the value: a persistent one takes a sound stored value over the default; then
    // it waits in its type's list for the fetched values.
    RemoteConfigValue(std::string name, T defaultValue, bool savePersistent);
    ~RemoteConfigValue();
    RemoteConfigValue(const RemoteConfigValue&) = delete;
    RemoteConfigValue& operator=(const RemoteConfigValue&) = delete;

    const std::string& Name() const { return name_; }
    bool SavePersistent() const { return savePersistent_; }
    const T& DefaultValue() const { return default_; }

    const T& Value() const { return val_; }
    operator const T&() const { return val_; }
    // A persistent value already in the save ignores the write; otherwise the value is taken
    // and, when persistent, stored (an ordinary write, not a quick save).
    void SetValue(T value);

    std::string ToString() const;

private:
    friend class RemoteConfig;
    struct Undeclared {};
    // Holds the default only; RemoteConfig declares it when the game scene is created.
    RemoteConfigValue(Undeclared, std::string name, T defaultValue, bool savePersistent);
    // Back to the default (or the stored value) and into the waiting list.
    void Declare();
    // The stored value, or nothing when absent or unusable (logged).
    std::optional<T> Stored() const;
    void Store(const T& value) const;

    std::string name_;
    T default_;
    T val_;
    bool savePersistent_ = false;
};

using RemoteConfigInt = RemoteConfigValue<int32_t>;
using RemoteConfigFloat = RemoteConfigValue<float>;
using RemoteConfigBool = RemoteConfigValue<bool>;
using RemoteConfigString = RemoteConfigValue<std::string>;

extern template class RemoteConfigValue<int32_t>;
extern template class RemoteConfigValue<float>;
extern template class RemoteConfigValue<bool>;
extern template class RemoteConfigValue<std::string>;

}  // namespace km
