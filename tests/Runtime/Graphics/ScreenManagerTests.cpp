/*
 * Exercises the screen manager's queue of resolution requests, its orientation and cursor state,
 * the blit texture it hands out, and the creation and release of the process-wide instance. A
 * request is stored first and reaches the platform call only when pending requests are applied. A
 * recording subclass stands in for the platform. Tests that create the shared instance must
 * release it, because a later test expects to find none.
 */
#include "tests/Runtime/Graphics/Textures/TextureTestSupport.h"

#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/PlayerLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Records the immediate resolution changes asked of the platform.
class RecordingScreenManager : public ScreenManager
{
public:
    // Reports success but leaves fullScreen and the stored screen size alone, so a test has to set
    // the current state itself.
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate) override
    {
        applied.push_back({width, height, fullScreen ? 1 : 0, refreshRate});
        return true;
    }
    bool IsFullScreen() const override { return fullScreen; }
    void SetCursorLocked(bool locked) override { cursorLocked = locked; }

    std::vector<std::vector<int>> applied;
    bool fullScreen = false;
    bool cursorLocked = true;
};

// The hook is a plain function pointer and cannot carry state, so the count is global and must be
// reset by the test using it.
int gOrientationReevaluations = 0;
void CountOrientationReevaluation()
{
    ++gOrientationReevaluations;
}
} // namespace

TEST(ScreenManagerTest, PendingRequestsApplyOnce)
{
    RecordingScreenManager screen;
    screen.SetScreenSize(1024, 768);
    screen.SetResolutionRequest(640, 480, 1, 60);
    EXPECT_TRUE(screen.ApplyPendingRequests());
    EXPECT_FALSE(screen.ApplyPendingRequests());
    ASSERT_EQ(screen.applied.size(), 1u);
    EXPECT_EQ(screen.applied[0], (std::vector<int>{640, 480, 1, 60}));

    screen.fullScreen = true;
    // A negative width drops the requested height as well: 300 is ignored and the current 1024 x
    // 768 is used. The refresh rate arrives as 0.
    screen.SetResolutionRequest(-1, 300, 0, 30);
    EXPECT_TRUE(screen.ApplyPendingRequests());
    ASSERT_EQ(screen.applied.size(), 2u);
    EXPECT_EQ(screen.applied[1], (std::vector<int>{1024, 768, 0, 0}));
    // The same full-screen state again: the request is consumed without a change.
    screen.SetResolutionRequest(-1, -1, 1, 0);
    // True means a request was pending, not that the resolution changed.
    EXPECT_TRUE(screen.ApplyPendingRequests());
    EXPECT_EQ(screen.applied.size(), 2u);
}

TEST(ScreenManagerTest, OrientationsAndSizes)
{
    ScopedInstall<AllowedOrientationsChanged> install(gAllowedOrientationsChanged, &CountOrientationReevaluation);
    gOrientationReevaluations = 0;
    ScreenManager screen;
    screen.DispatchDefaultOrientation(2);
    EXPECT_EQ(screen.GetRequestedOrientation(), 4);
    // 7 is not accepted, so the earlier result of 4 stays.
    screen.DispatchDefaultOrientation(7);
    EXPECT_EQ(screen.GetRequestedOrientation(), 4);
    screen.EnableOrientation(1 | 8, true);
    screen.EnableOrientation(1, false);
    EXPECT_EQ(screen.GetAllowedOrientations(), 8u);
    // One notification for each EnableOrientation call, even though the first call sets two bits.
    EXPECT_EQ(gOrientationReevaluations, 2);
    // Sizes are rounded to the nearest integer, not cut off.
    screen.SetScreenSize(1023.6f, 767.4f);
    EXPECT_EQ(screen.GetWidth(), 1024);
    EXPECT_EQ(screen.GetHeight(), 767);
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
}

TEST(ScreenManagerTest, DisallowingCursorLockUnlocks)
{
    RecordingScreenManager screen;
    screen.SetAllowCursorLock(true);
    // The flag starts out true, so this shows that allowing the lock does not itself unlock; only
    // the withdrawal below does.
    EXPECT_TRUE(screen.cursorLocked);
    screen.SetAllowCursorLock(false);
    EXPECT_FALSE(screen.cursorLocked);
}

// A separate suite name is needed because GoogleTest does not let TEST and TEST_F share one suite.
class ScreenManagerTextureTest : public TextureTest
{
};

TEST_F(ScreenManagerTextureTest, BlitTextureIsMadeOnceAndHidden)
{
    ScreenManager screen;
    LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(screen.GetLowerResBlitTexture(), texture);
    EXPECT_EQ(texture->GetHideFlags(), 13);
    EXPECT_NE(texture->GetInstanceID(), 0);
    EXPECT_EQ(texture->GetClassID(), 27);
    texture->SetSize(320, 240);
    EXPECT_EQ(texture->GetDataWidth(), 320);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 240);
    // A target whose rows run from the top has a negative texel height.
    texture->SetSize(160, 120, true);
    EXPECT_EQ(texture->GetDataHeight(), 120);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 160);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), -1.0f / 120);
    EXPECT_FALSE(texture->CopyPixelsToImage(ImageReference(), 0));
}

// At shutdown the engine destroys every object and then releases the screen manager: the blit texture goes
// with the objects, and releasing the screen manager afterwards leaves it alone.
TEST_F(ScreenManagerTextureTest, ReleaseAfterTheObjectCleanupLeavesTheBlitTextureAlone)
{
    CreateScreenManager();
    ASSERT_NE(GetScreenManager(), nullptr);
    LowerResBlitTexture* texture = GetScreenManager()->GetLowerResBlitTexture();
    ASSERT_NE(texture, nullptr);
    // Saved beforehand, since the texture pointer may not be used once the object is destroyed.
    const int id = texture->GetInstanceID();
    DestroySingleObject(texture);
    ReleaseScreenManager();
    EXPECT_EQ(GetScreenManager(), nullptr);
    EXPECT_EQ(FindObjectInRegistry(id), nullptr);
}

// The frame applies a pending resolution request once and says so; with no screen manager there is none.
TEST(ScreenManagerTest, TheFrameAppliesAPendingResolutionRequestOnce)
{
    CreateScreenManager();
    // The pointer is fetched once and called across the release, so the function must look up the
    // current manager on every call instead of keeping one.
    bool (*apply)() = gPlayerLoopHooks.ApplyPendingResolutionChange.Get();
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(apply());
    GetScreenManager()->SetResolutionRequest(640, 480, 1, 60);
    EXPECT_TRUE(apply());
    EXPECT_FALSE(apply());
    ReleaseScreenManager();
    EXPECT_FALSE(apply()) << "no screen manager";
}

TEST(ScreenManagerTest, ProcessInstanceComesFromTheInstalledFactory)
{
    // Static, because a lambda turned into a function pointer by the unary plus cannot capture
    // locals.
    static RecordingScreenManager* made = nullptr;
    ScopedInstall<ScreenManagerFactory> install(gScreenManagerFactory, +[]() -> ScreenManager* {
        made = new RecordingScreenManager();
        return made;
    });
    EXPECT_EQ(GetScreenManager(), nullptr);
    CreateScreenManager();
    EXPECT_EQ(GetScreenManager(), made);
    ReleaseScreenManager();
    EXPECT_EQ(GetScreenManager(), nullptr);
}
