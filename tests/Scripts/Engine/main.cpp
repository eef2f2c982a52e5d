// The runtime starts on the main thread before any test, as the player starts it before the scripts run.

#include "Platform/Dorvan/DorvanApi.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    VornaEngine::RegisterEngineMathClasses();
    dorvan_start_runtime("DORVAN Root Domain");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
