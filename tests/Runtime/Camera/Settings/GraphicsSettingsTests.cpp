/*
 * Round-trips graphics settings through in-memory serialization to check that the always-included
 * shader list arrives unchanged, empty or filled, and that resetting to defaults leaves it alone.
 */
#include "tests/Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/Settings/GraphicsSettings.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialize/ObjectStateCopy.h"

#include <gtest/gtest.h>

namespace
{
using GraphicsSettingsTest = CameraSceneTest;

TEST_F(GraphicsSettingsTest, KeepTheirShaderListThroughResetAndStorage)
{
    auto* settings = Produce<GraphicsSettings>();
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*settings, bytes, 0);
    auto* copy = Produce<GraphicsSettings>();
    ReadObjectFromMemory(*copy, bytes, 0);
    EXPECT_TRUE(copy->GetAlwaysIncludedShaders().empty());

    // Memory copies keep instance IDs, so any ID stands for a shader here.
    PPtr<Shader> shader;
    shader.SetInstanceID(12345);
    settings->SetAlwaysIncludedShaders({shader, PPtr<Shader>()});
    // The list is filled before the reset, so a reset that emptied it would fail the size check
    // below. The null second entry counts too, giving 2.
    settings->ResetToDefaults();
    EXPECT_EQ(settings->GetAlwaysIncludedShaders().size(), 2u);
    DynamicArray<uint8_t> again(kMemTempAlloc);
    WriteObjectToMemory(*settings, again, 0);
    // The copy already holds an empty list from the first read, so this read has to replace it
    // with the two entries.
    ReadObjectFromMemory(*copy, again, 0);
    ASSERT_EQ(copy->GetAlwaysIncludedShaders().size(), 2u);
    EXPECT_EQ(copy->GetAlwaysIncludedShaders()[0].GetInstanceID(), 12345);
}
}
