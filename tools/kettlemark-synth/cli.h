// The command line, as a function so the tests drive exactly what the build runs.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kettlemark::synth {

// Exit codes: 0 done, 1 a recipe or a file could not be used, 2 the command line was wrong.
// `args` excludes the program name.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kettlemark::synth
