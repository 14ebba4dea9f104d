/*
 * Holds a tunable value of one of four types and decides which source sets it: the default, the
 * save, or a value passed to SetValue. Declare resolves the first two and hands the object to
 * RemoteConfig by raw pointer, which the destructor takes back out of the list for its type.
 * SetValue writes the save only for persistent values, and a usable stored value blocks later
 * writes.
 */
#include "core/RemoteConfigValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <utility>

#include "core/RemoteConfig.h"
#include "core/SaveHandler.h"
#include "engine/Log.h"

namespace km {
namespace {

template <class T>
std::vector<RemoteConfigValue<T>*>& ListFor() {
    if constexpr (std::is_same_v<T, int32_t>) return RemoteConfig::ints();
    else if constexpr (std::is_same_v<T, float>) return RemoteConfig::floats();
    else if constexpr (std::is_same_v<T, bool>) return RemoteConfig::bools();
    else return RemoteConfig::strings();
}

}  // namespace

template <class T>
RemoteConfigValue<T>::RemoteConfigValue(Undeclared, std::string name, T defaultValue, bool savePersistent)
    : name_(std::move(name)), default_(defaultValue), val_(std::move(defaultValue)), savePersistent_(savePersistent) {}

template <class T>
RemoteConfigValue<T>::RemoteConfigValue(std::string name, T defaultValue, bool savePersistent)
    : RemoteConfigValue(Undeclared{}, std::move(name), std::move(defaultValue), savePersistent) {
    Declare();
}

template <class T>
RemoteConfigValue<T>::~RemoteConfigValue() {
    // Erasing a pointer that isn't in the list does nothing, so a value that was never declared
    // can be destroyed too.
    std::erase(ListFor<T>(), this);
}

template <class T>
void RemoteConfigValue<T>::Declare() {
    // Drops whatever an earlier SetValue left, so declaring again starts from the default.
    val_ = default_;
    if (savePersistent_)
        if (std::optional<T> stored = Stored()) val_ = std::move(*stored);
    RemoteConfig::UpdateValue(this);
}

template <class T>
std::optional<T> RemoteConfigValue<T>::Stored() const {
    if constexpr (std::is_same_v<T, int32_t>) {
        if (SaveHandler::IntKeyExists(name_)) return SaveHandler::GetSavedInt(name_, default_);
    } else if constexpr (std::is_same_v<T, bool>) {
        // Bools share the integer keys: 1 reads as true, 0 or a negative number as false.
        if (SaveHandler::IntKeyExists(name_)) return SaveHandler::GetSavedInt(name_, 0) > 0;
    } else if constexpr (std::is_same_v<T, float>) {
        if (SaveHandler::FloatKeyExists(name_)) {
            float stored = SaveHandler::GetSavedFloat(name_, default_);
            if (std::isfinite(stored)) return stored;
            Log::Warning("remote config: the saved value of '" + name_ +
                         "' is not a finite number; the default applies until a fetch stores a new one");
        }
    } else {
        if (SaveHandler::StringKeyExists(name_)) return SaveHandler::GetSavedString(name_, default_);
    }
    return std::nullopt;
}

template <class T>
void RemoteConfigValue<T>::Store(const T& value) const {
    if constexpr (std::is_same_v<T, int32_t>) SaveHandler::SetInt(name_, value, false);
    else if constexpr (std::is_same_v<T, bool>) SaveHandler::SetInt(name_, value ? 1 : 0, false);
    else if constexpr (std::is_same_v<T, float>) SaveHandler::SetFloat(name_, value, false);
    else SaveHandler::SetString(name_, value, false);
}

template <class T>
void RemoteConfigValue<T>::SetValue(T value) {
    if (savePersistent_) {
        if (Stored()) return;  // fixed for this player
        // Must come before the move below, which may leave a string empty. With nothing saved, 7
        // is stored and used; a later 9 finds the 7 and returns above.
        Store(value);
    }
    val_ = std::move(value);
}

template <class T>
std::string RemoteConfigValue<T>::ToString() const {
    if constexpr (std::is_same_v<T, bool>) {
        return val_ ? "true" : "false";
    } else if constexpr (std::is_same_v<T, float>) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, val_);  // shortest text that reads back the same
        // to_chars writes no terminating zero, so the length comes from r.ptr.
        return std::string(buf, r.ptr);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return std::to_string(val_);
    } else {
        return val_;
    }
}

// The member templates are defined in this source file, so another type needs its own
// instantiation here to link.
template class RemoteConfigValue<int32_t>;
template class RemoteConfigValue<float>;
template class RemoteConfigValue<bool>;
template class RemoteConfigValue<std::string>;

}  // namespace km
