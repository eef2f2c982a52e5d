#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/Vorna/ShellPlayerServices.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/HeadlessHost.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Loading/UnusedAssetCollector.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "tests/Runtime/Shaders/ShaderAssetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The shader system's steps of the frame, through its player-loop hook and the running player's services.
class ShellShaderServicesTest : public ShaderAssetTest
{
protected:
    host::HeadlessHost host;
    PlayerShellEngine engine{host.GetClock(), [](int) { return std::unique_ptr<host::GLContext>(); }, {}, [] {}};
    ShellPlayerServices services{engine};
};

// A shader that drew with the error shader's programs is switched to the error shader at the frame's end.
TEST_F(ShellShaderServicesTest, QueuedShadersAreSwitchedToTheErrorShaderOncePerFrame)
{
    MakeErrorShader();
    Shader* shader = NewShader(R"(Shader "Test/Plain" { SubShader { Pass { Color (1, 0, 0, 1) } } })");
    ASSERT_TRUE(shader->IsSupported());
    Shader::AddPendingShader(shader);
    gPlayerLoopHooks.ReleaseQueuedShaders.Get()();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetParsedForm(), Shader::GetSharedErrorForm());
    EXPECT_EQ(Shader::GetPendingShaderCount(), 0u);
}

// Unloading unused objects leaves the temporary pool alone: what was taken from it stays with its user,
// what waits in it stays there.
TEST_F(ShellShaderServicesTest, UnloadingKeepsTheTemporaryRenderTextures)
{
    ScopedInstall<PlayerServices> install(gPlayerServices, &services);
    CreateRenderBufferManager();
    RenderBufferManager& pool = *GetRenderBufferManager();
    RenderTexture* taken = pool.GetTempBuffer(64, 64, 0, kRTFormatDefault, 0, RenderBufferManager::kReadWriteDefault, 1);
    ASSERT_NE(taken, nullptr);
    const int takenID = taken->GetInstanceID();
    RenderTexture* waiting = pool.GetTempBuffer(32, 32, 0, kRTFormatDefault, 0, RenderBufferManager::kReadWriteDefault, 1);
    const int waitingID = waiting->GetInstanceID();
    pool.ReleaseTempBuffer(waiting);
    UnloadUnusedAssetsImmediate(false);
    EXPECT_EQ(pool.GetTakenCount(), 1u);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
    EXPECT_EQ(PPtr<RenderTexture>::Resolve(takenID), taken);
    EXPECT_EQ(PPtr<RenderTexture>::Resolve(waitingID), waiting);
    pool.ReleaseTempBuffer(taken);
    ReleaseRenderBufferManager();
}
} // namespace
