#include <gtest/gtest.h>

#include "engine/Log.h"

// Keeps the suite's output to what matters: warnings and errors still show.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    km::Log::SetMinimumLevel(km::LogLevel::Warning);
    return RUN_ALL_TESTS();
}
