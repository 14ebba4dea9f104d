#pragma once
// The link service for tests: it applies the same http/https rule as the real one and
// records what it would have opened instead of starting a browser.

#include <string>
#include <string_view>
#include <vector>

#include "platform/ILinkService.h"

namespace km {

class ScriptedLinkService : public ILinkService {
public:
    std::vector<std::string> opened;   // accepted links, in order
    std::vector<std::string> refused;  // links the rule turned away

    bool Open(std::string_view url) override;
};

}  // namespace km
