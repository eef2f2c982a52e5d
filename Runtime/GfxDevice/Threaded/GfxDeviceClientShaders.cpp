// The client's GPU programs: parameter sets made on the real device, and the programs with their
// packed values written per draw set-up.

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Graphics/Device/GfxThreadableDevice.h"
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Shaders/ShaderSetup.h"
#include "Runtime/Shaders/SubProgram.h"

#include <atomic>
#include <cstring>
#include <string>

// ---- GPU programs

void GfxDeviceClient::CreateShaderParameters(Prismel::SubProgram& program, int fogMode)
{
    // Without the ring the real device is asked directly; if it offers no threadable interface,
    // the program is left untouched.
    if (!UsesRing())
    {
        if (GfxThreadableDevice* real = AsThreadableDevice(m_Real))
            real->CreateShaderParametersThreadable(program, fogMode);
        return;
    }
    // The wait matters because SetShadersMainThread reads the value size of the set as soon as
    // this returns.
    WriteToRingAndWait<kGfxCmdCreateShaderParameters>(GfxCmdShaderParameters{&program, fogMode});
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(const char* source, GpuProgramOutput& output)
{
    if (!m_Threaded)
        return m_Real->CreateGpuProgram(source, output);
    GpuProgram* program = nullptr;
    // The record carries the addresses of the caller's output and of a local variable, so this
    // thread must stay here until the command has run. Returning earlier would leave the other
    // thread writing into a dead stack frame.
    WriteToRingAndWait<kGfxCmdCreateGpuProgram>(GfxCmdCreateGpuProgram{source, &output, &program});
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return program;
}

void GfxDeviceClient::SetShadersMainThread(Prismel::SubProgram* const programs[kShaderTypeCount],
                                           const Prismel::PropertySheet* sheet)
{
    const int fogMode = m_FogParams.mode;
    // The fog mode picks the parameter set, and negative modes share set 0: mode -1 gives set 0,
    // mode 2 gives set 2. The mode is read at this moment, so a later fog change has no effect on
    // the set until shaders are set again.
    const int setIndex = fogMode < 0 ? 0 : fogMode;
    std::memset(m_StageHasProgram, 0, sizeof(m_StageHasProgram));
    GfxCmdShaders shaders{};
    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        Prismel::SubProgram* program = programs[type];
        if (program == nullptr)
            continue;
        GpuProgramParameters& set = program->GetParameters(setIndex);
        // A set is built the first time its fog mode is met. This has to happen before the value
        // size is read below, because that size decides how many bytes are reserved in the stream.
        if (set.GetStatus() != GpuProgramParameters::kReady)
        {
            CreateShaderParameters(*program, fogMode);
            set.MakeReady();
        }
        // A program serves the stage of its kind; one GLSL program serves the vertex and the fragment stage.
        if (GpuProgram* gpuProgram = program->GetGpuProgram(); gpuProgram != nullptr)
        {
            if (gpuProgram->GetKind() == GpuProgram::kKindGLSL)
                m_StageHasProgram[kShaderVertex] = m_StageHasProgram[kShaderFragment] = true;
            else if (gpuProgram->GetKind() == type)
                m_StageHasProgram[type] = true;
        }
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
    // The packed values follow this record in stage order, and a stage of size 0 writes nothing.
    // Sizes that begin 64, 0, 32 give an item of 64 bytes and then one of 32, so a reader must
    // step by the sizes in the record.
    WriteRecord<kGfxCmdSetShaders>(shaders);
    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        if (shaders.valueSizes[type] <= 0)
            continue;
        uint8_t* item = static_cast<uint8_t*>(m_Stream->WriteItem(uint32_t(shaders.valueSizes[type]), 1));
        if (item == nullptr)
            continue;
        // A recording also collects patches for its values, and a missing texture reported for one
        // stage marks the whole recording as failed.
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

// Answers from the flags left by the last SetShadersMainThread call, without asking the real
// device. A type out of range gives false instead of reading past the array.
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
    // Nothing waits here, so the caller must treat the program as gone once this returns, even if
    // the command is still queued.
    WriteToRing<kGfxCmdDestroySubProgram>(program);
}

void GfxDeviceClient::SetConstantBufferInfo(int id, int size)
{
    if (!m_Serialize)
    {
        m_Real->SetConstantBufferInfo(id, size);
        return;
    }
    WriteRecord<kGfxCmdSetConstantBufferInfo>(int32_t(id), int32_t(size));
}

