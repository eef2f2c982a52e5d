#pragma once

#include "Classes/Vorna/CVTextureCache.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"

// The video texture cache usable for a test's scope, on the given interface's context or device; what
// was there before comes back after.
class CVTextureCacheScope
{
public:
    explicit CVTextureCacheScope(const CVTextureCacheEnvironment& environment)
    {
        gPlatformEnvironmentReady = true;
        SetCVTextureCacheEnvironment(environment);
    }
    ~CVTextureCacheScope()
    {
        SetCVTextureCacheEnvironment(m_SavedEnvironment);
        gPlatformEnvironmentReady = m_SavedReady;
    }
    CVTextureCacheScope(const CVTextureCacheScope&) = delete;
    CVTextureCacheScope& operator=(const CVTextureCacheScope&) = delete;

private:
    bool m_SavedReady = gPlatformEnvironmentReady;
    CVTextureCacheEnvironment m_SavedEnvironment = GetCVTextureCacheEnvironment();
};
