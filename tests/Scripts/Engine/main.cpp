// The runtime starts on the main thread before any test, as the player starts it before the scripts run;
// the engine's managed calls are registered first, since the managed types call the engine.

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/EngineClasses.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    VornaEngine::RegisterEngineClasses();
    RegisterEngineInternalCalls();
    dorvan_start_runtime("DORVAN Root Domain");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
