#pragma once

// A compiled compute program asset: kernels with their code and the bind points of what they use, and the
// constant buffers they share. Loading makes one device program per kernel and the device constant
// buffers; nothing here dispatches them.

#include "Runtime/Player/NamedObject.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShadersClassList.h"

#include <cstdint>
#include <vector>

struct ComputeShaderResource
{
    FastPropertyName name;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    std::vector<uint8_t> code;

    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(cbs, "cbs");
        transfer.Transfer(textures, "textures");
        transfer.Transfer(builtinSamplers, "builtinSamplers");
        transfer.Transfer(inBuffers, "inBuffers");
        transfer.Transfer(outBuffers, "outBuffers");
        transfer.Transfer(code, "code", 1);
    }
};

struct ComputeShaderParam
{
    FastPropertyName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;

    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(type, "type");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(arraySize, "arraySize");
        transfer.Transfer(rowCount, "rowCount");
        transfer.Transfer(colCount, "colCount");
    }
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;

    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(byteSize, "byteSize");
        transfer.Transfer(params, "params");
    }
};

class ComputeShader : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(ComputeShader)
    // Entries of each kind a kernel may use, and constant buffers a shader may have.
    static constexpr int kMaxSlots = 16;

    // One kernel's device program and bind tables; bindings start zeroed.
    struct KernelRuntime
    {
        intptr_t program;
        int32_t constantBufferBindPoints[kMaxSlots];
        int32_t textureBindPoints[kMaxSlots];
        uint64_t textureBindings[kMaxSlots];
        uint32_t builtinSamplers[kMaxSlots];  // bind point, sampler in the upper 16 bits
        int32_t inBufferBindPoints[kMaxSlots];
        uint64_t inBufferBindings[kMaxSlots];
        int32_t outBufferBindPoints[kMaxSlots];
        uint64_t outBufferBindings[kMaxSlots];
        uint64_t outBufferValues[kMaxSlots];
    };

    explicit ComputeShader(MemoryLabel label) : NamedObject(label) {}
    ~ComputeShader() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // Releases and makes again the device programs and constant buffers.
    void PostLoad(int awakeMode) override;
    // Refuses (with an error, making nothing) a shader with more than 16 constant buffers or a kernel with
    // more than 16 entries of one kind.
    void CreateRuntimeData();
    void ReleaseRuntimeData();

    std::vector<ComputeShaderKernel>& GetKernels() { return m_Kernels; }
    std::vector<ComputeShaderCB>& GetConstantBuffers() { return m_ConstantBuffers; }
    int GetKernelRuntimeCount() const { return m_KernelCount; }
    const KernelRuntime& GetKernelRuntime(int index) const { return m_KernelRuntime[index]; }
    int GetConstantBufferTotalSize() const { return m_ConstantBufferTotalSize; }
    const uint8_t* GetConstantBufferData() const { return m_ConstantBufferData; }
    int GetConstantBufferOffset(int index) const { return m_ConstantBufferOffsets[index]; }
    intptr_t GetConstantBufferHandle(int index) const { return m_ConstantBufferHandles[index]; }

private:
    bool FitsRuntimeTables() const;

    std::vector<ComputeShaderKernel> m_Kernels;
    std::vector<ComputeShaderCB> m_ConstantBuffers;
    KernelRuntime* m_KernelRuntime = nullptr;
    int m_KernelCount = 0;
    uint8_t* m_ConstantBufferData = nullptr;
    int m_ConstantBufferTotalSize = 0;
    int32_t m_ConstantBufferOffsets[kMaxSlots] = {};
    uint32_t m_ConstantBufferSizes[kMaxSlots] = {};
    intptr_t m_ConstantBufferHandles[kMaxSlots] = {};
    // The number of device constant buffers made, released with them.
    int m_CreatedConstantBuffers = 0;
};
