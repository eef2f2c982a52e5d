// The runtime starts on the main thread before any test, as the player starts it before the engine.

#include "Platform/Dorvan/DorvanApi.h"
#include "tests/Platform/Dorvan/TestClasses.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    dorvan_start_runtime("DORVAN Root Domain");
    dorvantest::RegisterTestClasses();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
