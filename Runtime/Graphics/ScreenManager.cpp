/*
 * Keeps the process-wide screen state and stores resolution requests, which a player loop hook
 * applies later. A request sits in four fields where -1 means none; applying it goes through the
 * virtual SetResolutionImmediate and then clears them. Install slots let the platform supply its
 * own subclass and an orientation callback. The factory has to be installed before the manager is
 * created, since it is consulted only then.
 */
#include "Runtime/Graphics/ScreenManager.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

#include <new>

namespace
{
void NoOrientationReevaluation() {}

ScreenManager* MakeBaseScreenManager()
{
    return new ScreenManager();
}

ScreenManager* gScreenManager = nullptr;

// Player-setting orientation indexes 0..3 as orientation codes.
constexpr int kOrientationOfSetting[4] = {1, 2, 4, 3};
} // namespace

// Constant initialisation makes both slots ready before any dynamic initialiser runs, so one may
// already install into them.
constinit InstallSlot<AllowedOrientationsChanged> gAllowedOrientationsChanged(&NoOrientationReevaluation);
constinit InstallSlot<ScreenManagerFactory> gScreenManagerFactory(&MakeBaseScreenManager);

void LowerResBlitTexture::SetSize(int width, int height, bool rowsFromTop)
{
    m_Width = width;
    m_Height = height;
    // A size of 0 gives a texel size of 1 instead of a division by zero.
    const float texelHeight = height > 0 ? 1.0f / float(height) : 1.0f;
    SetTexelSize(width > 0 ? 1.0f / float(width) : 1.0f, rowsFromTop ? -texelHeight : texelHeight);
}

// The blit texture is an engine object like the others: the engine's object cleanup destroys it, before
// the screen manager goes at the end of shutdown.
ScreenManager::~ScreenManager() = default;

void ScreenManager::SetResolutionRequest(int width, int height, int fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullScreen;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::RequestResolutionAgain()
{
    // Filling in both sizes makes ApplyPendingRequests take its resolution branch, even where only
    // a full-screen change was pending.
    SetResolutionRequest(m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth(),
                         m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight(),
                         m_RequestedFullScreen != -1 ? m_RequestedFullScreen : (IsFullScreen() ? 1 : 0),
                         m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate);
}

bool ScreenManager::ApplyPendingRequests()
{
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        SetResolutionImmediate(m_RequestedWidth, m_RequestedHeight, m_RequestedFullScreen == 1,
                               m_RequestedRefreshRate);
        // Cleared together, or the same request would be applied again on the next call.
        m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreen = m_RequestedRefreshRate = -1;
        return true;
    }
    if (m_RequestedFullScreen != -1)
    {
        // A request for the mode already in use is consumed without a switch, yet still reports
        // true.
        if (IsFullScreen() != (m_RequestedFullScreen != 0))
            SetResolutionImmediate(GetWidth(), GetHeight(), m_RequestedFullScreen != 0, 0);
        m_RequestedFullScreen = -1;
        return true;
    }
    return false;
}

void ScreenManager::SetHasFocus(bool focus)
{
    m_HasFocus = focus;
    // Sends the current visibility through the virtual setter again, so that a subclass can
    // reapply it when focus changes; the base setter does nothing.
    SetCursorVisible(GetCursorVisible());
}

void ScreenManager::SetScreenSize(float width, float height)
{
    // Adding 0.5 before the truncation turns 1079.6 into 1080. Sizes are expected to be
    // non-negative.
    m_Width = uint32_t(width + 0.5f);
    m_Height = uint32_t(height + 0.5f);
}

void ScreenManager::EnableOrientation(uint32_t bits, bool enabled)
{
    if (enabled)
        m_AllowedOrientations |= bits;
    else
        m_AllowedOrientations &= ~bits;
    gAllowedOrientationsChanged.Get()();
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetCursorLocked(false);
}

void ScreenManager::SetDefaultAllowedOrientations()
{
    const PlayerSettings* settings = GetPlayerSettings();
    // Index 2 maps to code 4 and so to bit value 8, index 3 to code 3 and bit value 4. Without
    // settings all four are cleared. EnableOrientation runs the orientation callback at each step,
    // so the callback also sees half-built masks.
    for (unsigned index = 0; index < 4; ++index)
        EnableOrientation(1u << (kOrientationOfSetting[index] - 1),
                          settings != nullptr && settings->IsOrientationAllowed(index));
}

void ScreenManager::DispatchDefaultOrientation(int settingIndex)
{
    if (settingIndex < 0 || settingIndex > 3)
        return;
    RequestOrientation(kOrientationOfSetting[settingIndex]);
}

LowerResBlitTexture* ScreenManager::GetLowerResBlitTexture()
{
    if (m_BlitTexture != nullptr)
        return m_BlitTexture;
    void* storage = NewWithLabel(sizeof(LowerResBlitTexture), kMemTexture, true, alignof(LowerResBlitTexture), "",
                                 __LINE__);
    // m_BlitTexture stays null on failure, so the next call tries again.
    if (storage == nullptr)
        return nullptr;
    LowerResBlitTexture* texture = new (storage) LowerResBlitTexture(kMemTexture);
    Object::AllocateAndRegisterInstanceID(texture);
    texture->ResetToDefaults();
    texture->PostLoad(kAwakeFromCode);
    m_BlitTexture = texture;
    texture->SetHideFlags(kHideFlagsHideAndDontSave);
    return texture;
}

namespace
{
bool ApplyPendingScreenChange()
{
    // The hook stays installed after ReleaseScreenManager, hence the null test.
    return gScreenManager != nullptr && gScreenManager->ApplyPendingRequests();
}
} // namespace

void CreateScreenManager()
{
    // A second call keeps the existing manager and just installs the hook again.
    if (gScreenManager == nullptr)
        gScreenManager = gScreenManagerFactory.Get()();
    gPlayerLoopHooks.ApplyPendingResolutionChange.Install(&ApplyPendingScreenChange);
}

void ReleaseScreenManager()
{
    delete gScreenManager;
    gScreenManager = nullptr;
}

ScreenManager* GetScreenManager()
{
    return gScreenManager;
}
