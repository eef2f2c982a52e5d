// The modules' managed calls, which every program that registers the engine modules gets: they are
// registered after the engine's own, so that they replace the engine table's stand-ins.

#include "Platform/Dorvan/DorvanApi.h"
#include "Program/EngineModules.h"
#include "Runtime/Animation/legacy/AnimationBindings.h"
#include "Runtime/Audio/AudioSourceBindings.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Meshes/MeshBindings.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Shaders/ShaderClasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
const void* Resolved(const char* name)
{
    return dorvan_codegen_resolve_internal_call(name);
}

// Registering the engine modules changes the class registry for the rest of the process: the checks run
// in a child, which prints each one that fails and exits with their count.
[[noreturn]] void CheckModuleCallsInChild()
{
    int failures = 0;
    const auto check = [&failures](bool passed, const char* what) {
        if (!passed)
        {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    RegisterEngineModules();
    RegisterEngineInternalCalls();
    const InternalCallBinding cases[] = {
        {"VornaEngine.Animation::Play", reinterpret_cast<const void*>(&Animation_CUSTOM_Play)},
        {"VornaEngine.Shader::Find", reinterpret_cast<const void*>(&Shader_CUSTOM_Find)},
        {"VornaEngine.Shader::PropertyToID", reinterpret_cast<const void*>(&Shader_CUSTOM_PropertyToID)},
        {"VornaEngine.AudioSource::Stop", reinterpret_cast<const void*>(&AudioSource_CUSTOM_Stop)},
        {"VornaEngine.Texture2D::EncodeToPNG", reinterpret_cast<const void*>(&Texture2D_CUSTOM_EncodeToPNG)},
        {"VornaEngine.SpriteRenderer::SetSprite_INTERNAL",
         reinterpret_cast<const void*>(&SpriteRenderer_CUSTOM_SetSprite_INTERNAL)},
    };
    for (const auto& c : cases)
        check(Resolved(c.name) == c.function, c.name);
    std::exit(failures);
}

TEST(ModuleInternalCallsDeathTest, ReplaceTheEngineStandIns)
{
    EXPECT_EXIT(CheckModuleCallsInChild(), testing::ExitedWithCode(0), "^$");
}
}
