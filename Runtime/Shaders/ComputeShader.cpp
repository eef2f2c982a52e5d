/*
 * Turns a compute shader's stored kernels and constant buffer descriptions into device programs,
 * fixed-size bind tables and one shared block of constant data. PostLoad releases what an earlier
 * load made and then builds everything again. The limits are checked before the device is used, so
 * a refused shader creates nothing on it. The numbers of programs and buffers made are kept apart
 * from the stored vectors, so that release matches creation even if those vectors have changed
 * since.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"

#include <cstring>

ComputeShader::~ComputeShader()
{
    ReleaseRuntimeData();
}

void ComputeShader::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ComputeShader::RegisterClass, nullptr, nullptr, nullptr);
}

void ComputeShader::RegisterClass()
{
    RegisterClassAfterBase<ComputeShader, NamedObject>(&ProduceObjectOfClass<ComputeShader>, false);
}

IMPLEMENT_OBJECT_TRANSFER(ComputeShader)

template<class TransferFunction>
void ComputeShader::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    transfer.Transfer(m_Kernels, "kernels");
    transfer.Transfer(m_ConstantBuffers, "constantBuffers");
}

void ComputeShader::PostLoad(int awakeMode)
{
    NamedObject::PostLoad(awakeMode);
    ReleaseRuntimeData();
    CreateRuntimeData();
}

bool ComputeShader::FitsRuntimeTables() const
{
    // CreateRuntimeData fills arrays of kMaxSlots entries by index without further checks, so this
    // has to hold first. Exactly 16 entries still fit.
    if (m_ConstantBuffers.size() > size_t(kMaxSlots))
        return false;
    for (const ComputeShaderKernel& kernel : m_Kernels)
        if (kernel.cbs.size() > size_t(kMaxSlots) || kernel.textures.size() > size_t(kMaxSlots) ||
            kernel.builtinSamplers.size() > size_t(kMaxSlots) || kernel.inBuffers.size() > size_t(kMaxSlots) ||
            kernel.outBuffers.size() > size_t(kMaxSlots))
            return false;
    return true;
}

// Expects the runtime data to be released already, as the pointers are overwritten without being
// freed.
void ComputeShader::CreateRuntimeData()
{
    if (!FitsRuntimeTables())
    {
        ReportError(FormatToString("Compute shader '%s' uses more than %d constant buffers or resources of one kind "
                                   "in a kernel; it is not loaded.",
                                   GetName(), kMaxSlots)
                        .c_str(),
                    __LINE__, GetInstanceID());
        return;
    }
    // Sizes come from the file: a negative size or a total past 2 GB is refused too.
    int64_t total = 0;
    for (const ComputeShaderCB& buffer : m_ConstantBuffers)
    {
        if (buffer.byteSize < 0)
            total = INT32_MAX + int64_t(1);
        total += buffer.byteSize;
    }
    if (total > INT32_MAX)
    {
        ReportError(FormatToString("Compute shader '%s' has invalid constant buffer sizes; it is not loaded.", GetName())
                        .c_str(),
                    __LINE__, GetInstanceID());
        return;
    }

    GfxDevice& device = GetGfxDevice();
    m_KernelCount = int(m_Kernels.size());
    // The empty parentheses zero all the tables, so texture and buffer slots beyond a kernel's own
    // entries read 0.
    m_KernelRuntime = m_KernelCount > 0 ? new KernelRuntime[size_t(m_KernelCount)]() : nullptr;
    for (int i = 0; i < m_KernelCount; ++i)
    {
        const ComputeShaderKernel& kernel = m_Kernels[size_t(i)];
        KernelRuntime& runtime = m_KernelRuntime[i];
        runtime.program = device.CreateComputeProgram(kernel.code.data(), kernel.code.size());
        // Slots of constant buffers that this kernel does not name keep -1.
        for (int32_t& bindPoint : runtime.constantBufferBindPoints)
            bindPoint = -1;
        // The table is indexed by the shader's constant buffers, not by the kernel's list: if a
        // kernel's first entry names the shader's third buffer, its bind point goes to slot 2. A
        // name without a match is skipped, and the first of equal names wins.
        for (const ComputeShaderResource& cb : kernel.cbs)
            for (size_t j = 0; j < m_ConstantBuffers.size(); ++j)
                if (m_ConstantBuffers[j].name == cb.name)
                {
                    runtime.constantBufferBindPoints[j] = cb.bindPoint;
                    break;
                }
        for (size_t k = 0; k < kernel.textures.size(); ++k)
            runtime.textureBindPoints[k] = kernel.textures[k].bindPoint;
        // Bind point 3 with sampler 2 becomes 0x00020003; the bind point has to fit in 16 bits to
        // stay clear of the sampler.
        for (size_t k = 0; k < kernel.builtinSamplers.size(); ++k)
            runtime.builtinSamplers[k] =
                uint32_t(kernel.builtinSamplers[k].bindPoint) | (uint32_t(kernel.builtinSamplers[k].sampler) << 16);
        for (size_t k = 0; k < kernel.inBuffers.size(); ++k)
            runtime.inBufferBindPoints[k] = kernel.inBuffers[k].bindPoint;
        for (size_t k = 0; k < kernel.outBuffers.size(); ++k)
            runtime.outBufferBindPoints[k] = kernel.outBuffers[k].bindPoint;
    }
    // The buffers lie back to back without padding: sizes 64, 32 and 16 get offsets 0, 64 and 96,
    // and the total is 112.
    int offset = 0;
    for (size_t j = 0; j < m_ConstantBuffers.size(); ++j)
    {
        m_ConstantBufferOffsets[j] = offset;
        m_ConstantBufferSizes[j] = uint32_t(m_ConstantBuffers[j].byteSize);
        offset += m_ConstantBuffers[j].byteSize;
    }
    m_ConstantBufferTotalSize = offset;
    // Zero-filled and one byte longer than the total, so a shader without constant buffers still
    // has a block. Its pointer also tells ReleaseRuntimeData that there is something to release
    // when there are no kernels.
    m_ConstantBufferData = new uint8_t[size_t(offset) + 1]();
    m_CreatedConstantBuffers = int(m_ConstantBuffers.size());
    device.CreateComputeConstantBuffers(m_CreatedConstantBuffers, m_ConstantBufferSizes, m_ConstantBufferHandles);
}

void ComputeShader::ReleaseRuntimeData()
{
    // Keeps the destructor of a shader that made nothing from calling on the graphics device.
    const bool hadData = m_KernelRuntime != nullptr || m_ConstantBufferData != nullptr;
    if (hadData)
    {
        GfxDevice& device = GetGfxDevice();
        // The device programs go first, because their handles are in the table deleted below.
        for (int i = 0; i < m_KernelCount; ++i)
            device.DestroyComputeProgram(m_KernelRuntime[i].program);
        device.DestroyComputeConstantBuffers(m_CreatedConstantBuffers, m_ConstantBufferHandles);
    }
    delete[] m_KernelRuntime;
    m_KernelRuntime = nullptr;
    m_KernelCount = 0;
    delete[] m_ConstantBufferData;
    m_ConstantBufferData = nullptr;
    m_ConstantBufferTotalSize = 0;
    m_CreatedConstantBuffers = 0;
}
