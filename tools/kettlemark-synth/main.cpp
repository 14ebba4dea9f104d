#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
    try {
        return kettlemark::synth::RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                         std::cerr);
    } catch (const std::exception& e) {
        // RunCli reports recipe and file problems itself; this is the last guard against
        // anything else (out of memory) ending the build with an abort instead of a message.
        std::cerr << "kettlemark-synth: " << e.what() << "\n";
        return 1;
    }
}
