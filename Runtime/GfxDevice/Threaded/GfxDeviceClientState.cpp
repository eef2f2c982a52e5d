// The client's fixed-function and pipeline state: clears, state objects (made once per description),
// transforms, material and colour, viewport and scissor, lights and fog. Getters read the mirrors kept here.

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
// A state description as map key: every byte, padding zeroed, so equal descriptions give one key.
template<class Description> std::array<uint8_t, sizeof(Description)> KeyOf(const Description& description)
{
    std::array<uint8_t, sizeof(Description)> key{};
    std::memcpy(key.data(), &description, sizeof(Description));
    return key;
}
template<> std::array<uint8_t, sizeof(GfxRasterState)> KeyOf(const GfxRasterState& description)
{
    std::array<uint8_t, sizeof(GfxRasterState)> key{};
    // The cull mode goes into byte 0 and the next field starts at offset 4, so bytes 1 to 3 keep
    // the zeros of the initialiser. Copying field by field keeps stray padding bytes of the
    // description out of the key; with them, two equal states could end up as two records.
    key[0] = description.cullMode;
    std::memcpy(key.data() + 4, &description.depthBias, sizeof(int));
    std::memcpy(key.data() + 8, &description.slopeScaledDepthBias, sizeof(float));
    return key;
}

// Finds the record of a description or adds it, with a single map operation. The description is
// stored on insertion, and added tells the caller that the real object still has to be made.
// Callers hand out the returned address as a handle, so the map must keep its records in place
// while others are added.
template<class Map, class Description> typename Map::mapped_type* FindOrAdd(Map& map, const Description& desc, bool& added)
{
    auto [it, inserted] = map.try_emplace(KeyOf(desc));
    if (inserted)
        it->second.description = desc;
    added = inserted;
    return &it->second;
}

// Turns a state handle back into the client record it was made from in InternState. A null handle
// stays null, which is why the direct paths test the handle before they read real from the record.
template<class Record, class Handle> Record* RecordOf(const Handle* handle)
{
    return reinterpret_cast<Record*>(const_cast<Handle*>(handle));
}
} // namespace

void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // The marks are set before the paths split, so the statistics come out the same whether the
    // clear runs now or is written to the stream. One colour clear marks each bound colour target,
    // while depth or stencil alone is enough to mark the depth target.
    if (MarksSurfaces())
    {
        if (clearFlags & kGfxClearColor)
            for (ClientRenderSurface* proxy : m_ActiveColor)
                if (proxy != nullptr)
                    proxy->usageMark = kSurfaceCleared;
        if ((clearFlags & (kGfxClearDepth | kGfxClearStencil)) && m_ActiveDepth != nullptr)
            m_ActiveDepth->usageMark = kSurfaceCleared;
    }
    if (!m_Serialize)
    {
        m_Real->Clear(clearFlags, color, depth, stencil);
        return;
    }
    GfxCmdClear clear{clearFlags, {color[0], color[1], color[2], color[3]}, depth, stencil};
    WriteRecord<kGfxCmdClear>(clear);
    Submit();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    // An unchanged value sends nothing. The comparison needs the base class copy, so that copy is
    // updated before the command goes out.
    if (enable == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (!m_Serialize)
        m_Real->SetInvertProjectionMatrix(enable);
    else
        WriteRecord<kGfxCmdSetInvertProjectionMatrix>(int32_t(enable));
}

// ---- State objects

template<GfxCommand CreateId, class Real, class Description, class Map>
Real* GfxDeviceClient::InternState(Map& map, const Description& state, Real* (GfxDevice::*create)(const Description&))
{
    // A description seen before returns its existing record and issues no command. For a new one
    // the real object is made at once, or the address of the record is sent so that the object can
    // be filled in later. The handle goes back to the caller without a wait, so on the ring path
    // its real pointer may still be empty.
    bool added = false;
    auto* record = FindOrAdd(map, state, added);
    if (added)
    {
        if (!UsesRing())
            record->real = (m_Real->*create)(state);
        else
            WriteToRing<CreateId>(record);
    }
    // The record starts with the description, as the real state object does.
    return reinterpret_cast<Real*>(record);
}

// Equal descriptions give the same pointer. The result addresses a client record and not a state
// object of the real device, so it has to be passed to the setters of this client, which unwrap
// it. The three methods below work the same way.
DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    return InternState<kGfxCmdCreateBlendState>(m_BlendStates, state, &GfxDevice::CreateBlendState);
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return InternState<kGfxCmdCreateDepthState>(m_DepthStates, state, &GfxDevice::CreateDepthState);
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return InternState<kGfxCmdCreateStencilState>(m_StencilStates, state, &GfxDevice::CreateStencilState);
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return InternState<kGfxCmdCreateRasterState>(m_RasterStates, state, &GfxDevice::CreateRasterState);
}

void GfxDeviceClient::RecordSetBlendState(const DeviceBlendState* state, const ShaderPropertyRef& alphaReference,
                                          const Prismel::PropertySheet* sheet)
{
    if (!m_Serialize)
    {
        // With no stream to patch, the property is looked up now and the plain setter does the
        // rest.
        SetBlendState(state, ResolveShaderProperty(alphaReference, sheet));
        return;
    }
    // The record has the same shape as the one SetBlendState writes: the state pointer followed by
    // the alpha reference. The space for the reference is reserved here and filled below from the
    // property sheet.
    uint8_t* item = WriteRecordReservingLast<kGfxCmdSetBlendState>(RecordOf<ClientBlendRecord>(state));
    GfxPatchInfo discarded;
    // Patches are kept while a list is being recorded. Otherwise they go into a local object that
    // is dropped on return, and the value fetched into the item is what counts.
    GfxPatchInfo& patches = m_RecordingDepth > 0 ? m_Recording->patches : discarded;
    if (item != nullptr)
        GpuProgramParameters::FetchVectorValue(patches, alphaReference, item,
                                               static_cast<const uint8_t*>(m_Stream->GetBuffer()), sheet);
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state, float alphaReference)
{
    if (!m_Serialize)
    {
        m_Real->SetBlendState(state != nullptr ? RecordOf<ClientBlendRecord>(state)->real : nullptr, alphaReference);
        return;
    }
    // The record is sent instead of its real pointer, because the creation command may still be
    // waiting in the ring when this runs. Commands are written in order, so creation comes ahead
    // of use.
    WriteRecord<kGfxCmdSetBlendState>(RecordOf<ClientBlendRecord>(state), alphaReference);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    if (!m_Serialize)
        m_Real->SetRasterState(state != nullptr ? RecordOf<ClientRasterRecord>(state)->real : nullptr);
    else
        WriteRecord<kGfxCmdSetRasterState>(RecordOf<ClientRasterRecord>(state));
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    if (!m_Serialize)
        m_Real->SetDepthState(state != nullptr ? RecordOf<ClientDepthRecord>(state)->real : nullptr);
    else
        WriteRecord<kGfxCmdSetDepthState>(RecordOf<ClientDepthRecord>(state));
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilReference)
{
    if (!m_Serialize)
    {
        m_Real->SetStencilState(state != nullptr ? RecordOf<ClientStencilRecord>(state)->real : nullptr,
                                stencilReference);
        return;
    }
    WriteRecord<kGfxCmdSetStencilState>(RecordOf<ClientStencilRecord>(state), int32_t(stencilReference));
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    if (!m_Serialize)
        m_Real->SetUserBackfaceMode(enable);
    else
        WriteRecord<kGfxCmdSetUserBackfaceMode>(int32_t(enable));
}

void GfxDeviceClient::SetRenderFlag(bool enable)
{
    m_SRGBWrite = enable;
    if (!m_Serialize)
        m_Real->SetRenderFlag(enable);
    else
        WriteRecord<kGfxCmdSetRenderFlag>(int32_t(enable));
}

void GfxDeviceClient::SetWireframe(bool wireframe)
{
    // The mirror is written before the paths split, so a getter sees the new value at once even if
    // the command has yet to run.
    m_Wireframe = wireframe;
    if (!m_Serialize)
        m_Real->SetWireframe(wireframe);
    else
        WriteRecord<kGfxCmdSetWireframe>(int32_t(wireframe));
}

// ---- Transforms

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    // Bit 1 stands for a changed world matrix, bit 2 for the view and bit 4 for the projection.
    // GetWorldViewMatrix tests the first two.
    m_MatrixDirty |= 1;
    if (!m_Serialize)
        m_Real->SetWorldMatrix(matrix);
    else
        WriteRecord<kGfxCmdSetWorldMatrix>(matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_View = matrix;
    // A new view resets the world matrix, so the world matrix has to be set after the view or it
    // is lost. That is also why both bits are raised: 1 + 2 = 3.
    m_World.SetIdentity();
    m_MatrixDirty |= 3;
    GetBuiltinParamValues().SetMatrixParam(kBuiltinMatrixView, matrix);
    // The product is built from the projection stored at this moment, and SetProjectionMatrix does
    // not refresh it. Set the projection before the view to get a matching view-projection value.
    Matrix4x4f viewProjection = m_DeviceProjection;
    viewProjection *= matrix;
    GetBuiltinParamValues().SetMatrixParam(kBuiltinMatrixViewProjection, viewProjection);
    if (!m_Serialize)
        m_Real->SetViewMatrix(matrix);
    else
        WriteRecord<kGfxCmdSetViewMatrix>(matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    // Two copies are kept: the matrix as the caller gave it, and one adjusted for the device. The
    // real device receives the unadjusted matrix below, so the flip is not applied to it twice by
    // this class.
    m_DeviceProjection = matrix;
    m_MatrixDirty |= 4;
    // The inversion setting is sampled here, so it should be in place before the projection is
    // set.
    ApplyProjectionFlip(m_DeviceProjection, m_Renderer != kGfxRendererMetal, GetInvertProjectionMatrix());
    if (!m_Serialize)
        m_Real->SetProjectionMatrix(matrix);
    else
        WriteRecord<kGfxCmdSetProjectionMatrix>(matrix);
}

const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix() const
{
    // The product is rebuilt on demand, so several matrix changes in a row cost one
    // multiplication. With the mask at 5, the world and projection bits, 5 & 3 is 1 and the
    // product is rebuilt; clearing the low two bits then leaves 4, so the projection stays marked
    // as changed.
    if ((m_MatrixDirty & 3) != 0)
    {
        m_WorldView = m_View;
        m_WorldView *= m_World;
        m_MatrixDirty &= ~3u;
    }
    return m_WorldView;
}

void GfxDeviceClient::SetInverseScale(float invScale)
{
    GfxDevice::SetInverseScale(invScale);
    if (!m_Serialize)
        m_Real->SetInverseScale(invScale);
    else
        WriteRecord<kGfxCmdSetInverseScale>(invScale);
}

void GfxDeviceClient::SetNormalizationBackface(int mode, bool backface)
{
    if (!m_Serialize)
    {
        m_Real->SetNormalizationBackface(mode, backface);
        return;
    }
    WriteRecord<kGfxCmdSetNormalizationBackface>(int32_t(mode), int32_t(backface));
}

// ---- Fixed-function material and colour

void GfxDeviceClient::SetFixedFunctionLighting(bool lighting, bool separateSpecular, int colorMaterial)
{
    // These two flags are mirrored, while the colour material mode is just passed on.
    m_LightingOn = lighting;
    m_SeparateSpecular = separateSpecular;
    if (!m_Serialize)
        m_Real->SetFixedFunctionLighting(lighting, separateSpecular, colorMaterial);
    else
        WriteRecord<kGfxCmdSetFixedFunctionLighting>(
            GfxCmdFixedFunctionLighting{uint8_t(lighting), uint8_t(separateSpecular), {}, colorMaterial});
}

void GfxDeviceClient::RecordSetMaterial(const ShaderColorRef& ambient, const ShaderColorRef& diffuse,
                                        const ShaderColorRef& specular, const ShaderColorRef& emissive,
                                        const ShaderPropertyRef& shininess, const Prismel::PropertySheet* sheet)
{
    if (!m_Serialize)
    {
        // The vectors must be named locals, because SetMaterial takes pointers to their four
        // floats.
        const Vector4f a = ResolveShaderColor(ambient, sheet), d = ResolveShaderColor(diffuse, sheet);
        const Vector4f s = ResolveShaderColor(specular, sheet), e = ResolveShaderColor(emissive, sheet);
        SetMaterial(&a.x, &d.x, &s.x, &e.x, ResolveShaderProperty(shininess, sheet));
        return;
    }
    // The whole payload is reserved and then filled piece by piece. It uses the same command as
    // SetMaterial, so the bytes must match the layout of GfxCmdMaterial exactly.
    uint8_t* item = WriteRecordReservingLast<kGfxCmdSetMaterial>();
    if (item == nullptr)
        return;
    const uint8_t* start = static_cast<const uint8_t*>(m_Stream->GetBuffer());
    GfxPatchInfo discarded;
    GfxPatchInfo& patches = m_RecordingDepth > 0 ? m_Recording->patches : discarded;
    uint8_t* position = item;
    // The order of this list is the layout of the record. Each fetch returns the position after
    // what it wrote, so with four floats per colour the offsets are 0, 16, 32 and 48, and the
    // shininess lands at 64.
    for (const ShaderColorRef* color : {&ambient, &diffuse, &specular, &emissive})
        position = GpuProgramParameters::FetchMatrixValue(patches, *color, position, start, sheet);
    GpuProgramParameters::FetchVectorValue(patches, shininess, position, start, sheet);
}

void GfxDeviceClient::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                                  const float emissive[4], float shininess)
{
    if (!m_Serialize)
    {
        m_Real->SetMaterial(ambient, diffuse, specular, emissive, shininess);
        return;
    }
    GfxCmdMaterial material;
    // The arrays are copied into the record, so the caller may reuse them as soon as the call
    // returns.
    std::memcpy(material.ambient, ambient, sizeof(material.ambient));
    std::memcpy(material.diffuse, diffuse, sizeof(material.diffuse));
    std::memcpy(material.specular, specular, sizeof(material.specular));
    std::memcpy(material.emissive, emissive, sizeof(material.emissive));
    material.shininess = shininess;
    WriteRecord<kGfxCmdSetMaterial>(material);
}

void GfxDeviceClient::RecordSetColor(const ShaderColorRef& color, const Prismel::PropertySheet* sheet)
{
    if (!m_Serialize)
    {
        const Vector4f value = ResolveShaderColor(color, sheet);
        SetColor(&value.x);
        return;
    }
    // Shares the command with SetColor, whose payload is one vector of four floats, and fills that
    // space directly from the property.
    uint8_t* item = WriteRecordReservingLast<kGfxCmdSetColor>();
    if (item == nullptr)
        return;
    GfxPatchInfo discarded;
    GpuProgramParameters::FetchMatrixValue(m_RecordingDepth > 0 ? m_Recording->patches : discarded, color, item,
                                           static_cast<const uint8_t*>(m_Stream->GetBuffer()), sheet);
}

void GfxDeviceClient::SetColor(const float color[4])
{
    if (!m_Serialize)
        m_Real->SetColor(color);
    else
        WriteRecord<kGfxCmdSetColor>(Vector4f(color[0], color[1], color[2], color[3]));
}

// ---- Viewport and scissor

void GfxDeviceClient::SetViewport(int x, int y, int width, int height)
{
    // The rectangle is mirrored as x, y, width, height, in the same order as the record, and no
    // clamping is done here.
    m_Viewport[0] = x, m_Viewport[1] = y, m_Viewport[2] = width, m_Viewport[3] = height;
    if (!m_Serialize)
        m_Real->SetViewport(x, y, width, height);
    else
        WriteRecord<kGfxCmdSetViewport>(GfxCmdRect{x, y, width, height});
}

void GfxDeviceClient::SetScissorRect(int x, int y, int width, int height)
{
    m_Scissor[0] = x, m_Scissor[1] = y, m_Scissor[2] = width, m_Scissor[3] = height;
    // Setting a rectangle also turns the scissor test on in the mirror. DisableScissor clears this
    // state but leaves the stored rectangle as it was.
    m_ScissorState = 1;
    if (!m_Serialize)
        m_Real->SetScissorRect(x, y, width, height);
    else
        WriteRecord<kGfxCmdSetScissorRect>(GfxCmdRect{x, y, width, height});
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    if (!m_Serialize)
        m_Real->DisableScissor();
    else
        WriteRecord<kGfxCmdDisableScissor>();
}


// ---- Lights and fog

void GfxDeviceClient::DisableLights(int firstLight)
{
    // The light slots from the first on are cleared.
    BuiltinShaderParamValues& values = GetBuiltinParamValues();
    // A first light of 5 clears slots 5, 6 and 7; a negative one clears the eight slots from 0; 8
    // or more clears none. Adding the slot to the constant of light 0 relies on the constants of
    // one kind being consecutive.
    for (int light = std::max(firstLight, 0); light < 8; ++light)
    {
        values.SetVectorParam(kBuiltinVectorLightColor0 + light, Vector4f(0, 0, 0, 0));
        values.SetVectorParam(kBuiltinVectorLightPosition0 + light, Vector4f(0, 0, 0, 0));
        values.SetVectorParam(kBuiltinVectorSpotDirection0 + light, Vector4f(0, 0, 0, 0));
        values.SetVectorParam(kBuiltinVectorLightAtten0 + light, Vector4f(0, 0, 0, 0));
    }
    if (!m_Serialize)
        m_Real->DisableLights(firstLight);
    else
        WriteRecord<kGfxCmdDisableLights>(int32_t(firstLight));
}

void GfxDeviceClient::SetLight(int light, const GfxVertexLight& data)
{
    // An index outside 0 to 7 is dropped before the mirror or the stream is touched, since there
    // are eight light slots.
    if (light < 0 || light > 7)
        return;
    SetupLightInViewSpace(light, data);
    if (!m_Serialize)
        m_Real->SetLight(light, data);
    else
        WriteRecord<kGfxCmdSetLight>(GfxCmdLight{light, data});
}

void GfxDeviceClient::SetAmbient(const float ambient[4])
{
    // The built-in value is updated on this thread as well, so shader values packed afterwards can
    // use it without waiting for the command.
    GetBuiltinParamValues().SetVectorParam(kBuiltinVectorLightModelAmbient,
                                           Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]));
    if (!m_Serialize)
        m_Real->SetAmbient(ambient);
    else
        WriteRecord<kGfxCmdSetAmbient>(Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]));
}

void GfxDeviceClient::RecordEnableFog(FogMode mode, const ShaderPropertyRef& start, const ShaderPropertyRef& end,
                                      const ShaderPropertyRef& density, const ShaderColorRef& color,
                                      const Prismel::PropertySheet* sheet)
{
    if (!m_Serialize)
    {
        // The fog is resolved in full and passed to EnableFog, which updates the mirror and calls
        // the real device.
        GfxFogParams fog;
        fog.mode = mode;
        const Vector4f value = ResolveShaderColor(color, sheet);
        std::memcpy(fog.color, &value.x, sizeof(fog.color));
        fog.start = ResolveShaderProperty(start, sheet);
        fog.end = ResolveShaderProperty(end, sheet);
        fog.density = ResolveShaderProperty(density, sheet);
        EnableFog(fog);
        return;
    }
    uint8_t* item = WriteRecordReservingLast<kGfxCmdEnableFog>();
    if (item == nullptr)
        return;
    const uint8_t* bufferStart = static_cast<const uint8_t*>(m_Stream->GetBuffer());
    GfxPatchInfo discarded;
    GfxPatchInfo& patches = m_RecordingDepth > 0 ? m_Recording->patches : discarded;
    // The mode is a plain argument and needs no patch, so it is written directly as the first
    // field.
    const int32_t modeValue = mode;
    std::memcpy(item, &modeValue, sizeof(modeValue));
    // From the colour on, the fields are written back to back in the order colour, start, end,
    // density. This must stay the order of GfxFogParams, because the item is copied into such a
    // structure below.
    uint8_t* position = GpuProgramParameters::FetchMatrixValue(patches, color, item + offsetof(GfxFogParams, color),
                                                               bufferStart, sheet);
    position = GpuProgramParameters::FetchVectorValue(patches, start, position, bufferStart, sheet);
    position = GpuProgramParameters::FetchVectorValue(patches, end, position, bufferStart, sheet);
    GpuProgramParameters::FetchVectorValue(patches, density, position, bufferStart, sheet);
    // The mirror is taken from the finished item, so it holds the resolved values.
    // SetShadersMainThread depends on its mode to choose a parameter set.
    std::memcpy(&m_FogParams, item, sizeof(GfxFogParams));
    // The position is noted as an offset from the buffer start, not as an address.
    NoteFogRecord(size_t(item - bufferStart));
}

void GfxDeviceClient::EnableFog(const GfxFogParams& fog)
{
    // The mirror is updated even if no space can be reserved below, so the next shader set-up
    // follows the new mode.
    m_FogParams = fog;
    if (!m_Serialize)
    {
        m_Real->EnableFog(fog);
        return;
    }
    // Written in place, so that a recorded list knows where its fog record is.
    if (uint8_t* item = WriteRecordReservingLast<kGfxCmdEnableFog>())
    {
        std::memcpy(item, &fog, sizeof(fog));
        NoteFogRecord(size_t(item - static_cast<uint8_t*>(m_Stream->GetBuffer())));
    }
}

void GfxDeviceClient::DisableFog()
{
    m_FogParams.mode = kFogDisabled;
    // A negative value cannot be the offset of a fog record, so the recording no longer points at
    // a fog record written earlier.
    if (m_RecordingDepth > 0)
        m_Recording->fogPosition = -2;
    if (!m_Serialize)
        m_Real->DisableFog();
    else
        WriteRecord<kGfxCmdDisableFog>();
}

