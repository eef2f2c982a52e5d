// The runtime starts on the main thread before any test, with the engine's and the UI kit's classes
// and the engine's managed calls registered first, as the player does.

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Kit/KitAssembly.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    VornaEngine::RegisterEngineClasses();
    Kiru::RegisterKitClasses();
    RegisterEngineInternalCalls();
    dorvan_start_runtime("DORVAN Root Domain");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
