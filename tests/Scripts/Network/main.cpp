// The runtime starts on the main thread before any test, as the player starts it before the scripts run;
// the engine's managed calls are registered first, then the calls that suites replace.

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Network/NetworkClasses.h"
#include "tests/Scripts/ReplacedCalls.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    GameNet::RegisterNetworkClasses();
    RegisterEngineInternalCalls();
    // Last, in front of the real calls they pass on to: the calls that suites replace for their tests.
    testcalls::RegisterReplacedCalls();
    dorvan_start_runtime("DORVAN Root Domain");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
