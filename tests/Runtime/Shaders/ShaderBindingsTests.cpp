/*
 * Calls the script-facing shader functions directly with runtime strings and compares their
 * answers with native name ids or null. The fixture starts the scripting runtime before the shader
 * asset set-up, so that the case bodies can create script strings.
 */
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "tests/Runtime/Shaders/ShaderAssetTestSupport.h"

#include "Platform/Dorvan/DorvanApi.h"

#include <gtest/gtest.h>

namespace
{
    class ShaderBindingsTest : public ShaderAssetTest
    {
    protected:
        void SetUp() override
        {
            dorvan_start_runtime("DORVAN Root Domain");
            ShaderAssetTest::SetUp();
        }
    };
}

TEST_F(ShaderBindingsTest, PropertyToIDInternsTheNameAndNullGivesMinusOne)
{
    const int32_t id = Shader_CUSTOM_PropertyToID(ScriptingStringNew("_ScriptColor"));
    EXPECT_EQ(id, FastPropertyName("_ScriptColor").GetId());
    EXPECT_EQ(Shader_CUSTOM_PropertyToID(ScriptingStringNew("_ScriptColor")), id);
    EXPECT_NE(Shader_CUSTOM_PropertyToID(ScriptingStringNew("_scriptcolor")), id) << "names are case-sensitive";
    EXPECT_EQ(Shader_CUSTOM_PropertyToID(ScriptingStringNew("vorna_LightColor0")), int32_t(0x40000000));
    EXPECT_EQ(Shader_CUSTOM_PropertyToID(nullptr), -1);
}

TEST_F(ShaderBindingsTest, FindAnswersNullWithoutAShaderOfThatName)
{
    // The same look-up runs before and after the script mapper is installed, so the null answer is
    // checked on both routes.
    EXPECT_EQ(Shader_CUSTOM_Find(ScriptingStringNew("Diffuse")), nullptr) << "no script mapper";
    InstallScriptMapper();
    EXPECT_EQ(Shader_CUSTOM_Find(ScriptingStringNew("Diffuse")), nullptr);
    EXPECT_EQ(Shader_CUSTOM_Find(nullptr), nullptr);
}
