// Replays of the GPU program commands.

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/Graphics/Device/GfxThreadableDevice.h"

#include <atomic>
#include <string>

// Replays the making, binding and destruction of GPU programs. The two create commands answer a
// waiting client through the reply semaphore, and binding reads its parameter values from the
// stream after the record. Work on shader parameters needs the device's threadable interface and
// is skipped on a device without it.
void GfxDeviceWorker::ReplayCreateGpuProgram(CommandStreamBuffer&, GfxCmdCreateGpuProgram request)
{
    const std::string source = request.source != nullptr ? request.source : "";
    *request.result = m_Device->CreateGpuProgram(source.c_str(), *request.output);
    // Orders the writes to the result and output before the signal that lets the requester read
    // them.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::ReplaySetShaders(CommandStreamBuffer& stream, GfxCmdShaders shaders)
{
    const uint8_t* values[kShaderTypeCount] = {};
    // Value blocks follow the record in shader type order, and types of size 0 have none, so their
    // pointer stays null. They are read before the device is tested, to keep the stream in step
    // either way.
    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        if (shaders.valueSizes[type] > 0)
            values[type] = static_cast<const uint8_t*>(stream.ReadItem(uint32_t(shaders.valueSizes[type]), 1));
    }
    if (GfxThreadableDevice* device = AsThreadableDevice(m_Device))
        device->SetShadersThreadable(shaders.channels, shaders.programs, shaders.parameters, values);
}

void GfxDeviceWorker::ReplayCreateShaderParameters(CommandStreamBuffer&, GfxCmdShaderParameters request)
{
    if (GfxThreadableDevice* device = AsThreadableDevice(m_Device))
        device->CreateShaderParametersThreadable(*request.program, request.fogMode);
    // Signalled even when the device is not threadable, as the requester waits in both cases.
    m_ReplySemaphore.Signal();
}

void GfxDeviceWorker::ReplayDestroySubProgram(CommandStreamBuffer&, Prismel::SubProgram* program)
{
    m_Device->DestroySubProgram(program);
}

void GfxDeviceWorker::ReplaySetConstantBufferInfo(CommandStreamBuffer&, int32_t bufferID, int32_t size)
{
    m_Device->SetConstantBufferInfo(bufferID, size);
}
