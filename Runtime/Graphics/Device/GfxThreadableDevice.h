#pragma once
#include "Runtime/Graphics/Device/GfxDevice.h"

// The base of the real back ends (OpenGL ES and Metal), whose shader set-up runs in two halves: the
// parameter values are packed on the calling thread by GraphicsHelper::SetShaders, which hands them to
// SetShadersThreadable on the thread that owns the context. Such a device answers IsThreadable with
// true and refuses SetShadersMainThread; the threaded client is no such device and takes the
// main-thread form.
class GfxThreadableDevice : public GfxDevice
{
public:
    GfxThreadableDevice() { m_IsThreadable = true; }

    // Reports that the caller should go through GraphicsHelper and binds nothing.
    void SetShadersMainThread(Prismel::SubProgram* const programs[kShaderTypeCount],
                              const Prismel::PropertySheet* sheet) override;
};
