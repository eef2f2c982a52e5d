// The client's textures: combiners, texture units, material property values and texture storage.

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/Device/GfxThreadableDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"

#include <algorithm>
#include <cstring>

// ---- Textures and texture units

void GfxDeviceClient::UpdateTexGenMasks(int unit, int mode)
{
    // The masks hold one bit per unit, and the & 31 keeps the shift inside 32 bits: unit 3 uses
    // bit 8, and unit 35 would share it.
    const uint32_t bit = 1u << (unit & 31);
    // Modes 2 and 3 need the position, modes 1, 4 and 5 the normal. Any other mode, 0 and -1
    // included, clears the unit's bit in both masks, so an earlier mode leaves nothing behind.
    // Mode 2 on unit 3 sets bit 8 here and clears it in the normal mask.
    m_PositionTexGenMask = (mode == 2 || mode == 3) ? (m_PositionTexGenMask | bit) : (m_PositionTexGenMask & ~bit);
    m_NormalTexGenMask =
        (mode == 1 || mode == 4 || mode == 5) ? (m_NormalTexGenMask | bit) : (m_NormalTexGenMask & ~bit);
}

// A vertex program overrides the mask: the answer is then false whatever the units' modes are. The
// mask itself keeps its bits, so the answer follows the texgen modes again once the stage has no
// program.
bool GfxDeviceClient::IsPositionRequiredForTexGen(int unit) const
{
    return !m_StageHasProgram[kShaderVertex] && ((m_PositionTexGenMask >> (unit & 31)) & 1) != 0;
}

bool GfxDeviceClient::IsNormalRequiredForTexGen(int unit) const
{
    return !m_StageHasProgram[kShaderVertex] && ((m_NormalTexGenMask >> (unit & 31)) & 1) != 0;
}

// Tests the whole mask at once, so one unit with mode 2 or 3 is enough. This relies on
// SetTextureCombiners clearing the bits of the units it does not use.
bool GfxDeviceClient::IsPositionRequiredForTexGenAny() const
{
    return !m_StageHasProgram[kShaderVertex] && m_PositionTexGenMask != 0;
}

bool GfxDeviceClient::IsNormalRequiredForTexGenAny() const
{
    return !m_StageHasProgram[kShaderVertex] && m_NormalTexGenMask != 0;
}

// Checks the stages, then returns a ClientCombinerRecord cast to the handle type. The handle may
// be passed to this client's own set and delete methods, which cast it back, but not to the real
// device, whose combiners are in the record's real member. All refusals come before the
// allocation, so returning null leaks nothing.
DeviceTextureCombiners* GfxDeviceClient::CreateTextureCombiners(int stageCount, const Prismel::TextureStage* stages,
                                                                const Prismel::PropertySheet* sheet,
                                                                bool usesPrimaryColor, bool separateSpecular)
{
    // Zero stages pass this test and give a valid record with an empty stage list.
    if (stageCount < 0 || stageCount > gGraphicsCaps.maxTextureUnits)
        return nullptr;
    if (const GfxThreadableDevice* real = AsThreadableDevice(m_Real))
    {
        // A single stage whose combiner the device does not call threadable refuses the whole set.
        for (int stage = 0; stage < stageCount; ++stage)
            if (!real->IsThreadable(stages[stage].colorCombiner))
                return nullptr;
    }
    // A stage whose texture has a dimension the device cannot sample (3D without 3D textures) makes none.
    for (int stage = 0; stage < stageCount; ++stage)
    {
        int dimension = -1, texGen = -1;
        Prismel::PropertySheet::LookupTextureDimension(sheet, FastPropertyName::FromId(stages[stage].textureProperty),
                                                       dimension, texGen);
        if (!IsTextureDimensionSupported(dimension))
            return nullptr;
    }
    auto* record = new ClientCombinerRecord;
    // The stages are copied because SetTextureCombiners reads them on each later call, when the
    // caller's array may be gone.
    record->stages.assign(stages, stages + stageCount);
    if (!m_Serialize)
    {
        // Without serialisation the real combiners exist on return. When a record is written
        // instead, the handle goes back to the caller without real being filled here, so client
        // code must not count on it.
        record->real = m_Real->CreateTextureCombiners(stageCount, stages, sheet, usesPrimaryColor, separateSpecular);
        return reinterpret_cast<DeviceTextureCombiners*>(record);
    }
    // The combiners are made once; a list replaying the creation would make them again.
    MarkRecordingFailed();
    WriteRecord<kGfxCmdCreateTextureCombiners>(
        record, GfxCmdTextureCombiners{stageCount, uint8_t(usesPrimaryColor), uint8_t(separateSpecular), {0, 0}});
    return reinterpret_cast<DeviceTextureCombiners*>(record);
}

// Takes the handle by reference and clears it, so a second call with the same variable does
// nothing.
void GfxDeviceClient::DeleteTextureCombiners(DeviceTextureCombiners*& combiners)
{
    if (combiners == nullptr)
        return;
    ClientCombinerRecord* record = reinterpret_cast<ClientCombinerRecord*>(combiners);
    combiners = nullptr;
    // Set records still waiting in the ring carry this same pointer. Freeing the record here would
    // leave them dangling, so the deletion is queued behind them and the replay takes over
    // ownership.
    if (UsesRing())
    {
        WriteToRing<kGfxCmdDeleteTextureCombiners>(record);
        return;
    }
    // real is null when the device made no combiners for this record; the client's record still
    // has to be freed.
    if (record->real != nullptr)
        m_Real->DeleteTextureCombiners(record->real);
    delete record;
}

// Updates the texgen masks on the calling thread, then either calls the device or writes a record
// of three parts: the combiner pointer, one binding per stage and one colour per stage. The replay
// has to read them in that order with the same stage count.
void GfxDeviceClient::SetTextureCombiners(DeviceTextureCombiners* combiners, const Prismel::PropertySheet* sheet)
{
    if (combiners == nullptr)
        return;
    ClientCombinerRecord* record = reinterpret_cast<ClientCombinerRecord*>(combiners);
    const size_t count = record->stages.size();
    for (size_t stage = 0; stage < count; ++stage)
    {
        int dimension = -1, texGen = -1;
        Prismel::PropertySheet::LookupTextureDimension(
            sheet, FastPropertyName::FromId(record->stages[stage].textureProperty), dimension, texGen);
        // The masks are kept up to date on both paths because the IsPositionRequired and
        // IsNormalRequired queries are answered from them without asking the device.
        UpdateTexGenMasks(int(stage), texGen);
    }
    // Units beyond the last stage are reset with mode 0. With two stages, units 2 to 31 lose bits
    // that an earlier, longer set may have left.
    for (int unit = int(count); unit < 32; ++unit)
        UpdateTexGenMasks(unit, 0);
    if (!m_Serialize)
    {
        m_Real->SetTextureCombiners(record->real, sheet);
        return;
    }
    // The render thread reads no sheet: each stage goes as its prepared binding and its colour. A
    // recorded binding is patched when its texture or matrix changes between plays.
    WriteRecord<kGfxCmdSetTextureCombiners>(record);
    // Reserves the room for all bindings as one item. It may come back null, which is why both
    // loops below test the pointer before writing.
    auto* bindings = static_cast<uint8_t*>(m_Stream->WriteItem(uint32_t(count * sizeof(Prismel::TextureBinding)),
                                                                CommandStreamBuffer::ItemAlignment<Prismel::TextureBinding>()));
    const uint8_t* recordingStart = static_cast<const uint8_t*>(m_Stream->GetBuffer());
    for (size_t stage = 0; stage < count && bindings != nullptr; ++stage)
    {
        uint8_t* binding = bindings + stage * sizeof(Prismel::TextureBinding);
        const Prismel::TextureStage& source = record->stages[stage];
        if (m_RecordingDepth > 0)
        {
            // While recording, FetchTextureValue gets the list's patches together with the
            // binding's place in the stream, so a later play can supply another texture or matrix.
            // A null result gives up the recording, yet the loop goes on with the remaining
            // stages.
            if (GpuProgramParameters::FetchTextureValue(m_Recording->patches,
                                                        FastPropertyName::FromId(source.textureProperty),
                                                        FastPropertyName::FromId(source.matrixProperty), int(stage),
                                                        binding, recordingStart, sheet) == nullptr)
                MarkRecordingFailed();
            continue;
        }
        // The binding is built in a local and copied as bytes, since the stream hands out raw
        // memory. Stage 2 lands at twice the size of a binding.
        Prismel::TextureBinding prepared;
        Prismel::PrepareStageBinding(source, sheet, prepared);
        std::memcpy(binding, &prepared, sizeof(prepared));
    }
    auto* colors = static_cast<uint8_t*>(
        m_Stream->WriteItem(uint32_t(count * sizeof(Vector4f)), CommandStreamBuffer::ItemAlignment<Vector4f>()));
    for (size_t stage = 0; stage < count && colors != nullptr; ++stage)
    {
        // The colour is worked out from the sheet now, on the client, and is stored by value. No
        // patch is registered for it, unlike the binding.
        const Vector4f color = Prismel::StageConstantColor(record->stages[stage], sheet);
        std::memcpy(colors + stage * sizeof(Vector4f), &color, sizeof(color));
    }
    // Submit comes after both arrays so that the record is handed over whole.
    Submit();
}

// Leaves the texgen masks alone: binding a texture does not change how its coordinates are
// generated.
void GfxDeviceClient::SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture,
                                 TextureDimension dimension, float mipBias)
{
    if (!m_Serialize)
        m_Real->SetTexture(shaderType, unit, samplerUnit, texture, dimension, mipBias);
    else
        WriteRecord<kGfxCmdSetTexture>(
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
    WriteRecord<kGfxCmdSetTextureParams>(GfxCmdSetTextureParams{texture, int32_t(dimension), filterMode, wrapMode,
                                                                 anisoLevel, int32_t(hasMipMaps), colorSpace});
    Submit();
}

void GfxDeviceClient::SetTextureTransform(int unit, TextureDimension dimension, int texGen, bool identity,
                                          const float matrix[16])
{
    // Done before the path is chosen, so the texgen queries are right at once even while the
    // transform itself still waits in the stream.
    UpdateTexGenMasks(unit, texGen);
    if (!m_Serialize)
    {
        m_Real->SetTextureTransform(unit, dimension, texGen, identity, matrix);
        return;
    }
    // The matrix starts as zeros, so a null matrix travels as sixteen zeros in a record, whereas
    // the direct path passes the null pointer on.
    GfxCmdTextureTransform transform{unit, int32_t(dimension), texGen, int32_t(identity), {}};
    if (matrix != nullptr)
        std::memcpy(transform.matrix, matrix, sizeof(transform.matrix));
    WriteRecord<kGfxCmdSetTextureTransform>(transform);
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Serialize)
    {
        m_Real->SetTextureName(texture, name);
        return;
    }
    // A null name is sent as an empty string, because strlen must not be given null.
    const char* text = name != nullptr ? name : "";
    // The length counts the terminator: "abc" gives 4 and an empty name gives 1. The worker's
    // GfxString reading drops a text whose last counted byte is not zero.
    const uint32_t length = uint32_t(std::strlen(text)) + 1;
    WriteRecord<kGfxCmdSetTextureName>(texture, int32_t(length), text);
}

void GfxDeviceClient::SetMaterialProperties(const MaterialPropertyValues& values)
{
    // The base class gets the values on both paths, before they go to the real device or into the
    // stream.
    GfxDevice::SetMaterialProperties(values);
    if (!m_Serialize)
    {
        m_Real->SetMaterialProperties(values);
        return;
    }
    // The named records and their values, which the next draw hands to the programs' parameters.
    const int32_t propertyCount = values.properties != nullptr ? std::max(values.propertyCount, 0) : 0;
    // A null array or a negative count becomes 0, so the counts in the record match what is
    // copied: a null pointer with a count of 5 is sent as 0.
    const int32_t propertyValueCount = values.propertyValues != nullptr ? std::max(values.propertyValueCount, 0) : 0;
    // The two counts go first because the reader needs them to size the two arrays that follow,
    // first the records, then the floats.
    WriteRecord<kGfxCmdSetMaterialProperties>(propertyCount, propertyValueCount);
    void* records = m_Stream->WriteItem(uint32_t(propertyCount) * uint32_t(sizeof(MaterialPropertyRecord)), 4);
    if (records != nullptr && propertyCount > 0)
        std::memcpy(records, values.properties, size_t(propertyCount) * sizeof(MaterialPropertyRecord));
    // The item is written even when it is empty, which keeps the sequence of items the same for
    // every call. Three values take 12 bytes.
    void* recordValues = m_Stream->WriteItem(uint32_t(propertyValueCount) * uint32_t(sizeof(float)), 4);
    if (recordValues != nullptr && propertyValueCount > 0)
        std::memcpy(recordValues, values.propertyValues, size_t(propertyValueCount) * sizeof(float));
}


// ---- Texture storage

intptr_t GfxDeviceClient::WrapNativeTexture(intptr_t nativeTexture)
{
    // The caller needs the result at once, so this runs on the calling thread instead of going
    // through a record. The context has to be bound around the device call, and each bind needs
    // its unbind before returning.
    BindContextToThread();
    const intptr_t wrapped = m_Real->WrapNativeTexture(nativeTexture);
    UnbindContextFromThread();
    return wrapped;
}

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    // As in WrapNativeTexture, the device is called directly between a bind and an unbind, and
    // nothing is written to the stream.
    BindContextToThread();
    m_Real->RegisterNativeTexture(texture, nativeTexture);
    UnbindContextFromThread();
}

// Shared tail of the upload methods: packs the texture, the byte count and the integer arguments
// into one fixed header, writes the data behind it and submits. The arguments have no names in the
// record, so the order in each caller's list is a contract with that command's replay.
template<GfxCommand Id>
void GfxDeviceClient::WriteTextureUpload(TextureID texture, const uint8_t* data, int dataSize,
                                         std::initializer_list<int32_t> arguments)
{
    // A list cannot hold texture data: a recording that uploads is discarded (the upload happens once).
    MarkRecordingFailed();
    // Null data or a negative size is sent as 0 bytes. The empty braces zero the argument slots
    // that a shorter list leaves unused.
    GfxCmdUploadTexture upload{texture, data != nullptr ? std::max(0, dataSize) : 0, {}};
    // The copy takes the list's length as it is, so the arguments array must hold the longest
    // list. That is UploadTexture2D's, with nine values.
    std::copy(arguments.begin(), arguments.end(), upload.arguments);
    WriteRecord<Id>(upload, data);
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
    // The unsigned format and flags need their casts: a braced list of int32_t does not accept a
    // narrowing conversion. The bits pass through unchanged for the replay to convert back.
    WriteTextureUpload<kGfxCmdUploadTexture2D>(texture, data, dataSize,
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
    // Seven arguments, with the mip level ahead of the rectangle. No dimension is sent, as this
    // call takes none.
    WriteTextureUpload<kGfxCmdUploadTextureSubData2D>(texture, data, dataSize,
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
    // faceDataSize travels as an argument beside the total dataSize, since the header's own size
    // field covers the data of the whole upload.
    WriteTextureUpload<kGfxCmdUploadTextureCube>(texture, data, dataSize,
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
    WriteTextureUpload<kGfxCmdUploadTexture3D>(texture, data, dataSize,
                       {width, height, depth, int32_t(format), mipCount, int32_t(uploadFlags)});
}

// The deletion takes its place in the stream like any other record, so uploads and bindings
// written before it still find the texture when they are replayed.
void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    if (!m_Serialize)
        m_Real->DeleteTexture(texture);
    else
        WriteRecord<kGfxCmdDeleteTexture>(texture);
}

std::pair<int, int> GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, uint32_t format,
                                                         int mipCount, int colorSpace)
{
    MarkRecordingFailed();
    // Tests UsesRing rather than m_Serialize because the caller needs the tile size now. Without a
    // ring the device is asked directly, even if a list is being recorded.
    if (!UsesRing())
        return m_Real->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
    // The record carries the address of this local, which is valid because the call waits for the
    // render thread before returning. A tile of 1 by 1 is the result if the replay writes nothing.
    std::pair<int, int> tile{1, 1};
    WriteToRingAndWait<kGfxCmdCreateSparseTexture>(
        GfxCmdSparseTexture{texture, width, height, format, mipCount, colorSpace, &tile});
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
    // Sends the tile's indices and mip with the row pitch, in that order. Like the other uploads,
    // this gives up a recording in progress.
    WriteTextureUpload<kGfxCmdUploadSparseTextureTile>(texture, data, dataSize, {tileX, tileY, mip, rowPitch});
}

