#pragma once
// The data folder the store keeps the save in, made safe before anything in it is touched:
// it must be the player's own (not another user's, not writable by everyone without the
// sticky bit, which would let anyone swap the save for a link), and one game at a time uses
// it, through an exclusive advisory lock held for the life of the process. Two games on one
// folder would overwrite each other's progress, last writer wins.

#include <filesystem>
#include <string>
#include <system_error>

namespace km {

class SaveFolder {
public:
    // Why `folder` must not hold a save, or empty when it may. A folder that does not exist
    // yet is fine: the game makes it, private.
    static std::string Problem(const std::filesystem::path& folder);
    // Makes the folder and the missing folders above it, each readable by the player only.
    static std::error_code Create(const std::filesystem::path& folder);

    enum class LockOutcome {
        Held,         // this process holds the folder until it ends
        Busy,         // another process holds it
        Unavailable,  // nothing here can be locked (the folder is missing, say); see `why`
    };
    // Takes the lock on "kettlemark.lock" in the folder, and on the folder itself, which can
    // be locked even when it is read-only; a lock either way keeps a second game out. Kept
    // until Release or the end of the process (the system drops it when the process ends,
    // however it ends, so a crash leaves no stale lock).
    static LockOutcome Lock(const std::filesystem::path& folder, std::string& why);
    static void Release();

    static constexpr const char* kLockFileName = "kettlemark.lock";
};

}  // namespace km
