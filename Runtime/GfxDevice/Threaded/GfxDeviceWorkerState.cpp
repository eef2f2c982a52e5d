// Replays of the fixed-function and pipeline state commands: clears, state objects, transforms,
// material and colour, viewport and scissor, lights and fog.

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/Graphics/Device/GfxDevice.h"

// Applies recorded fixed-function and pipeline state to the real device. Apart from state objects,
// the commands are self-contained: values travel in the record, with flags as 32-bit integers
// turned back into bool here. Blend, depth, stencil and raster states go through a client record
// instead: the create replay builds the real object from the description and stores it in the
// record, and the set replay reads it from there. Creation must therefore be replayed before the
// first use. Nothing here frees these records, and the stream order decides which state is current
// at a draw.
void GfxDeviceWorker::ReplayClear(CommandStreamBuffer&, GfxCmdClear clear)
{
    m_Device->Clear(clear.flags, clear.color, clear.depth, clear.stencil);
}

void GfxDeviceWorker::ReplaySetUserBackfaceMode(CommandStreamBuffer&, int32_t enable)
{
    m_Device->SetUserBackfaceMode(enable != 0);
}

void GfxDeviceWorker::ReplaySetInvertProjectionMatrix(CommandStreamBuffer&, int32_t enable)
{
    m_Device->SetInvertProjectionMatrix(enable != 0);
}

// ---- State objects

void GfxDeviceWorker::ReplayCreateBlendState(CommandStreamBuffer&, ClientBlendRecord* record)
{
    // The description is read when the command is replayed, not when it was recorded, so the
    // record has to stay alive and unchanged until then.
    record->real = m_Device->CreateBlendState(record->description);
}

void GfxDeviceWorker::ReplayCreateDepthState(CommandStreamBuffer&, ClientDepthRecord* record)
{
    record->real = m_Device->CreateDepthState(record->description);
}

void GfxDeviceWorker::ReplayCreateStencilState(CommandStreamBuffer&, ClientStencilRecord* record)
{
    record->real = m_Device->CreateStencilState(record->description);
}

void GfxDeviceWorker::ReplayCreateRasterState(CommandStreamBuffer&, ClientRasterRecord* record)
{
    // The record's real state is what ReplaySetRasterState later hands to the device; before this
    // runs there is nothing valid to bind.
    record->real = m_Device->CreateRasterState(record->description);
}

void GfxDeviceWorker::ReplaySetBlendState(CommandStreamBuffer&, const ClientBlendRecord* record, float alpha)
{
    // A null record is passed on as a null state, with alpha still supplied. A record that is
    // present must already have been through ReplayCreateBlendState.
    m_Device->SetBlendState(record != nullptr ? record->real : nullptr, alpha);
}

void GfxDeviceWorker::ReplaySetDepthState(CommandStreamBuffer&, const ClientDepthRecord* record)
{
    // Null is allowed here too and reaches the device as a null state, so the call is made in both
    // cases.
    m_Device->SetDepthState(record != nullptr ? record->real : nullptr);
}

void GfxDeviceWorker::ReplaySetStencilState(CommandStreamBuffer&, const ClientStencilRecord* record, int32_t reference)
{
    // The reference value travels beside the record and not inside it, so one stencil state can be
    // bound with different references without being created again.
    m_Device->SetStencilState(record != nullptr ? record->real : nullptr, reference);
}

void GfxDeviceWorker::ReplaySetRasterState(CommandStreamBuffer&, const ClientRasterRecord* record)
{
    // The real object is looked up at replay time, since the client may have queued this command
    // before the object existed.
    m_Device->SetRasterState(record != nullptr ? record->real : nullptr);
}

void GfxDeviceWorker::ReplaySetRenderFlag(CommandStreamBuffer&, int32_t enable)
{
    m_Device->SetRenderFlag(enable != 0);
}

void GfxDeviceWorker::ReplaySetWireframe(CommandStreamBuffer&, int32_t wireframe)
{
    m_Device->SetWireframe(wireframe != 0);
}

// ---- Transforms

void GfxDeviceWorker::ReplaySetWorldMatrix(CommandStreamBuffer&, Matrix4x4f matrix)
{
    // The matrix was carried by value, so changes the client makes after recording do not affect
    // this call.
    m_Device->SetWorldMatrix(matrix);
}

void GfxDeviceWorker::ReplaySetViewMatrix(CommandStreamBuffer&, Matrix4x4f matrix)
{
    m_Device->SetViewMatrix(matrix);
}

void GfxDeviceWorker::ReplaySetProjectionMatrix(CommandStreamBuffer&, Matrix4x4f matrix)
{
    m_Device->SetProjectionMatrix(matrix);
}

void GfxDeviceWorker::ReplaySetInverseScale(CommandStreamBuffer&, float invScale)
{
    m_Device->SetInverseScale(invScale);
}

void GfxDeviceWorker::ReplaySetNormalizationBackface(CommandStreamBuffer&, int32_t mode, int32_t backface)
{
    // The mode passes through as an integer, while the second value is a flag: 0 gives false and
    // anything else true.
    m_Device->SetNormalizationBackface(mode, backface != 0);
}

// ---- Fixed-function material and colour, viewport and scissor

void GfxDeviceWorker::ReplaySetFixedFunctionLighting(CommandStreamBuffer&, GfxCmdFixedFunctionLighting lighting)
{
    // The first two fields are flags and become bool; colorMaterial is passed as it is because it
    // is not a plain on/off value.
    m_Device->SetFixedFunctionLighting(lighting.lighting != 0, lighting.separateSpecular != 0, lighting.colorMaterial);
}

void GfxDeviceWorker::ReplaySetMaterial(CommandStreamBuffer&, GfxCmdMaterial material)
{
    m_Device->SetMaterial(material.ambient, material.diffuse, material.specular, material.emissive,
                          material.shininess);
}

// The device takes a pointer to the components, so the address of x stands for the four
// consecutive floats. It points into this call's own copy and is valid only until the replay
// returns.
void GfxDeviceWorker::ReplaySetColor(CommandStreamBuffer&, Vector4f color) { m_Device->SetColor(&color.x); }

void GfxDeviceWorker::ReplaySetViewport(CommandStreamBuffer&, GfxCmdRect rect)
{
    m_Device->SetViewport(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceWorker::ReplaySetScissorRect(CommandStreamBuffer&, GfxCmdRect rect)
{
    m_Device->SetScissorRect(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceWorker::ReplayDisableScissor(CommandStreamBuffer&) { m_Device->DisableScissor(); }

// ---- Lights and fog

void GfxDeviceWorker::ReplayDisableLights(CommandStreamBuffer&, int32_t firstLight)
{
    m_Device->DisableLights(firstLight);
}

void GfxDeviceWorker::ReplaySetLight(CommandStreamBuffer&, GfxCmdLight light)
{
    // The light's index and its data come from the same record, so one replay updates one light
    // and leaves the other indices alone.
    m_Device->SetLight(light.index, light.light);
}

// Passed as a pointer to the first of four floats, in the same way as the colour in
// ReplaySetColor.
void GfxDeviceWorker::ReplaySetAmbient(CommandStreamBuffer&, Vector4f ambient) { m_Device->SetAmbient(&ambient.x); }

void GfxDeviceWorker::ReplayEnableFog(CommandStreamBuffer&, GfxFogParams fog) { m_Device->EnableFog(fog); }

void GfxDeviceWorker::ReplayDisableFog(CommandStreamBuffer&) { m_Device->DisableFog(); }
