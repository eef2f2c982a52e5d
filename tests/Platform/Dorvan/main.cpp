// The runtime starts on the main thread before any test, as the player starts it before the engine:
// the assemblies' classes are registered first, then the runtime starts.

#include "Platform/Dorvan/DorvanApi.h"
#include "tests/Platform/Dorvan/TestClasses.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    dorvantest::RegisterTestClasses();
    dorvan_start_runtime("DORVAN Root Domain");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
