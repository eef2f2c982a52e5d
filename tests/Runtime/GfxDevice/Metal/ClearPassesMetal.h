#pragma once

// The Metal device draws a clear once its pass has begun: through the graphics helpers' quad and the
// built-in clear shader's pass for the flags. The device tests have no shader library loaded, so this
// stands in for the clear shader's eight passes: fixed function without lighting, fog or texture units,
// colour written with flag 1, depth always passing and written with flag 2, stencil replaced by 0 with
// flag 4. The device is the current one while it lives.

#include "Runtime/Graphics/Device/GfxThreadableDevice.h"
#include "Runtime/Graphics/GraphicsHelper.h"

class ClearPassesMetal
{
public:
    explicit ClearPassesMetal(GfxDevice& device) : m_Current(&device), m_Passes(gApplyClearShaderPass, &Apply) {}

private:
    static bool Apply(int pass)
    {
        GfxDevice& device = GetGfxDevice();
        GfxBlendState blend;
        blend.renderTargetWriteMask = (pass & 1) != 0 ? 15 : 0;
        GfxDepthState depth;
        depth.depthFunc = kFuncAlways;
        depth.depthWrite = (pass & 2) != 0;
        GfxStencilState stencil;
        stencil.enabled = (pass & 4) != 0;
        stencil.passFront = stencil.passBack = 2; // replace
        GfxRasterState raster;
        raster.cullMode = kCullOff;
        device.SetBlendState(device.CreateBlendState(blend), 0.0f);
        device.SetDepthState(device.CreateDepthState(depth));
        device.SetStencilState(device.CreateStencilState(stencil), 0);
        device.SetRasterState(device.CreateRasterState(raster));
        device.SetFixedFunctionLighting(false, false, 0);
        device.DisableFog();
        GpuProgram* programs[kShaderTypeCount] = {};
        GpuProgramParameters* parameters[kShaderTypeCount] = {};
        const uint8_t* values[kShaderTypeCount] = {};
        if (auto* threadable = dynamic_cast<GfxThreadableDevice*>(&device))
            threadable->SetShadersThreadable(nullptr, programs, parameters, values);
        return true;
    }

    ScopedGfxDevice m_Current;
    ScopedInstall<ApplyClearShaderPass> m_Passes;
};
