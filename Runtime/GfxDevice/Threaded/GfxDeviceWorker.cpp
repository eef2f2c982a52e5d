#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceCreation.h"
#include "Runtime/Graphics/GPUSkinningInfo.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace
{
std::atomic<int32_t> gLastCommand{0};

using BlendRecord = ClientStateRecord<GfxBlendState, DeviceBlendState>;
using DepthRecord = ClientStateRecord<GfxDepthState, DeviceDepthState>;
using StencilRecord = ClientStateRecord<GfxStencilState, DeviceStencilState>;
using RasterRecord = ClientStateRecord<GfxRasterState, DeviceRasterState>;

// The real surface a proxy stands for; a proxy without one (or none at all, where a target is
// required) stands for the real device's back buffer of its kind.
RenderSurfaceHandle RealTarget(GfxDevice& device, void* proxy, bool color)
{
    ClientRenderSurface* surface = static_cast<ClientRenderSurface*>(proxy);
    if (surface != nullptr && surface->real != nullptr)
        return surface->real;
    return color ? device.GetBackBufferColorSurface() : device.GetBackBufferDepthSurface();
}

RenderSurfaceHandle RealOrNull(void* proxy)
{
    return proxy != nullptr ? static_cast<ClientRenderSurface*>(proxy)->real : nullptr;
}
} // namespace

GfxDeviceWorker::GfxDeviceWorker(int capacity, CommandStreamBuffer* mainStream)
    : m_Capacity(capacity), m_Current(mainStream), m_MainStream(mainStream)
{
    for (int i = 0; i < capacity; ++i)
        m_NestedStreams.push_back(std::make_unique<CommandStreamBuffer>());
    m_ListStack.assign(size_t(capacity), nullptr);
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread)
    {
        m_Thread->WaitForExit(true);
        m_Thread.reset();
        // The render thread left the context free; the real device dies on this thread.
        if (m_Context != nullptr)
            m_Context->MakeCurrent();
    }
    SetGfxThreadToCurrent();
    if (m_Device != nullptr)
        DestroyRealGfxDevice();
    m_Device = nullptr;
}

GfxDevice* GfxDeviceWorker::Startup(GfxDeviceRenderer renderer, bool threaded)
{
    GfxDevice* device = CreateGfxDevice(renderer);
    if (device == nullptr)
        return nullptr;
    m_Device = device;
    SetRealGfxDevice(device);
    m_Context = host::GLContext::GetCurrent();
    if (threaded)
    {
        m_Thread = std::make_unique<Thread>();
        m_Thread->SetName("VornaGfxDeviceWorker");
        DetachDeviceFromCallingThread();
        m_Thread->Run(&GfxDeviceWorker::RunThread, this);
        m_Thread->SetPriority(kNormalPriority);
    }
    return device;
}

void* GfxDeviceWorker::RunThread(void* data)
{
    GfxDeviceWorker& worker = *static_cast<GfxDeviceWorker*>(data);
    worker.AttachDeviceToCallingThread();
    while (!worker.m_Quit)
        worker.RunCommand(*worker.m_Current);
    worker.DetachDeviceFromCallingThread();
    return nullptr;
}

void GfxDeviceWorker::AttachDeviceToCallingThread()
{
    if (m_Context != nullptr)
        m_Context->MakeCurrent();
    m_Device->BindContextToThread();
    SetGfxThreadToCurrent();
}

void GfxDeviceWorker::DetachDeviceFromCallingThread()
{
    m_Device->UnbindContextFromThread();
    if (m_Context != nullptr)
        m_Context->ReleaseCurrent();
}

void GfxDeviceWorker::Wait(Semaphore& semaphore)
{
    if (semaphore.WaitForSignal())
        return;
    ReportError("Failed to wait on the render thread's reply", __LINE__);
    std::abort();
}

void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence) const
{
    while (int32_t(fence - GetCompletedFences()) > 0)
        Thread::Sleep(0.001);
}

int32_t GfxDeviceWorker::GetLastCommand() { return gLastCommand.load(); }

template<class T> T GfxDeviceWorker::Read(CommandStreamBuffer& stream)
{
    static_assert(std::is_trivially_copyable_v<T>, "payloads are copied out of the stream");
    T value{};
    if (const T* item = stream.ReadValueType<T>())
        std::memcpy(static_cast<void*>(&value), item, sizeof(T));
    return value;
}

const uint8_t* GfxDeviceWorker::ReadDataBlock(CommandStreamBuffer& stream, uint32_t size)
{
    if (&stream == m_MainStream && IsLargeDataBlock(size, stream.GetSize()))
    {
        m_Scratch.resize(size);
        stream.ReadLargeBlock(m_Scratch.data(), size, 4, LargeBlockChunk());
        return m_Scratch.data();
    }
    return static_cast<const uint8_t*>(stream.ReadItem((size + 3) & ~3u, 4));
}

void GfxDeviceWorker::PushDisplayList(ThreadedDisplayList& list)
{
    if (m_Depth >= m_Capacity)
    {
        ReportError("Display list calls nest too deeply; the call is skipped", __LINE__);
        ReleaseList(list);
        return;
    }
    m_ListStack[size_t(m_Depth)] = &list;
    CommandStreamBuffer& nested = *m_NestedStreams[size_t(m_Depth)];
    nested.CreateFromMemory(list.GetContext().bytes.data(), uint32_t(list.GetContext().bytes.size()));
    m_Current = &nested;
    ++m_Depth;
}

void GfxDeviceWorker::PopDisplayList()
{
    if (m_Depth <= 0)
    {
        ReportError("End of a display list outside of any list", __LINE__);
        return;
    }
    --m_Depth;
    if (ThreadedDisplayList* list = m_ListStack[size_t(m_Depth)])
    {
        m_ListStack[size_t(m_Depth)] = nullptr;
        ReleaseList(*list);
    }
    m_Current = m_Depth < 1 ? m_MainStream : m_NestedStreams[size_t(m_Depth - 1)].get();
}

void GfxDeviceWorker::ReleaseList(ThreadedDisplayList& list)
{
    if (m_Thread)
        list.ReleaseOnRenderThread();
    else
        list.Release();
}

void GfxDeviceWorker::CallDisplayList(ThreadedDisplayList& list)
{
    const int depthBefore = m_Depth;
    list.AddRef();
    PushDisplayList(list);
    while (m_Depth > depthBefore)
        RunCommand(*m_Current);
}

void GfxDeviceWorker::ReportUnhandled(int32_t id)
{
    // Records carry no length, so nothing after an unknown record can be read in step: stop here.
    char message[96];
    std::snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", id, GetLastCommand());
    ReportError(message, __LINE__);
    std::abort();
}

void GfxDeviceWorker::RunCommand(CommandStreamBuffer& stream)
{
    const int32_t* idItem = stream.ReadValueType<int32_t>();
    if (idItem == nullptr)
    {
        // Past the end of a recorded list: nothing valid follows, leave the list.
        ReportError("Display list ended without its end record", __LINE__);
        PopDisplayList();
        return;
    }
    const GfxCommand id = GfxCommand(*idItem);
    GfxDevice& device = *m_Device;
    switch (id)
    {
        case kGfxCmdInvalidateState: device.InvalidateState(); break;
        case kGfxCmdSetDeviceOption: device.SetDeviceOption(Read<int32_t>(stream)); break;
        case kGfxCmdClear:
        {
            const GfxCmdClear clear = Read<GfxCmdClear>(stream);
            device.Clear(clear.flags, clear.color, clear.depth, clear.stencil);
            break;
        }
        case kGfxCmdSetUserBackfaceMode: device.SetUserBackfaceMode(Read<int32_t>(stream) != 0); break;
        case kGfxCmdSetInvertProjectionMatrix: device.SetInvertProjectionMatrix(Read<int32_t>(stream) != 0); break;
        case kGfxCmdCreateBlendState:
        {
            BlendRecord* record = Read<BlendRecord*>(stream);
            record->real = device.CreateBlendState(record->description);
            break;
        }
        case kGfxCmdCreateDepthState:
        {
            DepthRecord* record = Read<DepthRecord*>(stream);
            record->real = device.CreateDepthState(record->description);
            break;
        }
        case kGfxCmdCreateStencilState:
        {
            StencilRecord* record = Read<StencilRecord*>(stream);
            record->real = device.CreateStencilState(record->description);
            break;
        }
        case kGfxCmdCreateRasterState:
        {
            RasterRecord* record = Read<RasterRecord*>(stream);
            record->real = device.CreateRasterState(record->description);
            break;
        }
        case kGfxCmdSetBlendState:
        {
            const BlendRecord* record = Read<BlendRecord*>(stream);
            const float alpha = Read<float>(stream);
            device.SetBlendState(record != nullptr ? record->real : nullptr, alpha);
            break;
        }
        case kGfxCmdSetDepthState:
        {
            const DepthRecord* record = Read<DepthRecord*>(stream);
            device.SetDepthState(record != nullptr ? record->real : nullptr);
            break;
        }
        case kGfxCmdSetStencilState:
        {
            const StencilRecord* record = Read<StencilRecord*>(stream);
            const int32_t reference = Read<int32_t>(stream);
            device.SetStencilState(record != nullptr ? record->real : nullptr, reference);
            break;
        }
        case kGfxCmdSetRasterState:
        {
            const RasterRecord* record = Read<RasterRecord*>(stream);
            device.SetRasterState(record != nullptr ? record->real : nullptr);
            break;
        }
        case kGfxCmdSetWorldMatrix: device.SetWorldMatrix(Read<Matrix4x4f>(stream)); break;
        case kGfxCmdSetViewMatrix: device.SetViewMatrix(Read<Matrix4x4f>(stream)); break;
        case kGfxCmdSetProjectionMatrix: device.SetProjectionMatrix(Read<Matrix4x4f>(stream)); break;
        case kGfxCmdSetInverseScale: device.SetInverseScale(Read<float>(stream)); break;
        case kGfxCmdSetNormalizationBackface:
        {
            const int32_t mode = Read<int32_t>(stream);
            device.SetNormalizationBackface(mode, Read<int32_t>(stream) != 0);
            break;
        }
        case kGfxCmdSetFixedFunctionLighting:
        {
            const GfxCmdFixedFunctionLighting lighting = Read<GfxCmdFixedFunctionLighting>(stream);
            device.SetFixedFunctionLighting(lighting.lighting != 0, lighting.separateSpecular != 0,
                                            lighting.colorMaterial);
            break;
        }
        case kGfxCmdSetMaterial:
        {
            const GfxCmdMaterial material = Read<GfxCmdMaterial>(stream);
            device.SetMaterial(material.ambient, material.diffuse, material.specular, material.emissive,
                               material.shininess);
            break;
        }
        case kGfxCmdSetColor:
        {
            const Vector4f color = Read<Vector4f>(stream);
            device.SetColor(&color.x);
            break;
        }
        case kGfxCmdSetViewport:
        {
            const GfxCmdRect rect = Read<GfxCmdRect>(stream);
            device.SetViewport(rect.x, rect.y, rect.width, rect.height);
            break;
        }
        case kGfxCmdSetScissorRect:
        {
            const GfxCmdRect rect = Read<GfxCmdRect>(stream);
            device.SetScissorRect(rect.x, rect.y, rect.width, rect.height);
            break;
        }
        case kGfxCmdDisableScissor: device.DisableScissor(); break;
        case kGfxCmdCreateTextureCombiners:
        {
            ClientCombinerRecord* record = Read<ClientCombinerRecord*>(stream);
            const Prismel::PropertySheet* sheet = Read<const Prismel::PropertySheet*>(stream);
            const uint64_t sequence = Read<uint64_t>(stream);
            record->real = device.CreateTextureCombiners(int(record->stages.size()), record->stages.data(), sheet,
                                                         record->usesPrimaryColor != 0, record->separateSpecular != 0);
            if (sequence != 0)
                m_CompletedCombinerSets.store(sequence, std::memory_order_release);
            break;
        }
        case kGfxCmdDeleteTextureCombiners:
        {
            ClientCombinerRecord* record = Read<ClientCombinerRecord*>(stream);
            if (record->real != nullptr)
                device.DeleteTextureCombiners(record->real);
            delete record;
            break;
        }
        case kGfxCmdSetTextureCombiners:
        {
            ClientCombinerRecord* record = Read<ClientCombinerRecord*>(stream);
            const Prismel::PropertySheet* sheet = Read<const Prismel::PropertySheet*>(stream);
            const uint64_t sequence = Read<uint64_t>(stream);
            if (record->real != nullptr)
                device.SetTextureCombiners(record->real, sheet);
            if (sequence != 0)
                m_CompletedCombinerSets.store(sequence, std::memory_order_release);
            break;
        }
        case kGfxCmdSetTexture:
        {
            const GfxCmdSetTexture texture = Read<GfxCmdSetTexture>(stream);
            device.SetTexture(ShaderType(texture.shaderType), texture.unit, texture.samplerUnit, texture.texture,
                              TextureDimension(texture.dimension), texture.mipBias);
            break;
        }
        case kGfxCmdSetTextureParams:
        {
            const GfxCmdSetTextureParams params = Read<GfxCmdSetTextureParams>(stream);
            device.SetTextureParams(params.texture, TextureDimension(params.dimension), params.filterMode,
                                    params.wrapMode, params.anisoLevel, params.hasMipMaps != 0, params.colorSpace);
            break;
        }
        case kGfxCmdSetTextureTransform:
        {
            const GfxCmdTextureTransform transform = Read<GfxCmdTextureTransform>(stream);
            device.SetTextureTransform(transform.unit, TextureDimension(transform.dimension), transform.texGen,
                                       transform.identity != 0, transform.matrix);
            break;
        }
        case kGfxCmdSetTextureName:
        {
            const TextureID texture = Read<TextureID>(stream);
            const int32_t length = Read<int32_t>(stream);
            const char* name = static_cast<const char*>(stream.ReadItem(uint32_t(length), 1));
            if (name != nullptr && length > 0 && name[length - 1] == '\0')
                device.SetTextureName(texture, name);
            break;
        }
        case kGfxCmdSetMaterialProperties:
        {
            MaterialPropertyValues values;
            values.vectorCount = Read<int32_t>(stream);
            values.floatCount = Read<int32_t>(stream);
            values.vectors = static_cast<const Vector4f*>(
                stream.ReadItem(uint32_t(values.vectorCount) * uint32_t(sizeof(Vector4f)), 4));
            values.floats =
                static_cast<const float*>(stream.ReadItem(uint32_t(values.floatCount) * uint32_t(sizeof(float)), 4));
            values.propertyCount = Read<int32_t>(stream);
            values.propertyValueCount = Read<int32_t>(stream);
            values.properties = static_cast<const MaterialPropertyRecord*>(
                stream.ReadItem(uint32_t(values.propertyCount) * uint32_t(sizeof(MaterialPropertyRecord)), 4));
            values.propertyValues = static_cast<const float*>(
                stream.ReadItem(uint32_t(values.propertyValueCount) * uint32_t(sizeof(float)), 4));
            device.SetMaterialProperties(values);
            break;
        }
        case kGfxCmdSetShaders:
        {
            const GfxCmdShaders shaders = Read<GfxCmdShaders>(stream);
            const uint8_t* values[kShaderTypeCount] = {};
            for (int type = 0; type < kShaderTypeCount; ++type)
            {
                if (shaders.valueSizes[type] > 0)
                    values[type] = static_cast<const uint8_t*>(stream.ReadItem(uint32_t(shaders.valueSizes[type]), 1));
            }
            device.SetShadersThreadable(shaders.channels, shaders.programs, shaders.parameters, values);
            break;
        }
        case kGfxCmdCreateShaderParameters:
        {
            const GfxCmdShaderParameters request = Read<GfxCmdShaderParameters>(stream);
            device.CreateShaderParametersThreadable(*request.program, request.fogMode);
            m_ReplySemaphore.Signal();
            break;
        }
        case kGfxCmdDestroySubProgram: device.DestroySubProgram(Read<Prismel::SubProgram*>(stream)); break;
        case kGfxCmdSetConstantBufferInfo:
        {
            const int32_t bufferID = Read<int32_t>(stream);
            device.SetConstantBufferInfo(bufferID, Read<int32_t>(stream));
            break;
        }
        case kGfxCmdDisableLights: device.DisableLights(Read<int32_t>(stream)); break;
        case kGfxCmdSetLight:
        {
            const GfxCmdLight light = Read<GfxCmdLight>(stream);
            device.SetLight(light.index, light.light);
            break;
        }
        case kGfxCmdSetAmbient:
        {
            const Vector4f ambient = Read<Vector4f>(stream);
            device.SetAmbient(&ambient.x);
            break;
        }
        case kGfxCmdEnableFog: device.EnableFog(Read<GfxFogParams>(stream)); break;
        case kGfxCmdDisableFog: device.DisableFog(); break;
        case kGfxCmdCreateRenderColorSurface:
        case kGfxCmdCreateRenderDepthSurface:
        case kGfxCmdDestroyRenderSurface:
        case kGfxCmdDiscardContents:
        case kGfxCmdSetRenderTargets:
        case kGfxCmdSetRenderTargetsWithFlags:
        case kGfxCmdResolveColorSurface:
        case kGfxCmdResolveDepthIntoTexture:
        case kGfxCmdSetSurfaceFlags:
        case kGfxCmdGrabIntoRenderTexture: ExecuteSurfaceCommand(id, stream); break;
        case kGfxCmdUploadTexture2D:
        case kGfxCmdUploadTextureSubData2D:
        case kGfxCmdUploadTextureCube:
        case kGfxCmdUploadTexture3D:
        case kGfxCmdUploadSparseTextureTile: ExecuteTextureCommand(id, stream); break;
        case kGfxCmdCreateSparseTexture:
        {
            const GfxCmdSparseTexture request = Read<GfxCmdSparseTexture>(stream);
            *request.result = device.CreateSparseTexture(request.texture, request.width, request.height,
                                                         request.format, request.mipCount, request.colorSpace);
            m_ReplySemaphore.Signal();
            break;
        }
        case kGfxCmdDeleteTexture: device.DeleteTexture(Read<TextureID>(stream)); break;
        case kGfxCmdBeginFrame: device.BeginFrame(); break;
        case kGfxCmdEndFrame: device.EndFrame(); break;
        case kGfxCmdPresentFrame:
        {
            const GfxCmdPresent present = Read<GfxCmdPresent>(stream);
            device.PresentFrame();
            if (present.signalWhenDone)
                m_PresentSemaphore.Signal();
            break;
        }
        case kGfxCmdFinishRendering:
            device.FinishRendering();
            m_ReplySemaphore.Signal();
            break;
        case kGfxCmdInsertCPUFence: m_CompletedFences.fetch_add(1, std::memory_order_acq_rel); break;
        case kGfxCmdImmediateVertex:
        case kGfxCmdImmediateNormal:
        case kGfxCmdImmediateColor:
        case kGfxCmdImmediateTexCoordAll:
        case kGfxCmdImmediateTexCoord:
        {
            const GfxCmdImmediate value = Read<GfxCmdImmediate>(stream);
            if (id == kGfxCmdImmediateVertex)
                device.ImmediateVertex(value.x, value.y, value.z);
            else if (id == kGfxCmdImmediateNormal)
                device.ImmediateNormal(value.x, value.y, value.z);
            else if (id == kGfxCmdImmediateColor)
                device.ImmediateColor(value.x, value.y, value.z, value.w);
            else if (id == kGfxCmdImmediateTexCoordAll)
                device.ImmediateTexCoordAll(value.x, value.y, value.z);
            else
                device.ImmediateTexCoord(value.unit, value.x, value.y, value.z);
            break;
        }
        case kGfxCmdImmediateBegin: device.ImmediateBegin(GfxPrimitiveType(Read<int32_t>(stream))); break;
        case kGfxCmdImmediateEnd: device.ImmediateEnd(); break;
        case kGfxCmdCaptureScreenshot:
        {
            const GfxCmdScreenshot request = Read<GfxCmdScreenshot>(stream);
            *request.result =
                device.CaptureScreenshot(request.left, request.bottom, request.width, request.height, request.destination)
                    ? 1
                    : 0;
            m_ReplySemaphore.Signal();
            break;
        }
        case kGfxCmdReadbackImage:
        {
            const GfxCmdReadback request = Read<GfxCmdReadback>(stream);
            *request.result = device.ReadbackImage(*static_cast<ImageReference*>(request.image), request.left,
                                                   request.bottom, request.width, request.height, request.destX,
                                                   request.destY)
                                  ? 1
                                  : 0;
            m_ReplySemaphore.Signal();
            break;
        }
        case kGfxCmdFlushCommands:
            device.FlushCommands();
            m_ReplySemaphore.Signal();
            break;
        case kGfxCmdResetFrameStats: device.ResetFrameStats(); break;
        case kGfxCmdBeginFrameStats:
        case kGfxCmdEndFrameStats:
        case kGfxCmdGatherRenderThreadStats: ExecuteStatsCommand(id, stream); break;
        case kGfxCmdSynchronizeStats: device.SynchronizeStats(); break;
        case kGfxCmdRestoreStats: device.RestoreStats(); break;
        case kGfxCmdSetWireframe: device.SetWireframe(Read<int32_t>(stream) != 0); break;
        case kGfxCmdQuit:
            m_Quit = true;
            m_ReplySemaphore.Signal();
            break;
        case kGfxCmdVBOSetVertexData:
        case kGfxCmdVBOSetIndexData:
        case kGfxCmdVBODraw:
        case kGfxCmdVBODrawCustomIndexed:
        case kGfxCmdVBORecreate:
        case kGfxCmdVBOWriteStream:
        case kGfxCmdVBOSetStreamMode:
        case kGfxCmdVBOSetIndexDataDynamic:
        case kGfxCmdVBOCreate:
        case kGfxCmdVBODelete:
        case kGfxCmdVBOResetBuffers:
        case kGfxCmdDynamicChunk:
        case kGfxCmdDynamicDrawChunk: ExecuteVBOCommand(id, stream); break;
        case kGfxCmdCallDisplayList:
        {
            ThreadedDisplayList* list = Read<ThreadedDisplayList*>(stream);
            const bool writerHoldsReference = Read<int32_t>(stream) != 0;
            list->GetContext().ReadPatchValues(stream);
            // A call recorded inside another list is owned by that list: take a reference for this replay.
            if (!writerHoldsReference)
                list->AddRef();
            PushDisplayList(*list);
            break;
        }
        case kGfxCmdEndDisplayList: PopDisplayList(); break;
        case kGfxCmdAcquireDevice:
            AttachDeviceToCallingThread();
            m_ReplySemaphore.Signal();
            break;
        case kGfxCmdReleaseDevice:
            DetachDeviceFromCallingThread();
            m_ReplySemaphore.Signal();
            break;
        case kGfxCmdIssueRenderEvent: device.IssueRenderEvent(Read<int32_t>(stream)); break;
        case kGfxCmdDrawNullGeometry:
        {
            const GfxCmdRect draw = Read<GfxCmdRect>(stream);
            device.DrawNullGeometry(GfxPrimitiveType(draw.x), draw.y, draw.width);
            break;
        }
        case kGfxCmdSetActiveDisplay: device.SetActiveDisplay(Read<uint32_t>(stream)); break;
        case kGfxCmdDeleteGPUSkinningInfo:
        case kGfxCmdSkinOnGPU:
        case kGfxCmdUpdateSkinSourceData:
        case kGfxCmdUpdateSkinBonePoses:
        case kGfxCmdBeginSkinning:
        case kGfxCmdSkinMesh:
        case kGfxCmdEndSkinning: ExecuteSkinningCommand(id, stream); break;
        case kGfxCmdBeginDynamicBatching:
        case kGfxCmdDynamicBatchMesh:
        case kGfxCmdEndDynamicBatching:
        case kGfxCmdBeginStaticBatching:
        case kGfxCmdStaticBatchMesh:
        case kGfxCmdDynamicBatchSprite:
        case kGfxCmdEndStaticBatching:
        case kGfxCmdAddBatchingStats: ExecuteBatchingCommand(id, stream); break;
        default: ReportUnhandled(id); return;
    }
    if (&stream == m_MainStream)
        stream.ReadReleaseSegment();
    gLastCommand.store(id);
}

void GfxDeviceWorker::GetStatsSnapshot(GfxDeviceStats& out)
{
    Mutex::AutoLock lock(m_StatsMutex);
    GfxDeviceStats::CopyDrawStats(out, m_StatsSnapshot);
}

void GfxDeviceWorker::ExecuteStatsCommand(GfxCommand id, CommandStreamBuffer& stream)
{
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    switch (id)
    {
        case kGfxCmdBeginFrameStats:
            stats.BeginFrame();
            stream.ResetReaderWaitTime();
            break;
        case kGfxCmdEndFrameStats:
            // Time spent waiting for the client's commands is not render time.
            stats.EndClientFrame();
            stats.SubtractClientFrameTime(stream.GetReaderWaitTime());
            break;
        default:
        {
            Mutex::AutoLock lock(m_StatsMutex);
            stats.Update();
            GfxDeviceStats::CopyDrawStats(m_StatsSnapshot, stats);
            break;
        }
    }
}

void GfxDeviceWorker::ExecuteBatchingCommand(GfxCommand id, CommandStreamBuffer& stream)
{
    GfxDevice& device = *m_Device;
    switch (id)
    {
        case kGfxCmdBeginDynamicBatching:
        {
            const auto command = Read<GfxCmdBeginDynamicBatching>(stream);
            device.BeginDynamicBatching(command.channels, GfxPrimitiveType(command.topology));
            break;
        }
        case kGfxCmdDynamicBatchMesh:
        {
            const auto command = Read<GfxCmdDynamicBatchMesh>(stream);
            const uint32_t size = command.indexCount * uint32_t(sizeof(uint16_t));
            const uint8_t* indices = size > 0 ? ReadDataBlock(stream, size) : nullptr;
            device.DynamicBatchMesh(command.firstVertex, command.vertexCount,
                                    reinterpret_cast<const uint16_t*>(indices), 0, command.indexCount);
            break;
        }
        case kGfxCmdEndDynamicBatching:
        {
            const auto command = Read<GfxCmdEndDynamicBatching>(stream);
            if (VBO* real = static_cast<ThreadedVBOHolder*>(command.holder)->real)
                device.EndDynamicBatching(*real, command.matrix, command.transformType);
            break;
        }
        case kGfxCmdBeginStaticBatching:
        {
            const auto command = Read<GfxCmdBeginStaticBatching>(stream);
            device.BeginStaticBatching(command.channels, command.channelMask, command.vertexCapacity,
                                       command.indexCapacity, GfxPrimitiveType(command.topology));
            break;
        }
        case kGfxCmdStaticBatchMesh:
        {
            const auto command = Read<GfxCmdStaticBatchMesh>(stream);
            uint32_t size = command.indexCount * uint32_t(sizeof(uint16_t));
            for (int channel = 0; channel < kShaderChannelCount; ++channel)
                if ((command.channelMask & (1u << channel)) != 0)
                    size += command.vertexCount * uint32_t(GetDefaultChannelByteSize(channel));
            const uint8_t* data = size > 0 ? ReadDataBlock(stream, size) : nullptr;
            BatchSourceVertices vertices;
            size_t at = 0;
            for (int channel = 0; channel < kShaderChannelCount; ++channel)
            {
                if ((command.channelMask & (1u << channel)) == 0)
                    continue;
                const uint32_t valueSize = uint32_t(GetDefaultChannelByteSize(channel));
                vertices.channels[channel] = data + at;
                vertices.strides[channel] = valueSize;
                at += size_t(command.vertexCount) * valueSize;
            }
            const auto* indices = command.indexCount > 0 ? reinterpret_cast<const uint16_t*>(data + at) : nullptr;
            device.StaticBatchMesh(vertices, command.matrix, 0, command.vertexCount, indices, 0, command.indexCount);
            break;
        }
        case kGfxCmdDynamicBatchSprite:
        {
            const auto command = Read<GfxCmdDynamicBatchSprite>(stream);
            const uint32_t vertexBytes = command.vertexCount * kSpriteVertexSize;
            const uint32_t size = vertexBytes + command.indexCount * uint32_t(sizeof(uint16_t));
            const uint8_t* data = size > 0 ? ReadDataBlock(stream, size) : nullptr;
            device.DynamicBatchSprite(command.matrix, data, command.vertexCount,
                                      data != nullptr ? reinterpret_cast<const uint16_t*>(data + vertexBytes) : nullptr,
                                      command.indexCount, command.colour);
            break;
        }
        case kGfxCmdEndStaticBatching: device.EndStaticBatching(Read<int32_t>(stream)); break;
        case kGfxCmdAddBatchingStats:
        {
            const auto command = Read<GfxCmdAddBatchingStats>(stream);
            device.AddBatchingStats(command.triangles, command.vertices, command.batchedDraws);
            break;
        }
        default: ReportUnhandled(id); break;
    }
}

void GfxDeviceWorker::ExecuteSkinningCommand(GfxCommand id, CommandStreamBuffer& stream)
{
    GfxDevice& device = *m_Device;
    switch (id)
    {
        case kGfxCmdDeleteGPUSkinningInfo: device.DeleteGPUSkinningInfo(Read<GPUSkinningInfo*>(stream)); break;
        // The real device's own pass runs the jobs on the job scheduler into its mapped buffers, and at
        // the end waits for them, frees their buffers and unmaps.
        case kGfxCmdBeginSkinning: device.BeginSkinning(Read<int32_t>(stream)); break;
        case kGfxCmdSkinMesh:
        {
            const GfxCmdSkinMesh command = Read<GfxCmdSkinMesh>(stream);
            device.SkinMesh(command.job, static_cast<ThreadedVBOHolder*>(command.holder)->real);
            break;
        }
        case kGfxCmdEndSkinning: device.EndSkinning(); break;
        case kGfxCmdSkinOnGPU:
        {
            const GfxCmdSkinOnGPU command = Read<GfxCmdSkinOnGPU>(stream);
            command.record->SetDestVBO(static_cast<ThreadedVBOHolder*>(command.holder)->real);
            device.SkinOnGPU(command.record, command.flush != 0);
            break;
        }
        case kGfxCmdUpdateSkinSourceData:
        {
            const GfxCmdSkinSourceData command = Read<GfxCmdSkinSourceData>(stream);
            device.UpdateSkinSourceData(command.record, command.vertices, command.influences, command.dirty != 0);
            break;
        }
        default:
        {
            const GfxCmdSkinBonePoses command = Read<GfxCmdSkinBonePoses>(stream);
            const uint32_t size = uint32_t(command.boneCount) * uint32_t(sizeof(Matrix4x4f));
            const uint8_t* bytes = command.boneCount > 0 ? ReadDataBlock(stream, size) : nullptr;
            // The stream's bytes need not be aligned for matrices: copy them out.
            m_Bones.resize(size_t(command.boneCount > 0 ? command.boneCount : 0));
            if (bytes != nullptr)
                std::memcpy(static_cast<void*>(m_Bones.data()), bytes, size);
            device.UpdateSkinBonePoses(command.record, int(m_Bones.size()), m_Bones.data());
            break;
        }
    }
}

void GfxDeviceWorker::ExecuteSurfaceCommand(GfxCommand id, CommandStreamBuffer& stream)
{
    GfxDevice& device = *m_Device;
    switch (id)
    {
        case kGfxCmdCreateRenderColorSurface:
        case kGfxCmdCreateRenderDepthSurface:
        {
            const GfxCmdCreateSurface create = Read<GfxCmdCreateSurface>(stream);
            ClientRenderSurface* proxy = static_cast<ClientRenderSurface*>(create.proxy);
            proxy->real = id == kGfxCmdCreateRenderColorSurface
                              ? device.CreateRenderColorSurface(create.texture, create.width, create.height, create.desc)
                              : device.CreateRenderDepthSurface(create.texture, create.width, create.height, create.desc);
            break;
        }
        case kGfxCmdDestroyRenderSurface:
        {
            ClientRenderSurface* proxy = Read<ClientRenderSurface*>(stream);
            RenderSurfaceHandle real = proxy->real;
            if (real != nullptr)
                device.DestroyRenderSurface(real);
            delete proxy;
            break;
        }
        case kGfxCmdDiscardContents:
        {
            ClientRenderSurface* proxy = Read<ClientRenderSurface*>(stream);
            RenderSurfaceHandle real = RealTarget(device, proxy, proxy->isColor);
            device.DiscardContents(real);
            break;
        }
        case kGfxCmdSetRenderTargets:
        case kGfxCmdSetRenderTargetsWithFlags:
        {
            const GfxCmdRenderTargets targets = Read<GfxCmdRenderTargets>(stream);
            RenderSurfaceHandle colors[GfxDevice::kMaxColorTargets] = {};
            for (int i = 0; i < targets.count && i < GfxDevice::kMaxColorTargets; ++i)
                colors[i] = RealTarget(device, targets.colors[i], true);
            RenderSurfaceHandle depth = RealTarget(device, targets.depth, false);
            if (id == kGfxCmdSetRenderTargets)
                device.SetRenderTargets(targets.count, colors, depth, targets.mipLevel, targets.face);
            else
                device.SetRenderTargetsWithFlags(targets.count, colors, depth, targets.mipLevel, targets.face,
                                                 targets.flags);
            break;
        }
        case kGfxCmdResolveColorSurface:
        {
            void* source = Read<void*>(stream);
            void* destination = Read<void*>(stream);
            device.ResolveColorSurface(RealOrNull(source), RealOrNull(destination));
            break;
        }
        case kGfxCmdResolveDepthIntoTexture:
        {
            void* color = Read<void*>(stream);
            void* depth = Read<void*>(stream);
            device.ResolveDepthIntoTexture(RealOrNull(color), RealOrNull(depth));
            break;
        }
        case kGfxCmdSetSurfaceFlags:
        {
            void* surface = Read<void*>(stream);
            const uint32_t flags = Read<uint32_t>(stream);
            device.SetSurfaceFlags(RealOrNull(surface), flags, Read<uint32_t>(stream));
            break;
        }
        default:
        {
            void* color = Read<void*>(stream);
            void* depth = Read<void*>(stream);
            const GfxCmdRect rect = Read<GfxCmdRect>(stream);
            device.GrabIntoRenderTexture(RealOrNull(color), RealOrNull(depth), rect.x, rect.y, rect.width, rect.height);
            break;
        }
    }
}

void GfxDeviceWorker::ExecuteTextureCommand(GfxCommand id, CommandStreamBuffer& stream)
{
    GfxDevice& device = *m_Device;
    const GfxCmdUploadTexture upload = Read<GfxCmdUploadTexture>(stream);
    const int32_t* a = upload.arguments;
    const uint8_t* data = upload.dataSize > 0 ? ReadDataBlock(stream, uint32_t(upload.dataSize)) : nullptr;
    switch (id)
    {
        case kGfxCmdUploadTexture2D:
            device.UploadTexture2D(upload.texture, TextureDimension(a[0]), data, upload.dataSize, a[1], a[2],
                                   uint32_t(a[3]), a[4], uint32_t(a[5]), a[6], a[7], a[8]);
            break;
        case kGfxCmdUploadTextureSubData2D:
            device.UploadTextureSubData2D(upload.texture, data, upload.dataSize, a[0], a[1], a[2], a[3], a[4],
                                          uint32_t(a[5]), a[6]);
            break;
        case kGfxCmdUploadTextureCube:
            device.UploadTextureCube(upload.texture, data, upload.dataSize, a[0], a[1], uint32_t(a[2]), a[3],
                                     uint32_t(a[4]), a[5]);
            break;
        case kGfxCmdUploadTexture3D:
            device.UploadTexture3D(upload.texture, data, upload.dataSize, a[0], a[1], a[2], uint32_t(a[3]), a[4],
                                   uint32_t(a[5]));
            break;
        default:
            device.UploadSparseTextureTile(upload.texture, a[0], a[1], a[2], data, upload.dataSize, a[3]);
            break;
    }
}

void GfxDeviceWorker::ExecuteVBOCommand(GfxCommand id, CommandStreamBuffer& stream)
{
    GfxDevice& device = *m_Device;
    switch (id)
    {
        case kGfxCmdVBOCreate: Read<ThreadedVBOHolder*>(stream)->real = device.CreateVBO(); break;
        case kGfxCmdVBODelete:
        {
            ThreadedVBOHolder* holder = Read<ThreadedVBOHolder*>(stream);
            if (holder->real != nullptr)
                device.DeleteVBO(holder->real);
            delete holder;
            break;
        }
        case kGfxCmdVBOSetVertexData:
        {
            const GfxCmdVertexData command = Read<GfxCmdVertexData>(stream);
            ThreadedVBOHolder& holder = *static_cast<ThreadedVBOHolder*>(command.holder);
            VertexBufferData data = command.data;
            if (data.data != nullptr)
            {
                const uint8_t* bytes = ReadDataBlock(stream, data.dataSize);
                holder.vertices.assign(bytes, bytes + (bytes != nullptr ? data.dataSize : 0));
                data.data = holder.vertices.data();
            }
            holder.real->SetVertexData(data);
            break;
        }
        case kGfxCmdVBOSetIndexData:
        {
            const GfxCmdIndexData command = Read<GfxCmdIndexData>(stream);
            ThreadedVBOHolder& holder = *static_cast<ThreadedVBOHolder*>(command.holder);
            IndexBufferData data;
            data.count = command.count;
            data.topologyMask = command.topologyMask;
            if (command.hasIndices)
            {
                const uint16_t* indices =
                    reinterpret_cast<const uint16_t*>(ReadDataBlock(stream, command.count * uint32_t(sizeof(uint16_t))));
                holder.indices.assign(indices, indices + (indices != nullptr ? command.count : 0));
                data.indices = holder.indices.data();
            }
            holder.real->SetIndexData(data);
            break;
        }
        case kGfxCmdVBODraw:
        {
            const GfxCmdDrawVBO draw = Read<GfxCmdDrawVBO>(stream);
            static_cast<ThreadedVBOHolder*>(draw.holder)
                ->real->DrawVBO(draw.channels, draw.firstIndexByte, draw.indexCount, draw.topology, draw.firstVertex,
                                draw.vertexCount);
            break;
        }
        case kGfxCmdVBODrawCustomIndexed:
        {
            const GfxCmdDrawCustomIndexed draw = Read<GfxCmdDrawCustomIndexed>(stream);
            m_Scratch.resize(size_t(draw.indexCount) * sizeof(uint16_t));
            stream.ReadLargeBlock(m_Scratch.data(), uint32_t(m_Scratch.size()), 4, LargeBlockChunk());
            static_cast<ThreadedVBOHolder*>(draw.holder)
                ->real->DrawCustomIndexed(draw.channels, reinterpret_cast<const uint16_t*>(m_Scratch.data()),
                                          draw.indexCount, draw.topology, draw.firstVertex, draw.endVertex,
                                          draw.vertexCount);
            break;
        }
        case kGfxCmdVBORecreate: Read<ThreadedVBOHolder*>(stream)->real->Recreate(); break;
        case kGfxCmdVBOResetBuffers: Read<ThreadedVBOHolder*>(stream)->real->ResetBuffers(); break;
        case kGfxCmdVBOSetStreamMode:
        {
            const GfxCmdHolderValue command = Read<GfxCmdHolderValue>(stream);
            static_cast<ThreadedVBOHolder*>(command.holder)->real->SetStreamMode(command.first, uint8_t(command.second));
            break;
        }
        case kGfxCmdVBOSetIndexDataDynamic:
        {
            const GfxCmdHolderValue command = Read<GfxCmdHolderValue>(stream);
            static_cast<ThreadedVBOHolder*>(command.holder)->real->SetIndexDataDynamic(command.first != 0);
            break;
        }
        case kGfxCmdVBOWriteStream:
        {
            const GfxCmdWriteStream command = Read<GfxCmdWriteStream>(stream);
            m_Scratch.resize(command.size);
            stream.ReadLargeBlock(m_Scratch.data(), command.size, 4, LargeBlockChunk());
            if (!device.IsValidState())
                break;
            VBO* real = static_cast<ThreadedVBOHolder*>(command.holder)->real;
            VertexStreamMapping mapping;
            if (!real->MapVertexStream(mapping, command.stream))
            {
                ReportError("Failed to map vertex stream!", __LINE__);
                break;
            }
            const size_t room = size_t(mapping.stride) * mapping.vertexCount;
            if (mapping.address != nullptr)
                std::memcpy(mapping.address, m_Scratch.data(), std::min<size_t>(room, command.size));
            real->UnmapVertexStream(command.stream);
            break;
        }
        case kGfxCmdDynamicChunk:
        {
            const GfxCmdDynamicChunk chunk = Read<GfxCmdDynamicChunk>(stream);
            DynamicVBO& buffer = device.GetDynamicVBO();
            void* vertices = nullptr;
            void* indices = nullptr;
            const bool begun = buffer.BeginChunk(chunk.channelMask, chunk.vertexCount, chunk.indexCount,
                                                 chunk.primitiveKind, &vertices,
                                                 chunk.indexCount > 0 ? &indices : nullptr);
            if (!begun)
                vertices = indices = nullptr;
            stream.ReadLargeBlock(vertices, chunk.vertexCount * chunk.stride, 4, LargeBlockChunk());
            if (chunk.indexCount > 0)
                stream.ReadLargeBlock(indices, chunk.indexCount * uint32_t(sizeof(uint16_t)), 4, LargeBlockChunk());
            if (begun)
                buffer.EndChunk(chunk.vertexCount, chunk.indexCount);
            break;
        }
        default: device.GetDynamicVBO().DrawChunk(Read<ChannelAssignments>(stream)); break;
    }
}
