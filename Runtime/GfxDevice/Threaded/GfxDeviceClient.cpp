#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedVBO.h"
#include "Runtime/Graphics/GfxDeviceCreation.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderSetup.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/TexEnv.h"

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
    key[0] = description.cullMode;
    std::memcpy(key.data() + 4, &description.depthBias, sizeof(int));
    std::memcpy(key.data() + 8, &description.slopeScaledDepthBias, sizeof(float));
    return key;
}

template<class Map, class Description> typename Map::mapped_type* FindOrAdd(Map& map, const Description& desc, bool& added)
{
    auto [it, inserted] = map.try_emplace(KeyOf(desc));
    if (inserted)
        it->second.description = desc;
    added = inserted;
    return &it->second;
}

template<class Record, class Handle> Record* RecordOf(const Handle* handle)
{
    return reinterpret_cast<Record*>(const_cast<Handle*>(handle));
}

// The fog mode whose parameter sets a device of that renderer uses (only the OpenGL ES devices link
// programs per fog mode).
int ParameterFogMode(GfxDeviceRenderer renderer, FogMode mode)
{
    switch (renderer)
    {
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES20Alternate:
        case kGfxRendererOpenGLES30: return mode;
        default: return kFogDisabled;
    }
}

// A copy of the sheet with the global values the stages read, so that the render thread reads neither.
std::unique_ptr<Prismel::PropertySheet> SnapshotSheet(const Prismel::PropertySheet* sheet,
                                                      const std::vector<Prismel::TextureStage>& stages)
{
    auto copy = sheet != nullptr ? std::make_unique<Prismel::PropertySheet>(*sheet)
                                 : std::make_unique<Prismel::PropertySheet>();
    const Prismel::PropertySheet* global = Prismel::FindGlobalProperties();
    if (global == nullptr)
        return copy;
    for (const Prismel::TextureStage& stage : stages)
    {
        const FastPropertyName texture = FastPropertyName::FromId(stage.textureProperty);
        if (stage.textureProperty != -1 && copy->GetTexEnvByID(texture) == nullptr)
        {
            if (Prismel::TexEnv* environment = global->GetTexEnvByID(texture))
                copy->DeclareTexEnv(texture, std::make_unique<Prismel::TexEnv>(*environment));
        }
        const FastPropertyName matrix = FastPropertyName::FromId(stage.matrixProperty);
        int count = 0;
        if (stage.matrixProperty != -1 && copy->GetMatrixArray(matrix, count) == nullptr)
        {
            if (const float* values = global->GetMatrixArray(matrix, count))
                copy->SetArray(matrix, count, values);
        }
        const Prismel::VectorVal& constant = stage.constantColor;
        if (constant.vectorProperty != -1)
        {
            const FastPropertyName name = FastPropertyName::FromId(constant.vectorProperty);
            if (!copy->HasProperty(name) && global->HasProperty(name))
                copy->SetVector(name, *global->GetVectorPointer(name));
        }
        for (const Prismel::FloatVal* component : {&constant.x, &constant.y, &constant.z, &constant.w})
        {
            const FastPropertyName name = FastPropertyName::FromId(component->property);
            if (component->property != -1 && !copy->HasFloat(name) && global->HasFloat(name))
                copy->SetFloat(name, *global->GetFloatPointer(name));
        }
    }
    return copy;
}
} // namespace

GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, uint32_t flags, uint32_t ringSize)
{
    if (flags & kClientGfxDeviceRealOnly)
        return CreateGfxDevice(renderer);
    const bool threaded = (flags & kClientGfxDeviceThreaded) != 0;
    PrintConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingThreaded : kGfxThreadingClientWithoutThread);
    auto client = std::make_unique<GfxDeviceClient>(threaded, ringSize != 0 ? ringSize : kDefaultGfxCommandRingSize);
    if (!client->Start(renderer))
    {
        SetGfxThreadingMode(kGfxThreadingNone);
        return nullptr;
    }
    return client.release();
}

void InstallClientGfxDevice()
{
    gClientGfxDeviceFactory.Install([](GfxDeviceRenderer renderer, bool threaded) {
        return CreateClientGfxDevice(renderer, threaded ? uint32_t(kClientGfxDeviceThreaded) : 0u);
    });
}

GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t ringSize)
    : m_Threaded(threaded), m_Serialize(threaded), m_RingSize(ringSize)
{
    if (threaded)
        m_Contexts[0].stream.Create(CommandStreamBuffer::kModeThreaded, ringSize);
    m_Contexts[1].stream.Create(CommandStreamBuffer::kModeGrowable, 0);
    m_Recording = &m_Contexts[0];
    m_Stream = &m_Contexts[0].stream;
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_DeviceProjection.SetIdentity();
    m_WorldView.SetIdentity();
    m_Worker = std::make_unique<GfxDeviceWorker>(4, &m_Contexts[0].stream);
    if (threaded)
        m_DynamicVBO = std::make_unique<ThreadedDynamicVBO>(*this);
    ResetFrameState();
    m_BackBufferColorProxy.isColor = true;
    m_BackBufferColorProxy.isBackBuffer = true;
    m_BackBufferDepthProxy.isBackBuffer = true;
    SetBackBufferColorSurface(ToSurfaceHandle(&m_BackBufferColorProxy));
    SetBackBufferDepthSurface(ToSurfaceHandle(&m_BackBufferDepthProxy));
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (m_Threaded && m_Real != nullptr)
    {
        while (m_OwnershipDepth > 0)
        {
            m_OwnershipDepth = 1;
            UnbindContextFromThread();
        }
        m_Stream = &m_Contexts[0].stream;
        WriteCommand(kGfxCmdQuit);
        SubmitAndWait();
    }
    m_DynamicVBO.reset();
    m_Worker.reset();
    m_Snapshots.clear();
    ThreadedDisplayList::DeleteReleasedLists();
    if (IsGfxDevicePresent() && &GetGfxDevice() == this)
        SetGfxDevice(nullptr);
    if (m_Real != nullptr)
        SetGfxThreadingMode(kGfxThreadingNone);
}

bool GfxDeviceClient::Start(GfxDeviceRenderer renderer)
{
    m_Real = m_Worker->Startup(renderer, m_Threaded);
    if (m_Real == nullptr)
        return false;
    m_Renderer = m_Real->GetRenderer();
    GfxDevice::SetDeviceOption(m_Real->GetDeviceOption());
    return true;
}

// ---- Stream helpers

void GfxDeviceClient::WriteDataBlock(const void* data, uint32_t size)
{
    if (m_Stream == &m_Contexts[0].stream && IsLargeDataBlock(size, m_RingSize))
    {
        m_Stream->WriteLargeBlock(data, size, 4, GfxLargeBlockChunk(m_RingSize));
        return;
    }
    Submit();
    if (uint8_t* item = static_cast<uint8_t*>(m_Stream->WriteItem((size + 3) & ~3u, 4)))
    {
        std::memcpy(item, data, size);
        std::memset(item + size, 0, ((size + 3) & ~3u) - size);
    }
    Submit();
}

void GfxDeviceClient::WriteLargeBlock(const void* data, uint32_t size)
{
    m_Stream->WriteLargeBlock(data, size, 4, GfxLargeBlockChunk(m_RingSize));
}

void GfxDeviceClient::SubmitAndWait()
{
    Submit();
    m_Worker->WaitForSignal();
}

bool GfxDeviceClient::UsesRing() const { return m_Threaded && m_OwnershipDepth == 0; }

CommandStreamBuffer* GfxDeviceClient::SwapStream(CommandStreamBuffer* stream)
{
    CommandStreamBuffer* previous = m_Stream;
    m_Stream = stream;
    return previous;
}

void GfxDeviceClient::WritePointerCommand(GfxCommand id, const void* pointer)
{
    WriteCommand(id);
    WriteValue(pointer);
}

void GfxDeviceClient::SetStageProgramFlags(const bool flags[kShaderTypeCount])
{
    std::memcpy(m_StageHasProgram, flags, sizeof(m_StageHasProgram));
}

void GfxDeviceClient::NoteFogRecord(size_t payloadOffset)
{
    if (m_RecordingDepth > 0)
        m_Recording->fogPosition = int(payloadOffset);
}

void GfxDeviceClient::FreeDoneSnapshots()
{
    const uint64_t done = m_Worker->GetCompletedCombinerSets();
    while (!m_Snapshots.empty() && m_Snapshots.front().sequence <= done)
        m_Snapshots.pop_front();
}

const Prismel::PropertySheet* GfxDeviceClient::KeepSnapshot(const Prismel::PropertySheet* sheet,
                                                            const std::vector<Prismel::TextureStage>& stages,
                                                            uint64_t& sequence)
{
    std::unique_ptr<Prismel::PropertySheet> snapshot = SnapshotSheet(sheet, stages);
    const Prismel::PropertySheet* kept = snapshot.get();
    if (m_RecordingDepth > 0)
    {
        // Replays of the list read it: the list owns it.
        sequence = 0;
        m_Recording->ownedSheets.push_back(std::move(snapshot));
        return kept;
    }
    FreeDoneSnapshots();
    sequence = ++m_SnapshotSequence;
    m_Snapshots.push_back(CombinerSheetSnapshot{std::move(snapshot), sequence});
    return kept;
}

// ---- Lifetime and state reset

void GfxDeviceClient::InvalidateState()
{
    if (!m_Serialize)
        m_Real->InvalidateState();
    else
        WriteCommand(kGfxCmdInvalidateState);
}

void GfxDeviceClient::SetDeviceOption(int32_t value)
{
    GfxDevice::SetDeviceOption(value);
    if (!m_Serialize)
        m_Real->SetDeviceOption(value);
    else
        WriteSimple(kGfxCmdSetDeviceOption, value);
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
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
    WriteSimple(kGfxCmdClear, clear);
    Submit();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool enable)
{
    if (enable == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(enable);
    if (!m_Serialize)
        m_Real->SetInvertProjectionMatrix(enable);
    else
        WriteSimple(kGfxCmdSetInvertProjectionMatrix, int32_t(enable));
}

// ---- State objects

template<class Real, class Description, class Map>
Real* GfxDeviceClient::InternState(Map& map, const Description& state, GfxCommand id,
                                   Real* (GfxDevice::*create)(const Description&))
{
    bool added = false;
    auto* record = FindOrAdd(map, state, added);
    if (added)
    {
        if (!UsesRing())
            record->real = (m_Real->*create)(state);
        else
            WriteToRing(id, record);
    }
    // The record starts with the description, as the real state object does.
    return reinterpret_cast<Real*>(record);
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    return InternState(m_BlendStates, state, kGfxCmdCreateBlendState, &GfxDevice::CreateBlendState);
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    return InternState(m_DepthStates, state, kGfxCmdCreateDepthState, &GfxDevice::CreateDepthState);
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    return InternState(m_StencilStates, state, kGfxCmdCreateStencilState, &GfxDevice::CreateStencilState);
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    return InternState(m_RasterStates, state, kGfxCmdCreateRasterState, &GfxDevice::CreateRasterState);
}

void GfxDeviceClient::RecordSetBlendState(const DeviceBlendState* state, const ShaderPropertyRef& alphaReference,
                                          const Prismel::PropertySheet* sheet)
{
    if (!m_Serialize)
    {
        SetBlendState(state, ResolveShaderProperty(alphaReference, sheet));
        return;
    }
    WritePointerCommand(kGfxCmdSetBlendState, state);
    GfxPatchInfo discarded;
    GfxPatchInfo& patches = m_RecordingDepth > 0 ? m_Recording->patches : discarded;
    uint8_t* item = static_cast<uint8_t*>(m_Stream->WriteItem(sizeof(float), 4));
    if (item != nullptr)
        GpuProgramParameters::FetchVectorValue(patches, alphaReference, item,
                                               static_cast<const uint8_t*>(m_Stream->GetBuffer()), sheet);
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state, float alphaReference)
{
    using Record = ClientStateRecord<GfxBlendState, DeviceBlendState>;
    if (!m_Serialize)
    {
        m_Real->SetBlendState(state != nullptr ? RecordOf<Record>(state)->real : nullptr, alphaReference);
        return;
    }
    WritePointerCommand(kGfxCmdSetBlendState, state);
    WriteValue(alphaReference);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    using Record = ClientStateRecord<GfxRasterState, DeviceRasterState>;
    if (!m_Serialize)
        m_Real->SetRasterState(state != nullptr ? RecordOf<Record>(state)->real : nullptr);
    else
        WritePointerCommand(kGfxCmdSetRasterState, state);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    using Record = ClientStateRecord<GfxDepthState, DeviceDepthState>;
    if (!m_Serialize)
        m_Real->SetDepthState(state != nullptr ? RecordOf<Record>(state)->real : nullptr);
    else
        WritePointerCommand(kGfxCmdSetDepthState, state);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilReference)
{
    using Record = ClientStateRecord<GfxStencilState, DeviceStencilState>;
    if (!m_Serialize)
    {
        m_Real->SetStencilState(state != nullptr ? RecordOf<Record>(state)->real : nullptr, stencilReference);
        return;
    }
    WritePointerCommand(kGfxCmdSetStencilState, state);
    WriteValue(int32_t(stencilReference));
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    if (!m_Serialize)
        m_Real->SetUserBackfaceMode(enable);
    else
        WriteSimple(kGfxCmdSetUserBackfaceMode, int32_t(enable));
}

void GfxDeviceClient::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
    if (!m_Serialize)
        m_Real->SetWireframe(wireframe);
    else
        WriteSimple(kGfxCmdSetWireframe, int32_t(wireframe));
}

// ---- Transforms

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    m_WorldViewDirty = true;
    if (!m_Serialize)
        m_Real->SetWorldMatrix(matrix);
    else
        WriteSimple(kGfxCmdSetWorldMatrix, matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_View = matrix;
    m_World.SetIdentity();
    m_WorldViewDirty = true;
    GetBuiltinParamValues().SetMatrixParam(kBuiltinMatrixView, matrix);
    if (!m_Serialize)
        m_Real->SetViewMatrix(matrix);
    else
        WriteSimple(kGfxCmdSetViewMatrix, matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_DeviceProjection = matrix;
    ApplyProjectionFlip(m_DeviceProjection, m_Renderer != kGfxRendererMetal, GetInvertProjectionMatrix());
    if (!m_Serialize)
        m_Real->SetProjectionMatrix(matrix);
    else
        WriteSimple(kGfxCmdSetProjectionMatrix, matrix);
}

const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix() const
{
    if (m_WorldViewDirty)
    {
        m_WorldView = m_View;
        m_WorldView *= m_World;
        m_WorldViewDirty = false;
    }
    return m_WorldView;
}

void GfxDeviceClient::SetInverseScale(float invScale)
{
    GfxDevice::SetInverseScale(invScale);
    if (!m_Serialize)
        m_Real->SetInverseScale(invScale);
    else
        WriteSimple(kGfxCmdSetInverseScale, invScale);
}

void GfxDeviceClient::SetNormalizationBackface(int mode, bool backface)
{
    if (!m_Serialize)
    {
        m_Real->SetNormalizationBackface(mode, backface);
        return;
    }
    WriteSimple(kGfxCmdSetNormalizationBackface, int32_t(mode));
    WriteValue(int32_t(backface));
}

// ---- Fixed-function material and colour

void GfxDeviceClient::SetFixedFunctionLighting(bool lighting, bool separateSpecular, int colorMaterial)
{
    m_LightingOn = lighting;
    m_SeparateSpecular = separateSpecular;
    if (!m_Serialize)
        m_Real->SetFixedFunctionLighting(lighting, separateSpecular, colorMaterial);
    else
        WriteSimple(kGfxCmdSetFixedFunctionLighting,
                    GfxCmdFixedFunctionLighting{uint8_t(lighting), uint8_t(separateSpecular), {}, colorMaterial});
}

void GfxDeviceClient::RecordSetMaterial(const ShaderColorRef& ambient, const ShaderColorRef& diffuse,
                                        const ShaderColorRef& specular, const ShaderColorRef& emissive,
                                        const ShaderPropertyRef& shininess, const Prismel::PropertySheet* sheet)
{
    if (!m_Serialize)
    {
        const Vector4f a = ResolveShaderColor(ambient, sheet), d = ResolveShaderColor(diffuse, sheet);
        const Vector4f s = ResolveShaderColor(specular, sheet), e = ResolveShaderColor(emissive, sheet);
        SetMaterial(&a.x, &d.x, &s.x, &e.x, ResolveShaderProperty(shininess, sheet));
        return;
    }
    WriteCommand(kGfxCmdSetMaterial);
    uint8_t* item = static_cast<uint8_t*>(m_Stream->WriteItem(sizeof(GfxCmdMaterial), 4));
    if (item == nullptr)
        return;
    const uint8_t* start = static_cast<const uint8_t*>(m_Stream->GetBuffer());
    GfxPatchInfo discarded;
    GfxPatchInfo& patches = m_RecordingDepth > 0 ? m_Recording->patches : discarded;
    uint8_t* position = item;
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
    std::memcpy(material.ambient, ambient, sizeof(material.ambient));
    std::memcpy(material.diffuse, diffuse, sizeof(material.diffuse));
    std::memcpy(material.specular, specular, sizeof(material.specular));
    std::memcpy(material.emissive, emissive, sizeof(material.emissive));
    material.shininess = shininess;
    WriteSimple(kGfxCmdSetMaterial, material);
}

void GfxDeviceClient::RecordSetColor(const ShaderColorRef& color, const Prismel::PropertySheet* sheet)
{
    if (!m_Serialize)
    {
        const Vector4f value = ResolveShaderColor(color, sheet);
        SetColor(&value.x);
        return;
    }
    WriteCommand(kGfxCmdSetColor);
    uint8_t* item = static_cast<uint8_t*>(m_Stream->WriteItem(sizeof(Vector4f), 4));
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
        WriteSimple(kGfxCmdSetColor, Vector4f(color[0], color[1], color[2], color[3]));
}

// ---- Viewport and scissor

void GfxDeviceClient::SetViewport(int x, int y, int width, int height)
{
    m_Viewport[0] = x, m_Viewport[1] = y, m_Viewport[2] = width, m_Viewport[3] = height;
    if (!m_Serialize)
        m_Real->SetViewport(x, y, width, height);
    else
        WriteSimple(kGfxCmdSetViewport, GfxCmdRect{x, y, width, height});
}

void GfxDeviceClient::SetScissorRect(int x, int y, int width, int height)
{
    m_Scissor[0] = x, m_Scissor[1] = y, m_Scissor[2] = width, m_Scissor[3] = height;
    m_ScissorEnabled = true;
    if (!m_Serialize)
        m_Real->SetScissorRect(x, y, width, height);
    else
        WriteSimple(kGfxCmdSetScissorRect, GfxCmdRect{x, y, width, height});
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorEnabled = false;
    if (!m_Serialize)
        m_Real->DisableScissor();
    else
        WriteCommand(kGfxCmdDisableScissor);
}

// ---- Textures and texture units

void GfxDeviceClient::UpdateTexGenMasks(int unit, int mode)
{
    const uint32_t bit = 1u << (unit & 31);
    m_PositionTexGenMask = (mode == 2 || mode == 3) ? (m_PositionTexGenMask | bit) : (m_PositionTexGenMask & ~bit);
    m_NormalTexGenMask =
        (mode == 1 || mode == 4 || mode == 5) ? (m_NormalTexGenMask | bit) : (m_NormalTexGenMask & ~bit);
}

bool GfxDeviceClient::IsTexUnitFlagA(int unit) const
{
    return !m_StageHasProgram[kShaderVertex] && ((m_PositionTexGenMask >> (unit & 31)) & 1) != 0;
}

bool GfxDeviceClient::IsTexUnitFlagB(int unit) const
{
    return !m_StageHasProgram[kShaderVertex] && ((m_NormalTexGenMask >> (unit & 31)) & 1) != 0;
}

DeviceTextureCombiners* GfxDeviceClient::CreateTextureCombiners(int stageCount, const Prismel::TextureStage* stages,
                                                                const Prismel::PropertySheet* sheet,
                                                                bool usesPrimaryColor, bool separateSpecular)
{
    if (stageCount < 0 || stageCount > gGraphicsCaps.maxTextureUnits)
        return nullptr;
    auto* record = new ClientCombinerRecord;
    record->stages.assign(stages, stages + stageCount);
    record->usesPrimaryColor = usesPrimaryColor;
    record->separateSpecular = separateSpecular;
    if (!m_Serialize)
    {
        record->real = m_Real->CreateTextureCombiners(stageCount, stages, sheet, usesPrimaryColor, separateSpecular);
        return reinterpret_cast<DeviceTextureCombiners*>(record);
    }
    // The combiners are made once; a list replaying the creation would make them again.
    MarkRecordingFailed();
    uint64_t sequence = 0;
    const Prismel::PropertySheet* snapshot = KeepSnapshot(sheet, record->stages, sequence);
    WritePointerCommand(kGfxCmdCreateTextureCombiners, record);
    WriteValue(snapshot);
    WriteValue(sequence);
    Submit();
    return reinterpret_cast<DeviceTextureCombiners*>(record);
}

void GfxDeviceClient::DeleteTextureCombiners(DeviceTextureCombiners*& combiners)
{
    if (combiners == nullptr)
        return;
    ClientCombinerRecord* record = reinterpret_cast<ClientCombinerRecord*>(combiners);
    combiners = nullptr;
    if (UsesRing())
    {
        CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
        WritePointerCommand(kGfxCmdDeleteTextureCombiners, record);
        Submit();
        SwapStream(previous);
        return;
    }
    if (record->real != nullptr)
        m_Real->DeleteTextureCombiners(record->real);
    delete record;
}

void GfxDeviceClient::SetTextureCombiners(DeviceTextureCombiners* combiners, const Prismel::PropertySheet* sheet)
{
    if (combiners == nullptr)
        return;
    ClientCombinerRecord* record = reinterpret_cast<ClientCombinerRecord*>(combiners);
    const int count = int(record->stages.size());
    for (int stage = 0; stage < count; ++stage)
    {
        int dimension = -1, texGen = -1;
        Prismel::PropertySheet::LookupTextureDimension(
            sheet, FastPropertyName::FromId(record->stages[size_t(stage)].textureProperty), dimension, texGen);
        UpdateTexGenMasks(stage, texGen);
    }
    for (int unit = count; unit < 32; ++unit)
        UpdateTexGenMasks(unit, 0);
    if (!m_Serialize)
    {
        m_Real->SetTextureCombiners(record->real, sheet);
        return;
    }
    uint64_t sequence = 0;
    const Prismel::PropertySheet* snapshot = KeepSnapshot(sheet, record->stages, sequence);
    WritePointerCommand(kGfxCmdSetTextureCombiners, record);
    WriteValue(snapshot);
    WriteValue(sequence);
    Submit();
}

void GfxDeviceClient::SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture,
                                 TextureDimension dimension, float mipBias)
{
    if (!m_Serialize)
        m_Real->SetTexture(shaderType, unit, samplerUnit, texture, dimension, mipBias);
    else
        WriteSimple(kGfxCmdSetTexture,
                    GfxCmdSetTexture{int32_t(shaderType), unit, samplerUnit, texture, int32_t(dimension), mipBias});
}

void GfxDeviceClient::SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode,
                                       int anisoLevel, bool hasMipMaps, int colorSpace)
{
    if (!m_Serialize)
    {
        m_Real->SetTextureParams(texture, dimension, filterMode, wrapMode, anisoLevel, hasMipMaps, colorSpace);
        return;
    }
    WriteSimple(kGfxCmdSetTextureParams, GfxCmdSetTextureParams{texture, int32_t(dimension), filterMode, wrapMode,
                                                                anisoLevel, int32_t(hasMipMaps), colorSpace});
    Submit();
}

void GfxDeviceClient::SetTextureTransform(int unit, TextureDimension dimension, int texGen, bool identity,
                                          const float matrix[16])
{
    UpdateTexGenMasks(unit, texGen);
    if (!m_Serialize)
    {
        m_Real->SetTextureTransform(unit, dimension, texGen, identity, matrix);
        return;
    }
    GfxCmdTextureTransform transform{unit, int32_t(dimension), texGen, int32_t(identity), {}};
    if (matrix != nullptr)
        std::memcpy(transform.matrix, matrix, sizeof(transform.matrix));
    WriteSimple(kGfxCmdSetTextureTransform, transform);
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Serialize)
    {
        m_Real->SetTextureName(texture, name);
        return;
    }
    const char* text = name != nullptr ? name : "";
    const uint32_t length = uint32_t(std::strlen(text)) + 1;
    WriteSimple(kGfxCmdSetTextureName, texture);
    WriteValue(int32_t(length));
    if (void* item = m_Stream->WriteItem(length, 1))
        std::memcpy(item, text, length);
}

void GfxDeviceClient::SetMaterialProperties(const MaterialPropertyValues& values)
{
    GfxDevice::SetMaterialProperties(values);
    if (!m_Serialize)
    {
        m_Real->SetMaterialProperties(values);
        return;
    }
    const int32_t vectorCount = values.vectors != nullptr ? values.vectorCount : 0;
    const int32_t floatCount = values.floats != nullptr ? values.floatCount : 0;
    WriteSimple(kGfxCmdSetMaterialProperties, vectorCount);
    WriteValue(floatCount);
    void* vectors = m_Stream->WriteItem(uint32_t(vectorCount) * uint32_t(sizeof(Vector4f)), 4);
    if (vectors != nullptr && vectorCount > 0)
        std::memcpy(vectors, values.vectors, size_t(vectorCount) * sizeof(Vector4f));
    void* floats = m_Stream->WriteItem(uint32_t(floatCount) * uint32_t(sizeof(float)), 4);
    if (floats != nullptr && floatCount > 0)
        std::memcpy(floats, values.floats, size_t(floatCount) * sizeof(float));
    // The named records and their values, which the next draw hands to the programs' parameters.
    const int32_t propertyCount = values.properties != nullptr ? std::max(values.propertyCount, 0) : 0;
    const int32_t propertyValueCount = values.propertyValues != nullptr ? std::max(values.propertyValueCount, 0) : 0;
    WriteValue(propertyCount);
    WriteValue(propertyValueCount);
    void* records = m_Stream->WriteItem(uint32_t(propertyCount) * uint32_t(sizeof(MaterialPropertyRecord)), 4);
    if (records != nullptr && propertyCount > 0)
        std::memcpy(records, values.properties, size_t(propertyCount) * sizeof(MaterialPropertyRecord));
    void* recordValues = m_Stream->WriteItem(uint32_t(propertyValueCount) * uint32_t(sizeof(float)), 4);
    if (recordValues != nullptr && propertyValueCount > 0)
        std::memcpy(recordValues, values.propertyValues, size_t(propertyValueCount) * sizeof(float));
}

// ---- GPU programs

void GfxDeviceClient::CreateShaderParameters(Prismel::SubProgram& program, int fogMode)
{
    if (!UsesRing())
    {
        m_Real->CreateShaderParametersThreadable(program, fogMode);
        return;
    }
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteSimple(kGfxCmdCreateShaderParameters, GfxCmdShaderParameters{&program, fogMode});
    SubmitAndWait();
    SwapStream(previous);
}

void GfxDeviceClient::SetShadersMainThread(Prismel::SubProgram* const programs[kShaderTypeCount],
                                           const Prismel::PropertySheet* sheet)
{
    const int fogMode = ParameterFogMode(m_Renderer, m_FogParams.mode);
    const int setIndex = fogMode < 0 ? 0 : fogMode;
    std::memset(m_StageHasProgram, 0, sizeof(m_StageHasProgram));
    GfxCmdShaders shaders{};
    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        Prismel::SubProgram* program = programs[type];
        if (program == nullptr)
            continue;
        GpuProgramParameters& set = program->GetParameters(setIndex);
        // Forwarding, the shader set-up entry makes the sets on the real device itself.
        if (m_Serialize && set.GetStatus() != GpuProgramParameters::kReady)
        {
            CreateShaderParameters(*program, fogMode);
            set.MakeReady();
        }
        m_StageHasProgram[type] = true;
        // One GLSL program serves the vertex and the fragment stage.
        if (GpuProgram* gpuProgram = program->GetGpuProgram(); gpuProgram != nullptr &&
                                                                gpuProgram->GetKind() == GpuProgram::kKindGLSL)
            m_StageHasProgram[kShaderVertex] = m_StageHasProgram[kShaderFragment] = true;
        shaders.programs[type] = program->GetGpuProgram();
        shaders.parameters[type] = &set;
        shaders.valueSizes[type] = set.GetValueSize();
    }
    m_Recording->shadersSet = true;
    std::memcpy(m_Recording->stageHasProgram, m_StageHasProgram, sizeof(m_StageHasProgram));
    if (!m_Serialize)
    {
        GraphicsHelper::SetShaders(*m_Real, programs, sheet);
        return;
    }
    if (programs[kShaderVertex] != nullptr)
        shaders.channels = &programs[kShaderVertex]->GetChannels();
    WriteSimple(kGfxCmdSetShaders, shaders);
    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        if (shaders.valueSizes[type] <= 0)
            continue;
        uint8_t* item = static_cast<uint8_t*>(m_Stream->WriteItem(uint32_t(shaders.valueSizes[type]), 1));
        if (item == nullptr)
            continue;
        if (m_RecordingDepth > 0)
        {
            bool missingTexture = false;
            shaders.parameters[type]->PrepareValues(sheet, item, static_cast<const uint8_t*>(m_Stream->GetBuffer()),
                                                    m_Recording->patches, missingTexture);
            if (missingTexture)
                MarkRecordingFailed();
        }
        else
        {
            shaders.parameters[type]->PrepareValues(sheet, item);
        }
    }
}

bool GfxDeviceClient::IsShaderActive(ShaderType type) const
{
    return type >= 0 && type < kShaderTypeCount && m_StageHasProgram[type];
}

void GfxDeviceClient::DestroySubProgram(Prismel::SubProgram* program)
{
    if (!UsesRing())
    {
        m_Real->DestroySubProgram(program);
        return;
    }
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WritePointerCommand(kGfxCmdDestroySubProgram, program);
    Submit();
    SwapStream(previous);
}

void GfxDeviceClient::SetConstantBufferInfo(int id, int size)
{
    if (!m_Serialize)
    {
        m_Real->SetConstantBufferInfo(id, size);
        return;
    }
    WriteSimple(kGfxCmdSetConstantBufferInfo, int32_t(id));
    WriteValue(int32_t(size));
}

// ---- Lights and fog

void GfxDeviceClient::DisableLights(int firstLight)
{
    if (!m_Serialize)
        m_Real->DisableLights(firstLight);
    else
        WriteSimple(kGfxCmdDisableLights, int32_t(firstLight));
}

void GfxDeviceClient::SetLight(int light, const GfxVertexLight& data)
{
    if (light < 0 || light > 7)
        return;
    SetupLightInViewSpace(light, data);
    if (!m_Serialize)
        m_Real->SetLight(light, data);
    else
        WriteSimple(kGfxCmdSetLight, GfxCmdLight{light, data});
}

void GfxDeviceClient::SetAmbient(const float ambient[4])
{
    if (!m_Serialize)
        m_Real->SetAmbient(ambient);
    else
        WriteSimple(kGfxCmdSetAmbient, Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]));
}

void GfxDeviceClient::RecordEnableFog(FogMode mode, const ShaderPropertyRef& start, const ShaderPropertyRef& end,
                                      const ShaderPropertyRef& density, const ShaderColorRef& color,
                                      const Prismel::PropertySheet* sheet)
{
    if (!m_Serialize)
    {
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
    WriteCommand(kGfxCmdEnableFog);
    uint8_t* item = static_cast<uint8_t*>(m_Stream->WriteItem(sizeof(GfxFogParams), 4));
    if (item == nullptr)
        return;
    const uint8_t* bufferStart = static_cast<const uint8_t*>(m_Stream->GetBuffer());
    GfxPatchInfo discarded;
    GfxPatchInfo& patches = m_RecordingDepth > 0 ? m_Recording->patches : discarded;
    const int32_t modeValue = mode;
    std::memcpy(item, &modeValue, sizeof(modeValue));
    uint8_t* position = GpuProgramParameters::FetchMatrixValue(patches, color, item + offsetof(GfxFogParams, color),
                                                               bufferStart, sheet);
    position = GpuProgramParameters::FetchVectorValue(patches, start, position, bufferStart, sheet);
    position = GpuProgramParameters::FetchVectorValue(patches, end, position, bufferStart, sheet);
    GpuProgramParameters::FetchVectorValue(patches, density, position, bufferStart, sheet);
    std::memcpy(&m_FogParams, item, sizeof(GfxFogParams));
    NoteFogRecord(size_t(item - bufferStart));
}

void GfxDeviceClient::EnableFog(const GfxFogParams& fog)
{
    m_FogParams = fog;
    if (!m_Serialize)
    {
        m_Real->EnableFog(fog);
        return;
    }
    WriteCommand(kGfxCmdEnableFog);
    if (void* item = m_Stream->WriteItem(sizeof(GfxFogParams), 4))
    {
        std::memcpy(item, &fog, sizeof(fog));
        NoteFogRecord(size_t(static_cast<uint8_t*>(item) - static_cast<uint8_t*>(m_Stream->GetBuffer())));
    }
}

void GfxDeviceClient::DisableFog()
{
    m_FogParams.mode = kFogDisabled;
    if (m_RecordingDepth > 0)
        m_Recording->fogPosition = -2;
    if (!m_Serialize)
        m_Real->DisableFog();
    else
        WriteCommand(kGfxCmdDisableFog);
}

// ---- Vertex buffers

VBO* GfxDeviceClient::CreateVBO()
{
    ThreadedVBO* buffer = new ThreadedVBO(*this);
    RegisterVBO(*buffer);
    return buffer;
}

void GfxDeviceClient::DeleteVBO(VBO* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterVBO(*buffer);
    delete buffer;
}

DynamicVBO& GfxDeviceClient::GetDynamicVBO()
{
    return m_DynamicVBO ? static_cast<DynamicVBO&>(*m_DynamicVBO) : m_Real->GetDynamicVBO();
}

// ---- GPU skinning

namespace
{
// The real record behind the client's stand-in; null for null or for a record the client did not make.
GPUSkinningInfo* RealSkinningRecord(GPUSkinningInfo* info)
{
    auto* client = dynamic_cast<ClientGPUSkinningInfo*>(info);
    return client != nullptr ? client->GetReal() : nullptr;
}

// The holder of the real buffer behind a destination the caller made through the client.
ThreadedVBOHolder* DestinationHolder(GPUSkinningInfo& info)
{
    auto* buffer = dynamic_cast<ThreadedVBO*>(info.GetDestVBO());
    return buffer != nullptr ? buffer->GetHolder() : nullptr;
}
} // namespace

// Skinning records go to the ring even while a list is recorded: a list replays them on every call,
// and a replayed delete or source upload would act on a record that is gone or data that changed.
GPUSkinningInfo* GfxDeviceClient::CreateGPUSkinningInfo()
{
    // The real record is only memory until its first use, so it is made here on the calling thread.
    GPUSkinningInfo* real = m_Real->CreateGPUSkinningInfo();
    return real != nullptr ? new ClientGPUSkinningInfo(real) : nullptr;
}

void GfxDeviceClient::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    if (info == nullptr)
        return;
    GPUSkinningInfo* real = RealSkinningRecord(info);
    if (real == nullptr)
    {
        ReportError("DeleteGPUSkinningInfo: the record was not made by this device", __LINE__);
        return;
    }
    if (UsesRing())
        WriteToRing(kGfxCmdDeleteGPUSkinningInfo, real);
    else
        m_Real->DeleteGPUSkinningInfo(real);
    delete info;
}

void GfxDeviceClient::SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame)
{
    GPUSkinningInfo* real = RealSkinningRecord(info);
    ThreadedVBOHolder* holder = real != nullptr ? DestinationHolder(*info) : nullptr;
    if (holder == nullptr)
    {
        ReportError("SkinOnGPU: the record or its destination buffer was not made by this device", __LINE__);
        return;
    }
    if (UsesRing())
    {
        WriteToRing(kGfxCmdSkinOnGPU, GfxCmdSkinOnGPU{real, holder, uint8_t(lastThisFrame ? 1 : 0), {}});
        return;
    }
    real->SetDestVBO(holder->real);
    m_Real->SkinOnGPU(real, lastThisFrame);
}

// CPU skinning jobs go to the ring even while a list is recorded: the render thread frees each job's
// buffers after its pass, so a replayed job would use freed memory.
void GfxDeviceClient::BeginSkinning(int meshCount)
{
    if (m_Threaded)
        WriteToRing(kGfxCmdBeginSkinning, int32_t(meshCount));
    GfxDevice::BeginSkinning(meshCount);
}

bool GfxDeviceClient::SkinMesh(const SkinningJobData& job, VBO* destination)
{
    if (!m_Threaded || job.destinationVertices != nullptr)
        return GfxDevice::SkinMesh(job, destination);
    auto* buffer = dynamic_cast<ThreadedVBO*>(destination);
    if (buffer == nullptr)
    {
        ReportError("SkinMesh: the destination buffer was not made by this device", __LINE__);
        SkinningJobData owned = job;
        owned.FreeBuffers();
        return false;
    }
    WriteToRing(kGfxCmdSkinMesh, GfxCmdSkinMesh{job, buffer->GetHolder()});
    return true;
}

void GfxDeviceClient::EndSkinning()
{
    if (m_Threaded)
    {
        CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
        WriteCommand(kGfxCmdEndSkinning);
        Submit();
        SwapStream(previous);
    }
    GfxDevice::EndSkinning();
}

namespace
{
// Data blocks of batching records stay well inside what a 32-bit block size and the ring's large
// blocks carry.
constexpr uint64_t kMaxBatchDataBytes = uint64_t(1) << 30;

bool BatchDataFits(uint64_t bytes)
{
    if (bytes <= kMaxBatchDataBytes)
        return true;
    ReportError("Batching: the mesh data is too large to pass to the render thread", __LINE__);
    return false;
}

void AppendBytes(std::vector<uint8_t>& data, const void* source, size_t size)
{
    if (size == 0)
        return;
    const size_t at = data.size();
    data.resize(at + size);
    std::memcpy(data.data() + at, source, size);
}
} // namespace

void GfxDeviceClient::BeginDynamicBatching(const ChannelAssignments& channels, GfxPrimitiveType topology)
{
    if (!m_Threaded)
    {
        m_Real->BeginDynamicBatching(channels, topology);
        return;
    }
    WriteToRing(kGfxCmdBeginDynamicBatching, GfxCmdBeginDynamicBatching{channels, int32_t(topology)});
}

void GfxDeviceClient::DynamicBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                       uint32_t firstIndexByte, uint32_t indexCount)
{
    if (!m_Threaded)
    {
        m_Real->DynamicBatchMesh(firstVertex, vertexCount, indices, firstIndexByte, indexCount);
        return;
    }
    if (!BatchDataFits(uint64_t(indexCount) * sizeof(uint16_t)))
        return;
    m_BatchData.clear();
    AppendBytes(m_BatchData, reinterpret_cast<const uint8_t*>(indices) + firstIndexByte,
                size_t(indexCount) * sizeof(uint16_t));
    WriteToRingWithData(kGfxCmdDynamicBatchMesh, GfxCmdDynamicBatchMesh{firstVertex, vertexCount, indexCount},
                        m_BatchData);
}

void GfxDeviceClient::EndDynamicBatching(VBO& buffer, const Matrix4x4f& matrix, int transformType)
{
    auto* threaded = dynamic_cast<ThreadedVBO*>(&buffer);
    if (threaded == nullptr)
    {
        ReportError("EndDynamicBatching: the buffer was not made by this device", __LINE__);
        return;
    }
    if (!m_Threaded)
    {
        if (VBO* real = threaded->GetHolder()->real)
            m_Real->EndDynamicBatching(*real, matrix, transformType);
        return;
    }
    WriteToRing(kGfxCmdEndDynamicBatching,
                GfxCmdEndDynamicBatching{threaded->GetHolder(), matrix, int32_t(transformType), 0});
}

bool GfxDeviceClient::BeginStaticBatching(const ChannelAssignments& channels, uint32_t channelMask,
                                          uint32_t vertexCapacity, uint32_t indexCapacity, GfxPrimitiveType topology)
{
    if (!m_Threaded)
        return m_Real->BeginStaticBatching(channels, channelMask, vertexCapacity, indexCapacity, topology);
    if (topology != kPrimitiveTriangles && topology != kPrimitiveQuads && topology != kPrimitiveLines &&
        topology != kPrimitivePoints)
    {
        ReportError("Static batching does not draw strips", __LINE__);
        return false;
    }
    m_StaticBatchMask = channelMask;
    WriteToRing(kGfxCmdBeginStaticBatching,
                GfxCmdBeginStaticBatching{channels, channelMask, vertexCapacity, indexCapacity, int32_t(topology)});
    return true;
}

void GfxDeviceClient::StaticBatchMesh(const BatchSourceVertices& vertices, const Matrix4x4f& matrix,
                                      uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                      uint32_t firstIndexByte, uint32_t indexCount)
{
    if (!m_Threaded)
    {
        m_Real->StaticBatchMesh(vertices, matrix, firstVertex, vertexCount, indices, firstIndexByte, indexCount);
        return;
    }
    // The vertices travel packed from the mesh's first vertex, so the checks that need the caller's
    // layout are made here.
    uint64_t bytes = uint64_t(indexCount) * sizeof(uint16_t);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((m_StaticBatchMask & (1u << channel)) == 0)
            continue;
        if (vertices.channels[channel] == nullptr)
        {
            ReportError("Static batching: mesh lacks a channel of the batch", __LINE__);
            return;
        }
        bytes += uint64_t(vertexCount) * uint64_t(GetDefaultChannelByteSize(channel));
    }
    const uint16_t* source = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(indices) + firstIndexByte);
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        if (source[i] < firstVertex || source[i] - firstVertex >= vertexCount)
        {
            ReportError("Static batching: mesh index outside its vertex range", __LINE__);
            return;
        }
    }
    if (!BatchDataFits(bytes))
        return;
    m_BatchData.clear();
    m_BatchData.reserve(size_t(bytes));
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((m_StaticBatchMask & (1u << channel)) == 0)
            continue;
        const size_t size = size_t(GetDefaultChannelByteSize(channel));
        const uint8_t* value = vertices.channels[channel] + size_t(firstVertex) * vertices.strides[channel];
        for (uint32_t v = 0; v < vertexCount; ++v, value += vertices.strides[channel])
            AppendBytes(m_BatchData, value, size);
    }
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        const uint16_t index = uint16_t(source[i] - firstVertex);
        AppendBytes(m_BatchData, &index, sizeof(index));
    }
    WriteToRingWithData(kGfxCmdStaticBatchMesh,
                        GfxCmdStaticBatchMesh{matrix, m_StaticBatchMask, vertexCount, indexCount, 0}, m_BatchData);
}

void GfxDeviceClient::DynamicBatchSprite(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t vertexCount,
                                         const uint16_t* indices, uint32_t indexCount, uint32_t colour)
{
    if (!m_Threaded)
    {
        m_Real->DynamicBatchSprite(matrix, vertices, vertexCount, indices, indexCount, colour);
        return;
    }
    const uint64_t vertexBytes = uint64_t(vertexCount) * kSpriteVertexSize;
    const uint64_t indexBytes = uint64_t(indexCount) * sizeof(uint16_t);
    if (!BatchDataFits(vertexBytes + indexBytes))
        return;
    m_BatchData.clear();
    AppendBytes(m_BatchData, vertices, size_t(vertexBytes));
    AppendBytes(m_BatchData, indices, size_t(indexBytes));
    WriteToRingWithData(kGfxCmdDynamicBatchSprite, GfxCmdDynamicBatchSprite{matrix, vertexCount, indexCount, colour, 0},
                        m_BatchData);
}

void GfxDeviceClient::EndStaticBatching(int transformType)
{
    if (!m_Threaded)
    {
        m_Real->EndStaticBatching(transformType);
        return;
    }
    WriteToRing(kGfxCmdEndStaticBatching, int32_t(transformType));
}

void GfxDeviceClient::AddBatchingStats(int triangles, int vertices, int batchedDraws)
{
    if (!m_Threaded)
    {
        m_Real->AddBatchingStats(triangles, vertices, batchedDraws);
        return;
    }
    WriteToRing(kGfxCmdAddBatchingStats, GfxCmdAddBatchingStats{triangles, vertices, batchedDraws});
}

void GfxDeviceClient::UpdateSkinSourceData(GPUSkinningInfo* info, const VertexData* vertices, const void* influences,
                                           bool dirty)
{
    GPUSkinningInfo* real = RealSkinningRecord(info);
    if (real == nullptr)
    {
        ReportError("UpdateSkinSourceData: the record was not made by this device", __LINE__);
        return;
    }
    if (!UsesRing())
    {
        m_Real->UpdateSkinSourceData(real, vertices, influences, dirty);
        return;
    }
    WriteToRing(kGfxCmdUpdateSkinSourceData, GfxCmdSkinSourceData{real, vertices, influences, uint8_t(dirty ? 1 : 0), {}});
    // The render thread reads the caller's vertices and skin records: they must stay until it has.
    WaitOnCPUFence(InsertCPUFence());
}

void GfxDeviceClient::UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses)
{
    GPUSkinningInfo* real = RealSkinningRecord(info);
    if (real == nullptr || boneCount < 0 || (boneCount > 0 && poses == nullptr))
    {
        ReportError("UpdateSkinBonePoses: unknown record or bad bone count", __LINE__);
        return;
    }
    if (!UsesRing())
    {
        m_Real->UpdateSkinBonePoses(real, boneCount, poses);
        return;
    }
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteSimple(kGfxCmdUpdateSkinBonePoses, GfxCmdSkinBonePoses{real, boneCount, 0});
    if (boneCount > 0)
        WriteDataBlock(poses, uint32_t(boneCount) * uint32_t(sizeof(Matrix4x4f)));
    Submit();
    SwapStream(previous);
}

// ---- Render targets

RenderSurfaceHandle GfxDeviceClient::CreateRenderColorSurface(TextureID texture, int width, int height,
                                                              const RenderSurfaceDesc& desc)
{
    auto* proxy = new ClientRenderSurface;
    proxy->texture = texture, proxy->width = width, proxy->height = height, proxy->isColor = true;
    if (!UsesRing())
        proxy->real = m_Real->CreateRenderColorSurface(texture, width, height, desc);
    else
        WriteToRing(kGfxCmdCreateRenderColorSurface, GfxCmdCreateSurface{proxy, texture, width, height, desc});
    return ToSurfaceHandle(proxy);
}

RenderSurfaceHandle GfxDeviceClient::CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                              const RenderSurfaceDesc& desc)
{
    auto* proxy = new ClientRenderSurface;
    proxy->texture = texture, proxy->width = width, proxy->height = height;
    if (!UsesRing())
        proxy->real = m_Real->CreateRenderDepthSurface(texture, width, height, desc);
    else
        WriteToRing(kGfxCmdCreateRenderDepthSurface, GfxCmdCreateSurface{proxy, texture, width, height, desc});
    return ToSurfaceHandle(proxy);
}

void GfxDeviceClient::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    ClientRenderSurface* proxy = ToClientSurface(surface);
    surface = nullptr;
    if (proxy == nullptr || proxy->isBackBuffer)
        return;
    for (ClientRenderSurface*& active : m_ActiveColor)
        active = active == proxy ? nullptr : active;
    if (m_ActiveDepth == proxy)
        m_ActiveDepth = nullptr;
    if (UsesRing())
    {
        CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
        WritePointerCommand(kGfxCmdDestroyRenderSurface, proxy);
        SwapStream(previous);
        return;
    }
    if (proxy->real != nullptr)
        m_Real->DestroyRenderSurface(proxy->real);
    delete proxy;
}

RenderSurfaceHandle GfxDeviceClient::RealSurface(const ClientRenderSurface* proxy, bool color) const
{
    if (proxy != nullptr && proxy->real != nullptr)
        return proxy->real;
    return color ? m_Real->GetBackBufferColorSurface() : m_Real->GetBackBufferDepthSurface();
}

void GfxDeviceClient::WriteRenderTargets(GfxCommand id, int colorCount, const RenderSurfaceHandle* colors,
                                         RenderSurfaceHandle depth, int mipLevel, int cubeFace, uint32_t flags)
{
    colorCount = std::max(0, std::min(colorCount, kMaxColorTargets));
    ClientRenderSurface* next[kMaxColorTargets] = {};
    for (int i = 0; i < colorCount; ++i)
        next[i] = ToClientSurface(colors[i]);
    MarkLeftRenderTargets(colorCount, next, ToClientSurface(depth));
    for (int i = 0; i < kMaxColorTargets; ++i)
        m_ActiveColor[i] = next[i];
    m_ActiveDepth = ToClientSurface(depth);
    const ClientRenderSurface* first = m_ActiveColor[0];
    if (first != nullptr && !first->isBackBuffer && m_ActiveDepth != nullptr && !m_ActiveDepth->isBackBuffer &&
        (m_ActiveDepth->width != first->width || m_ActiveDepth->height != first->height))
        ReportError("Dimensions of color surface does not match dimensions of depth surface", __LINE__);

    if (!m_Serialize)
    {
        RenderSurfaceHandle real[kMaxColorTargets] = {};
        for (int i = 0; i < colorCount; ++i)
            real[i] = RealSurface(m_ActiveColor[i], true);
        RenderSurfaceHandle realDepth = RealSurface(m_ActiveDepth, false);
        if (id == kGfxCmdSetRenderTargets)
            m_Real->SetRenderTargets(colorCount, real, realDepth, mipLevel, cubeFace);
        else
            m_Real->SetRenderTargetsWithFlags(colorCount, real, realDepth, mipLevel, cubeFace, flags);
        return;
    }
    GfxCmdRenderTargets targets{};
    for (int i = 0; i < colorCount; ++i)
        targets.colors[i] = m_ActiveColor[i];
    targets.depth = m_ActiveDepth;
    targets.count = colorCount;
    targets.mipLevel = mipLevel;
    targets.face = cubeFace;
    targets.flags = flags;
    WriteSimple(id, targets);
    Submit();
}

void GfxDeviceClient::MarkLeftRenderTargets(int colorCount, ClientRenderSurface* const* colors,
                                            const ClientRenderSurface* depth)
{
    if (!MarksSurfaces())
        return;
    for (int i = 0; i < kMaxColorTargets; ++i)
    {
        ClientRenderSurface* previous = m_ActiveColor[i];
        if (previous == nullptr || previous->usageMark == kSurfaceUnused)
            continue;
        const ClientRenderSurface* replacement = i < colorCount ? colors[i] : nullptr;
        if (replacement == nullptr || replacement->texture != previous->texture)
            previous->usageMark = kSurfaceLeftAfterUse;
    }
    if (m_ActiveDepth != nullptr && m_ActiveDepth != depth && m_ActiveDepth->usageMark != kSurfaceUnused)
        m_ActiveDepth->usageMark = kSurfaceLeftAfterUse;
}

void GfxDeviceClient::ResetActiveSurfaceMarks()
{
    for (ClientRenderSurface* proxy : m_ActiveColor)
        if (proxy != nullptr)
            proxy->usageMark = kSurfaceUnused;
    if (m_ActiveDepth != nullptr)
        m_ActiveDepth->usageMark = kSurfaceUnused;
}

void GfxDeviceClient::ResetSurfaceMark(RenderSurfaceHandle surface)
{
    if (ClientRenderSurface* proxy = ToClientSurface(surface))
        proxy->usageMark = kSurfaceUnused;
}

void GfxDeviceClient::ClearBackBufferMarks()
{
    m_BackBufferColorProxy.usageMark = kSurfaceUnused;
    m_BackBufferDepthProxy.usageMark = kSurfaceUnused;
}

void GfxDeviceClient::BeforeDrawCall()
{
    if (!MarksSurfaces())
        return;
    for (ClientRenderSurface* proxy : m_ActiveColor)
        if (proxy != nullptr)
            proxy->usageMark = kSurfaceDrawnInto;
    if (m_ActiveDepth != nullptr)
        m_ActiveDepth->usageMark = kSurfaceDrawnInto;
}

void GfxDeviceClient::SetRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                       int mipLevel, int cubeFace)
{
    WriteRenderTargets(kGfxCmdSetRenderTargets, colorCount, colors, depth, mipLevel, cubeFace, 0);
}

void GfxDeviceClient::SetRenderTargetsWithFlags(int colorCount, const RenderSurfaceHandle* colors,
                                                RenderSurfaceHandle depth, int mipLevel, int cubeFace, uint32_t flags)
{
    WriteRenderTargets(kGfxCmdSetRenderTargetsWithFlags, colorCount, colors, depth, mipLevel, cubeFace, flags);
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!m_Serialize)
    {
        m_Real->ResolveColorSurface(source ? ToClientSurface(source)->real : nullptr,
                                    destination ? ToClientSurface(destination)->real : nullptr);
        return;
    }
    WritePointerCommand(kGfxCmdResolveColorSurface, source);
    WriteValue<const void*>(destination);
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& surface)
{
    ClientRenderSurface* proxy = ToClientSurface(surface);
    if (proxy == nullptr)
        return;
    proxy->usageMark = kSurfaceUnused;
    if (!m_Serialize)
    {
        RenderSurfaceHandle real = RealSurface(proxy, proxy->isColor);
        m_Real->DiscardContents(real);
        return;
    }
    WritePointerCommand(kGfxCmdDiscardContents, proxy);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (!m_Serialize)
    {
        m_Real->ResolveDepthIntoTexture(color ? ToClientSurface(color)->real : nullptr,
                                        depth ? ToClientSurface(depth)->real : nullptr);
        return;
    }
    WritePointerCommand(kGfxCmdResolveDepthIntoTexture, color);
    WriteValue<const void*>(depth);
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxColorTargets ? ToSurfaceHandle(m_ActiveColor[index]) : nullptr;
}

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t mask)
{
    if (!m_Serialize)
    {
        m_Real->SetSurfaceFlags(surface ? ToClientSurface(surface)->real : nullptr, flags, mask);
        return;
    }
    WritePointerCommand(kGfxCmdSetSurfaceFlags, surface);
    WriteValue(flags);
    WriteValue(mask);
}

// ---- Texture storage

intptr_t GfxDeviceClient::WrapNativeTexture(intptr_t nativeTexture)
{
    BindContextToThread();
    const intptr_t wrapped = m_Real->WrapNativeTexture(nativeTexture);
    UnbindContextFromThread();
    return wrapped;
}

void GfxDeviceClient::WriteTextureUpload(GfxCommand id, TextureID texture, const uint8_t* data, int dataSize,
                                         std::initializer_list<int32_t> arguments)
{
    // A list cannot hold texture data: a recording that uploads is discarded (the upload happens once).
    MarkRecordingFailed();
    GfxCmdUploadTexture upload{texture, data != nullptr ? std::max(0, dataSize) : 0, {}};
    std::copy(arguments.begin(), arguments.end(), upload.arguments);
    WriteSimple(id, upload);
    if (upload.dataSize > 0)
        WriteDataBlock(data, uint32_t(upload.dataSize));
    Submit();
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                      int dataSize, int width, int height, uint32_t format, int mipCount,
                                      uint32_t uploadFlags, int skipMipLevels, int usageMode, int colorSpace)
{
    if (!m_Serialize)
    {
        m_Real->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
                                skipMipLevels, usageMode, colorSpace);
        return;
    }
    WriteTextureUpload(kGfxCmdUploadTexture2D, texture, data, dataSize,
                       {int32_t(dimension), width, height, int32_t(format), mipCount, int32_t(uploadFlags),
                        skipMipLevels, usageMode, colorSpace});
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                             int y, int width, int height, uint32_t format, int colorSpace)
{
    if (!m_Serialize)
    {
        m_Real->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
        return;
    }
    WriteTextureUpload(kGfxCmdUploadTextureSubData2D, texture, data, dataSize,
                       {mipLevel, x, y, width, height, int32_t(format), colorSpace});
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                        int size, uint32_t format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    if (!m_Serialize)
    {
        m_Real->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
                                  colorSpace);
        return;
    }
    WriteTextureUpload(kGfxCmdUploadTextureCube, texture, data, dataSize,
                       {faceDataSize, size, int32_t(format), mipCount, int32_t(uploadFlags), colorSpace});
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                      int depth, uint32_t format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Serialize)
    {
        m_Real->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
        return;
    }
    WriteTextureUpload(kGfxCmdUploadTexture3D, texture, data, dataSize,
                       {width, height, depth, int32_t(format), mipCount, int32_t(uploadFlags)});
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    if (!m_Serialize)
        m_Real->DeleteTexture(texture);
    else
        WriteSimple(kGfxCmdDeleteTexture, texture);
}

std::pair<int, int> GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, uint32_t format,
                                                         int mipCount, int colorSpace)
{
    MarkRecordingFailed();
    if (!UsesRing())
        return m_Real->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
    std::pair<int, int> tile{1, 1};
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteSimple(kGfxCmdCreateSparseTexture,
                GfxCmdSparseTexture{texture, width, height, format, mipCount, colorSpace, &tile});
    SubmitAndWait();
    SwapStream(previous);
    return tile;
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                              int dataSize, int rowPitch)
{
    if (!m_Serialize)
    {
        m_Real->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
        return;
    }
    WriteTextureUpload(kGfxCmdUploadSparseTextureTile, texture, data, dataSize, {tileX, tileY, mip, rowPitch});
}

// ---- Frame lifecycle, synchronisation, threads

bool GfxDeviceClient::IsFrameReady() const { return m_Threaded ? true : m_Real->IsFrameReady(); }

void GfxDeviceClient::BeginFrame()
{
    ThreadedDisplayList::DeleteReleasedLists();
    m_InsideFrame = true;
    if (!m_Serialize)
    {
        m_Real->BeginFrame();
        return;
    }
    if (m_PresentPending)
    {
        // At most one presented frame in flight: wait until the render thread has presented it.
        m_Worker->WaitForPresent();
        m_PresentPending = false;
    }
    WriteCommand(kGfxCmdBeginFrame);
}

void GfxDeviceClient::EndFrame()
{
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (!m_Serialize)
        m_Real->EndFrame();
    else
        WriteCommand(kGfxCmdEndFrame);
}

void GfxDeviceClient::PresentFrame()
{
    ClearBackBufferMarks();
    if (!m_Serialize)
    {
        m_Real->PresentFrame();
        return;
    }
    GfxCmdPresent present{};
    if (UsesRing() && m_Stream == &m_Contexts[0].stream)
    {
        present.signalWhenDone = m_PresentPending ? 0 : 1;
        m_PresentPending = true;
    }
    present.presentCounter = ++m_PresentCounter;
    WriteSimple(kGfxCmdPresentFrame, present);
    Submit();
}

bool GfxDeviceClient::IsValidState() const { return m_Real->IsValidState(); }

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    const bool insideFrame = m_InsideFrame;
    if (insideFrame)
        EndFrame();
    BindContextToThread();
    const bool usable = m_Real->HandleInvalidState();
    UnbindContextFromThread();
    if (insideFrame && usable)
        BeginFrame();
    return usable;
}

void GfxDeviceClient::FinishRendering()
{
    if (!UsesRing())
    {
        m_Real->FinishRendering();
        return;
    }
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteCommand(kGfxCmdFinishRendering);
    SubmitAndWait();
    SwapStream(previous);
    ThreadedDisplayList::DeleteReleasedLists();
    FreeDoneSnapshots();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteCommand(kGfxCmdInsertCPUFence);
    Submit();
    SwapStream(previous);
    return ++m_CPUFenceCounter;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    if (int32_t(fence - m_CPUFenceCounter) > 0)
    {
        ReportError("CPU fence is invalid or very old!", __LINE__);
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

void GfxDeviceClient::BindContextToThread()
{
    if (!m_Threaded)
        return;
    if (m_OwnershipDepth++ > 0)
        return;
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteCommand(kGfxCmdReleaseDevice);
    SubmitAndWait();
    SwapStream(previous);
    m_Worker->AttachDeviceToCallingThread();
    m_Serialize = m_RecordingDepth > 0;
}

void GfxDeviceClient::UnbindContextFromThread()
{
    if (!m_Threaded || m_OwnershipDepth <= 0)
        return;
    if (--m_OwnershipDepth > 0)
        return;
    m_Worker->DetachDeviceFromCallingThread();
    m_Serialize = true;
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteCommand(kGfxCmdAcquireDevice);
    SubmitAndWait();
    SwapStream(previous);
}

// ---- Immediate mode

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!m_Serialize)
        m_Real->ImmediateVertex(x, y, z);
    else
        WriteSimple(kGfxCmdImmediateVertex, GfxCmdImmediate{0, x, y, z, 0.0f});
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_Serialize)
        m_Real->ImmediateNormal(x, y, z);
    else
        WriteSimple(kGfxCmdImmediateNormal, GfxCmdImmediate{0, x, y, z, 0.0f});
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_Serialize)
        m_Real->ImmediateColor(r, g, b, a);
    else
        WriteSimple(kGfxCmdImmediateColor, GfxCmdImmediate{0, r, g, b, a});
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Serialize)
        m_Real->ImmediateTexCoordAll(x, y, z);
    else
        WriteSimple(kGfxCmdImmediateTexCoordAll, GfxCmdImmediate{0, x, y, z, 0.0f});
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Serialize)
        m_Real->ImmediateTexCoord(unit, x, y, z);
    else
        WriteSimple(kGfxCmdImmediateTexCoord, GfxCmdImmediate{unit, x, y, z, 0.0f});
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type)
{
    if (!m_Serialize)
        m_Real->ImmediateBegin(type);
    else
        WriteSimple(kGfxCmdImmediateBegin, int32_t(type));
}

void GfxDeviceClient::ImmediateEnd()
{
    BeforeDrawCall();
    if (!m_Serialize)
    {
        m_Real->ImmediateEnd();
        return;
    }
    WriteCommand(kGfxCmdImmediateEnd);
    Submit();
}

// ---- Readback

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (!UsesRing())
        return m_Real->CaptureScreenshot(left, bottom, width, height, rgba32);
    uint8_t result = 0;
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteSimple(kGfxCmdCaptureScreenshot, GfxCmdScreenshot{left, bottom, width, height, rgba32, &result});
    SubmitAndWait();
    SwapStream(previous);
    return result != 0;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    if (!UsesRing())
        return m_Real->ReadbackImage(image, left, bottom, width, height, destX, destY);
    uint8_t result = 0;
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteSimple(kGfxCmdReadbackImage, GfxCmdReadback{&image, left, bottom, width, height, destX, destY, &result});
    SubmitAndWait();
    SwapStream(previous);
    return result != 0;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
                                            int width, int height)
{
    if (!m_Serialize)
    {
        m_Real->GrabIntoRenderTexture(color ? ToClientSurface(color)->real : nullptr,
                                      depth ? ToClientSurface(depth)->real : nullptr, x, y, width, height);
        return;
    }
    WritePointerCommand(kGfxCmdGrabIntoRenderTexture, color);
    WriteValue<const void*>(depth);
    WriteValue(GfxCmdRect{x, y, width, height});
    Submit();
}

void GfxDeviceClient::FlushCommands()
{
    if (!UsesRing())
    {
        m_Real->FlushCommands();
        return;
    }
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteCommand(kGfxCmdFlushCommands);
    SubmitAndWait();
    SwapStream(previous);
}

// ---- Statistics

void GfxDeviceClient::ResetFrameStats()
{
    GfxDevice::ResetFrameStats();
    if (!m_Serialize)
        m_Real->ResetFrameStats();
    else
        WriteCommand(kGfxCmdResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    ClearBackBufferMarks();
    GfxDevice::BeginFrameStats();
    if (!m_Serialize)
    {
        m_Real->BeginFrameStats();
        return;
    }
    m_Stream->ResetWriterWaitTime();
    WriteCommand(kGfxCmdBeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    if (!m_Serialize)
    {
        m_Real->EndFrameStats();
        return;
    }
    // Time spent waiting for room in the ring is the render thread's, not the main thread's.
    GetFrameStats().SubtractFrameTime(m_Stream->GetWriterWaitTime());
    WriteCommand(kGfxCmdEndFrameStats);
}

void GfxDeviceClient::SynchronizeStats()
{
    GfxDevice::SynchronizeStats();
    if (!m_Serialize)
        m_Real->SynchronizeStats();
    else
        WriteCommand(kGfxCmdSynchronizeStats);
}

void GfxDeviceClient::RestoreStats()
{
    GfxDevice::RestoreStats();
    if (!m_Serialize)
        m_Real->RestoreStats();
    else
        WriteCommand(kGfxCmdRestoreStats);
}

void GfxDeviceClient::GatherRenderThreadStats()
{
    if (!UsesRing())
    {
        GfxDeviceStats::CopyDrawStats(GetFrameStats(), m_Real->GetFrameStats());
        return;
    }
    // The snapshot the render thread took at the previous gather; this record asks for the next one.
    m_Worker->GetStatsSnapshot(GetFrameStats());
    CommandStreamBuffer* previous = SwapStream(&m_Contexts[0].stream);
    WriteCommand(kGfxCmdGatherRenderThreadStats);
    Submit();
    SwapStream(previous);
}

// ---- Device queries and native access

int GfxDeviceClient::GetBackBufferWidth() const { return m_Real->GetBackBufferWidth(); }

int GfxDeviceClient::GetBackBufferHeight() const { return m_Real->GetBackBufferHeight(); }

void* GfxDeviceClient::GetNativeDevicePointer()
{
    BindContextToThread();
    void* pointer = m_Real->GetNativeDevicePointer();
    UnbindContextFromThread();
    return pointer;
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    BindContextToThread();
    const intptr_t pointer = m_Real->GetNativeTexturePointer(texture);
    UnbindContextFromThread();
    return pointer;
}

void GfxDeviceClient::IssueRenderEvent(int eventID)
{
    if (!m_Serialize)
        m_Real->IssueRenderEvent(eventID);
    else
        WriteSimple(kGfxCmdIssueRenderEvent, int32_t(eventID));
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!m_Serialize)
        m_Real->DrawNullGeometry(topology, vertexCount, instanceCount);
    else
        WriteSimple(kGfxCmdDrawNullGeometry, GfxCmdRect{int32_t(topology), vertexCount, instanceCount, 0});
}

void GfxDeviceClient::SetActiveDisplay(uint32_t display)
{
    if (!m_Serialize)
        m_Real->SetActiveDisplay(display);
    else
        WriteSimple(kGfxCmdSetActiveDisplay, display);
}

// ---- Recording

bool GfxDeviceClient::BeginRecording()
{
    if (m_RecordingDepth > 0)
    {
        ReportError("Display list recordings do not nest: end the open recording first", __LINE__);
        return false;
    }
    m_RecordingDepth = 1;
    m_IsRecording = true;
    m_Recording = &m_Contexts[1];
    std::memcpy(m_Recording->stageHasProgram, m_StageHasProgram, sizeof(m_StageHasProgram));
    m_Recording->shadersSet = false;
    m_Stream = &m_Recording->stream;
    m_Serialize = true;
    return true;
}

bool GfxDeviceClient::EndRecording(ThreadedDisplayList** list)
{
    if (list != nullptr)
        *list = nullptr;
    if (m_RecordingDepth == 0)
    {
        ReportError("EndRecording without BeginRecording", __LINE__);
        return false;
    }
    WriteCommand(kGfxCmdEndDisplayList);
    RecordingContext& recording = *m_Recording;
    const bool failed = recording.failed;
    ThreadedDisplayList* made =
        new ThreadedDisplayList(recording.stream.GetBuffer(), recording.stream.GetCurrentSize(), recording);
    recording.ResetRecording();
    m_RecordingDepth = 0;
    m_IsRecording = false;
    m_Serialize = UsesRing();
    m_Recording = &m_Contexts[0];
    m_Stream = &m_Contexts[0].stream;
    made->Call(*this);
    if (failed || list == nullptr)
    {
        made->Release();
        return !failed;
    }
    *list = made;
    return true;
}
