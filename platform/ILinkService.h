#pragma once
// Opens a link in the system's browser. Only http and https links are opened: a link comes
// from the remote configuration, which the game does not control, and any other scheme
// (file:, a desktop handler, an option-looking text) could make the opener do something else
// than show a page. CreateXdgLinkService (XdgLinkService.h) is the desktop's;
// ScriptedLinkService (ScriptedLinkService.h) records for tests.

#include <string>
#include <string_view>

namespace km {

class ILinkService {
public:
    virtual ~ILinkService() = default;
    // False, with a log line, when the link is refused or the opener cannot be started.
    virtual bool Open(std::string_view url) = 0;
};

// Whether `url` is an http or https link that an opener may be handed as it stands: the
// scheme (any case), "://", a host, and no control characters or spaces anywhere.
bool IsOpenableWebLink(std::string_view url);
// The link as a log line may show it: control characters escaped, cut at 200 characters.
std::string LinkForLog(std::string_view url);

}  // namespace km
