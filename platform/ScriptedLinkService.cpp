/*
 * Sorts links by IsOpenableWebLink: accepted ones go to opened and return true, others go to
 * refused with a logged warning and return false.
 */
#include "platform/ScriptedLinkService.h"

#include "engine/Log.h"

namespace km {

bool ScriptedLinkService::Open(std::string_view url) {
    if (!IsOpenableWebLink(url)) {
        refused.emplace_back(url);
        Log::Warning("links: refused to open '" + LinkForLog(url) +
                     "' (only http and https links open)");
        return false;
    }
    opened.emplace_back(url);
    return true;
}

}  // namespace km
