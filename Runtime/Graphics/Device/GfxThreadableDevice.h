#pragma once
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/Device/GfxDevice.h"

namespace Prismel
{
struct TextureBinding;
} // namespace Prismel

// The base of the real back ends (OpenGL ES and Metal), whose shader set-up runs in two halves: the
// parameter values are packed on the calling thread by GraphicsHelper::SetShaders, which hands them to
// SetShadersThreadable on the thread that owns the context. Such a device answers IsThreadable with
// true and refuses SetShadersMainThread; the threaded client is no such device and takes the
// main-thread form.
class GfxThreadableDevice : public GfxDevice
{
public:
    GfxThreadableDevice() { m_IsThreadable = true; }

    using GfxDevice::IsThreadable;
    // Whether the render thread can set up a texture stage of this first combiner word (every back
    // end can).
    virtual bool IsThreadable(uint32_t /* combinerWord */) const { return true; }
    // The back ends' half of SetTextureCombiners, on the thread that owns their context: per stage of
    // the combiners its prepared texture binding and its constant colour.
    virtual void SetTextureCombinersThreadable(DeviceTextureCombiners* /* combiners */,
                                               const Prismel::TextureBinding* /* bindings */,
                                               const Vector4f* /* colors */)
    {
    }

    // Reports that the caller should go through GraphicsHelper and binds nothing.
    void SetShadersMainThread(Prismel::SubProgram* const programs[kShaderTypeCount],
                              const Prismel::PropertySheet* sheet) override;

    // The back ends' half of GraphicsHelper::SetShaders, on the thread that owns their context: the
    // programs of the six shader types with their parameter sets and packed values (null where a type
    // has none), and the vertex channels the fragment stage's sub-program reads.
    virtual void SetShadersThreadable(const ChannelAssignments* channels, GpuProgram* const programs[kShaderTypeCount],
                                      GpuProgramParameters* const parameters[kShaderTypeCount],
                                      const uint8_t* const values[kShaderTypeCount])
    {
    }
    // Builds the sub-program's parameter set for a fog mode (OpenGL ES, which links programs per fog
    // mode; Metal does nothing).
    virtual void CreateShaderParametersThreadable(Prismel::SubProgram& program, int fogMode) {}
};

// The device as a threadable back end, or null when it is none (the threaded client).
inline GfxThreadableDevice* AsThreadableDevice(GfxDevice* device)
{
    return dynamic_cast<GfxThreadableDevice*>(device);
}
