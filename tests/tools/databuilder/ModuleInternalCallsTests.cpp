// The modules' managed calls, which every program that registers the engine modules gets: the runtime's
// start registers them after the engine's own, so that they replace the engine table's stand-ins.

#include "Classes/Vorna/EngineModules.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Audio/AudioSourceBindings.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Meshes/MeshBindings.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingStartup.h"
#include "Runtime/Shaders/ShaderClasses.h"

#include <gtest/gtest.h>

namespace
{
const void* Resolved(const char* name)
{
    return dorvan_codegen_resolve_internal_call(name);
}

TEST(ModuleInternalCalls, ReplaceTheEngineStandInsWhenRegisteredAfterTheEnginesCalls)
{
    RegisterEngineModules();
    ModuleInternalCallsRegistration* registerModuleCalls = gRegisterModuleInternalCalls.Get();
    ASSERT_NE(registerModuleCalls, nullptr);

    // The engine's table alone answers stand-ins for the modules' calls.
    RegisterEngineInternalCalls();
    EXPECT_NE(Resolved("VornaEngine.Shader::Find"), reinterpret_cast<const void*>(&Shader_CUSTOM_Find));

    registerModuleCalls();
    const struct
    {
        const char* name;
        const void* function;
    } cases[] = {
        {"VornaEngine.Shader::Find", reinterpret_cast<const void*>(&Shader_CUSTOM_Find)},
        {"VornaEngine.Shader::PropertyToID", reinterpret_cast<const void*>(&Shader_CUSTOM_PropertyToID)},
        {"VornaEngine.AudioSource::Stop", reinterpret_cast<const void*>(&AudioSource_CUSTOM_Stop)},
        {"VornaEngine.Texture2D::EncodeToPNG", reinterpret_cast<const void*>(&Texture2D_CUSTOM_EncodeToPNG)},
        {"VornaEngine.SpriteRenderer::SetSprite_INTERNAL",
         reinterpret_cast<const void*>(&SpriteRenderer_CUSTOM_SetSprite_INTERNAL)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Resolved(c.name), c.function) << c.name;
}
}
