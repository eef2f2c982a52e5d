/*
 * Collects the parameters of a GPU program and writes their current values into a byte buffer. The
 * Add methods append to lists and mark them changed; MakeReady then sorts the value lists and
 * builds the keys FindValueParam searches. Preparing writes the program's own values, those of
 * each constant buffer, the textures and the buffers, in that order. While a command list is
 * recorded, values from sources that may change also leave a patch with their offset, so that a
 * replay can renew those bytes. The Fetch methods do the same for single references outside the
 * lists.
 */
#include "Runtime/Shaders/GpuProgramParameters.h"

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Stands for the program's own list in the 16-bit buffer field of a lookup key, so constant
    // buffer indices must stay below it.
    constexpr uint64_t kOwnListIndex = 0xFFFF;

    // Copies bytewise, so the destination needs no alignment, and returns the position after the
    // value so that writes can be chained.
    uint8_t* Write(uint8_t* destination, const void* value, size_t size)
    {
        std::memcpy(destination, value, size);
        return destination + size;
    }

    // Values of the material's own sheet stay put for the life of a recorded list; the others may change
    // between replays.
    bool IsChangingSource(Prismel::PropertySource source)
    {
        // A value found nowhere counts as changing, because the global sheet may hold it by the
        // time of the replay.
        return source == Prismel::kPropertyFromGlobalSheet || source == Prismel::kPropertyBuiltin ||
               source == Prismel::kPropertyNotFound;
    }

    void AddPatch(GfxPatchInfo& patches, GfxPatchInfo::ValueKind kind, FastPropertyName name,
                  Prismel::PropertySource source, const void* value, const uint8_t* position,
                  const uint8_t* bufferStart)
    {
        if (!IsChangingSource(source))
            return;
        // The offset is relative to the buffer start, so it stays valid if the bytes are moved. A
        // missing value is patched with null, although the caller still writes the default that
        // the lookup gave it.
        patches.patches[kind].push_back(GfxPatchInfo::Patch{
            name, source == Prismel::kPropertyNotFound ? nullptr : value, size_t(position - bufferStart)});
    }

    // Writes the binding of a texture stage or parameter and patches it when its texture or matrix comes
    // from a changing source; source is where the texture came from.
    uint8_t* RecordTexture(GfxPatchInfo& patches, FastPropertyName texture, FastPropertyName matrix, int index,
                           uint8_t* destination, const uint8_t* bufferStart, const Prismel::PropertySheet* sheet,
                           Prismel::PropertySource& source)
    {
        using Prismel::PropertySheet;
        Prismel::TexEnv& environment = PropertySheet::LookupTexEnv(sheet, texture, kTexDimAny, source);
        uint32_t flags = IsChangingSource(source) ? GfxPatchInfo::kTextureAnimated : 0;
        if (matrix.IsValid())
        {
            // Only the source of the matrix matters here; the matrix itself is read later, by
            // PrepareBinding.
            Prismel::PropertySource matrixSource;
            int count = 0;
            PropertySheet::LookupMatrix(sheet, matrix, kMatrixFloatCount, count, matrixSource);
            if (IsChangingSource(matrixSource))
                flags |= GfxPatchInfo::kTextureScaleOffsetAnimated;
        }
        // One patch covers both cases. A texture from the material's sheet with a matrix from the
        // global sheet gets a patch carrying only the scale and offset flag. The offset is taken
        // before the binding is written, so it marks the binding's first byte.
        if (flags != 0)
            patches.texturePatches.push_back(GfxPatchInfo::TexturePatch{
                texture, matrix, &environment, index, size_t(destination - bufferStart), flags});
        Prismel::TextureBinding binding;
        environment.PrepareBinding(texture, matrix, sheet, binding);
        return Write(destination, &binding, sizeof(binding));
    }
}

// What a recording pass carries through the value lists. A null pointer to it selects plain
// preparation, without patches.
struct GpuProgramParameters::Recording
{
    GfxPatchInfo& patches;
    const uint8_t* bufferStart;
    bool missingTexture = false;
};

int GpuProgramParameters::AddConstantBuffer(const char* name, int size, int bindPoint)
{
    // The returned index is what the Add methods expect as constantBuffer. The ready state needs
    // no change, since an empty buffer adds no lookup keys.
    m_ConstantBuffers.push_back(ConstantBuffer{FastPropertyName(name), size, bindPoint, {}});
    return int(m_ConstantBuffers.size()) - 1;
}

GpuProgramParameters::ValueParameterList* GpuProgramParameters::ValueListFor(int constantBuffer)
{
    if (constantBuffer == kNoConstantBuffer)
        return &m_ValueParams;
    if (constantBuffer >= 0 && constantBuffer < int(m_ConstantBuffers.size()))
        return &m_ConstantBuffers[constantBuffer].values;
    // With two constant buffers, 0 and 1 are valid and 2 ends here. The callers then drop the
    // parameter, so it takes no space among the values.
    const std::string message = FormatToString("GPU program parameter in unknown constant buffer %d", constantBuffer);
    ReportError(message.c_str(), __LINE__);
    return nullptr;
}

// Keeps the byte total of this program and, optionally, of a property set that several programs
// may share. Two programs naming the same property each grow their own m_ValueSize, but the shared
// set gains the bytes only once, with the size passed at the first insertion.
void GpuProgramParameters::Added(FastPropertyName name, int valueBytes, UsedPropertySet* used)
{
    m_ValueSize += valueBytes;
    m_Status = kChanged;
    // Built-in values change with the device's state, not with a material's.
    if (used != nullptr && !name.IsBuiltin() && used->names.insert(name).second)
        used->valueBytes += valueBytes;
}

void GpuProgramParameters::AddVectorParam(int location, int backEndValue, int dimension, const char* name,
                                          int constantBuffer, UsedPropertySet* used)
{
    // A name accepted as built-in goes no further: it enters no value list and adds nothing to the
    // value size.
    if (m_BuiltinParams.SetVector(name, location, dimension, constantBuffer))
        return;
    ValueParameterList* list = ValueListFor(constantBuffer);
    if (list == nullptr)
        return;
    const FastPropertyName id(name);
    // Stored as one row with dimension columns, by which PrepareValueList later tells a single
    // float from a vector.
    list->push_back(ValueParameter{id, location, 1, backEndValue, 1, uint8_t(dimension)});
    Added(id, kVectorValueSize, used);
}

void GpuProgramParameters::AddMatrixParam(int location, int backEndValue, const char* name, int rows, int columns,
                                          int constantBuffer, UsedPropertySet* used)
{
    if (m_BuiltinParams.SetMatrix(name, location, rows, columns, constantBuffer))
        return;
    ValueParameterList* list = ValueListFor(constantBuffer);
    if (list == nullptr)
        return;
    const FastPropertyName id(name);
    list->push_back(ValueParameter{id, location, 1, backEndValue, uint8_t(rows), uint8_t(columns)});
    // The size is the same for every matrix shape, so it is an upper bound: the bytes written
    // depend on how many floats the lookup finds.
    Added(id, kMatrixValueSize, used);
}

void GpuProgramParameters::AddTextureParam(int location, int samplerIndex, const char* name, int dimension,
                                           UsedPropertySet* used)
{
    const FastPropertyName id(name);
    // Textures do not pass through m_BuiltinParams. A built-in texture name therefore stays in
    // this list and counts towards m_ValueSize, while Added keeps it out of the used set.
    m_TextureParams.push_back(TextureParameter{id, location, samplerIndex, dimension});
    Added(id, kTextureValueSize, used);
}

void GpuProgramParameters::AddBufferParam(int location, const char* name, UsedPropertySet* used)
{
    const FastPropertyName id(name);
    m_BufferParams.push_back(BufferParameter{id, location});
    Added(id, kBufferValueSize, used);
}

void GpuProgramParameters::MakeReady()
{
    if (m_Status != kChanged)
        return;
    // The keys hold list positions, which the sorting below may change, so all of them are
    // rebuilt.
    m_Lookup.clear();
    // Ids compare as signed numbers, so built-in matrix and texture ids, whose top bit is set,
    // sort before ordinary ones. The stable sort keeps parameters of equal name in the order they
    // were added.
    const auto byName = [](const ValueParameter& a, const ValueParameter& b) { return a.name < b.name; };
    const auto addKeys = [this](const ValueParameterList& list, uint64_t constantBuffer) {
        // A key holds the id in bits 0 to 31, the constant buffer in bits 32 to 47 and the list
        // position above. Id 5 at position 2 of constant buffer 1 gives 0x0002000100000005. A list
        // may therefore hold at most 65536 parameters.
        for (size_t index = 0; index < list.size(); ++index)
            m_Lookup.push_back(uint64_t(uint32_t(list[index].name.GetId())) | (constantBuffer << 32) |
                               (uint64_t(index) << 48));
    };
    // Sorting comes before addKeys, which records the final positions.
    std::stable_sort(m_ValueParams.begin(), m_ValueParams.end(), byName);
    addKeys(m_ValueParams, kOwnListIndex);
    for (size_t buffer = 0; buffer < m_ConstantBuffers.size(); ++buffer)
    {
        ValueParameterList& values = m_ConstantBuffers[buffer].values;
        std::stable_sort(values.begin(), values.end(), byName);
        addKeys(values, buffer);
    }
    // The position fills the top bits, so keys are ordered by position first, then by buffer, with
    // the own list last among equal positions.
    std::sort(m_Lookup.begin(), m_Lookup.end());
    m_Status = kReady;
}

const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindValueParam(FastPropertyName name,
                                                                                int& constantBuffer) const
{
    // The keys are not ordered by id, so the search is linear. If several lists hold the name, the
    // entry at the lowest position wins. The keys are as MakeReady left them, and constantBuffer
    // is written only on a match.
    for (uint64_t key : m_Lookup)
    {
        if (int32_t(uint32_t(key)) != name.GetId())
            continue;
        const uint64_t buffer = (key >> 32) & 0xFFFF;
        const size_t index = size_t(key >> 48);
        constantBuffer = buffer == kOwnListIndex ? kNoConstantBuffer : int(buffer);
        return buffer == kOwnListIndex ? &m_ValueParams[index] : &m_ConstantBuffers[buffer].values[index];
    }
    return nullptr;
}

const GpuProgramParameters::TextureParameter* GpuProgramParameters::FindTextureParamByDimension(FastPropertyName name,
                                                                                                int dimension) const
{
    // The dimension must match exactly, so one name may be listed once for each dimension it is
    // sampled with. This list is never sorted, and the search works without MakeReady.
    for (const TextureParameter& parameter : m_TextureParams)
        if (parameter.name == name && parameter.dimension == dimension)
            return &parameter;
    return nullptr;
}

uint8_t* GpuProgramParameters::PrepareValueList(const ValueParameterList& list, const Prismel::PropertySheet* sheet,
                                                 uint8_t* destination, Recording* recording)
{
    using Prismel::PropertySheet;
    Prismel::PropertySource source;
    // Captures source and destination by reference, so it must be called after the lookup that
    // sets source and before the write that moves destination.
    const auto patch = [&](GfxPatchInfo::ValueKind kind, FastPropertyName name, const void* value) {
        if (recording != nullptr)
            AddPatch(recording->patches, kind, name, source, value, destination, recording->bufferStart);
    };
    for (const ValueParameter& parameter : list)
    {
        // An array of single-row values does not fit the fixed 16-byte form and takes the matrix
        // path below.
        if (parameter.rows == 1 && parameter.arraySize < 2)
        {
            if (parameter.columns == 1)
            {
                const float* found = PropertySheet::LookupFloat(sheet, parameter.name, source);
                patch(GfxPatchInfo::kFloat, parameter.name, found);
                // A float is padded to 16 bytes, so scalars and vectors take the same space.
                const float value[4] = {*found, 0.0f, 0.0f, 0.0f};
                destination = Write(destination, value, sizeof(value));
            }
            else
            {
                const Vector4f* found = PropertySheet::LookupVector(sheet, parameter.name, source);
                patch(GfxPatchInfo::kVector, parameter.name, found);
                // All four components are written even when the parameter has two or three
                // columns.
                destination = Write(destination, found, 16);
            }
            continue;
        }
        // Never more floats than the 68 bytes reserved for the parameter hold.
        const int requested = std::max(kMatrixFloatCount, parameter.arraySize * parameter.rows * parameter.columns);
        // The request is never below 16 floats: a 3 by 4 matrix asks for 16, not 12. An array of
        // two 4 by 4 matrices asks for 32.
        int32_t count = 0;
        const float* values = PropertySheet::LookupMatrix(sheet, parameter.name, requested, count, source);
        // The patch position is that of the count, which precedes the floats.
        patch(GfxPatchInfo::kMatrix, parameter.name, values);
        // If 32 floats are found, 16 are kept, giving 4 + 64 = 68 bytes. If fewer than 16 are
        // found, the record is shorter and the next value follows directly, so a reader must go by
        // the count.
        count = std::min(count, kMatrixFloatCount);
        destination = Write(destination, &count, sizeof(count));
        destination = Write(destination, values, sizeof(float) * size_t(count));
    }
    return destination;
}

uint8_t* GpuProgramParameters::PrepareValues(const Prismel::PropertySheet* sheet, uint8_t* destination)
{
    // Without a recording no patches are made and a missing texture is not reported.
    return PrepareAll(sheet, destination, nullptr);
}

uint8_t* GpuProgramParameters::PrepareValues(const Prismel::PropertySheet* sheet, uint8_t* destination,
                                             const uint8_t* bufferStart, GfxPatchInfo& patches, bool& missingTexture)
{
    Recording recording{patches, bufferStart};
    uint8_t* end = PrepareAll(sheet, destination, &recording);
    // The flag is only raised, never lowered, so a caller can collect it over several programs but
    // must set it to false beforehand.
    if (recording.missingTexture)
        missingTexture = true;
    return end;
}

uint8_t* GpuProgramParameters::PrepareAll(const Prismel::PropertySheet* sheet, uint8_t* destination,
                                          Recording* recording)
{
    using Prismel::PropertySheet;
    // Values follow the order of the lists, so sorting has to be settled before the first byte is
    // written.
    EnsureReady();
    destination = PrepareValueList(m_ValueParams, sheet, destination, recording);
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
        destination = PrepareValueList(buffer.values, sheet, destination, recording);

    Prismel::PropertySource source;
    for (size_t index = 0; index < m_TextureParams.size(); ++index)
    {
        const TextureParameter& parameter = m_TextureParams[index];
        if (recording != nullptr)
        {
            // An invalid matrix name is passed, so these patches never carry the scale and offset
            // flag. The index is the position in m_TextureParams.
            destination = RecordTexture(recording->patches, parameter.name, FastPropertyName(), int(index),
                                        destination, recording->bufferStart, sheet, source);
            // The binding has been written all the same, so the layout does not depend on which
            // textures were found.
            if (source == Prismel::kPropertyNotFound)
                recording->missingTexture = true;
            continue;
        }
        Prismel::TexEnv& environment = PropertySheet::FindTexEnv(parameter, sheet, source);
        Prismel::TextureBinding binding;
        environment.PrepareBinding(parameter.name, FastPropertyName(), sheet, binding);
        destination = Write(destination, &binding, sizeof(binding));
    }
    for (const BufferParameter& parameter : m_BufferParams)
    {
        const uint64_t* value = PropertySheet::LookupBuffer(sheet, parameter.name, source);
        if (recording != nullptr)
            AddPatch(recording->patches, GfxPatchInfo::kBuffer, parameter.name, source, value, destination,
                     recording->bufferStart);
        // The stored 64-bit value is copied as it is. Any patch was added just before, while
        // destination still pointed at its first byte.
        destination = Write(destination, value, kBufferValueSize);
    }
    return destination;
}

uint8_t* GpuProgramParameters::FetchVectorValue(GfxPatchInfo& patches, const ShaderPropertyRef& ref,
                                                uint8_t* destination, const uint8_t* bufferStart,
                                                const Prismel::PropertySheet* sheet)
{
    // An id of -1 marks a constant held in the reference itself. It cannot change between replays,
    // so it gets no patch.
    if (ref.id == -1)
        return Write(destination, &ref.value, sizeof(float));
    Prismel::PropertySource source;
    const FastPropertyName name = FastPropertyName::FromId(ref.id);
    const float* value = Prismel::PropertySheet::LookupFloat(sheet, name, source);
    AddPatch(patches, GfxPatchInfo::kFloat, name, source, value, destination, bufferStart);
    // Writes a bare float of 4 bytes, unlike PrepareValueList, which pads a float to 16.
    return Write(destination, value, sizeof(float));
}

uint8_t* GpuProgramParameters::FetchMatrixValue(GfxPatchInfo& patches, const ShaderColorRef& ref,
                                                uint8_t* destination, const uint8_t* bufferStart,
                                                const Prismel::PropertySheet* sheet)
{
    // Without a vector property each component is resolved on its own and may mix constants with
    // properties. Two components taken from the global sheet leave two float patches, while a
    // vector property leaves at most one patch for the whole value.
    if (ref.vectorId == -1)
    {
        for (const ShaderPropertyRef& component : ref.components)
            destination = FetchVectorValue(patches, component, destination, bufferStart, sheet);
        return destination;
    }
    Prismel::PropertySource source;
    const FastPropertyName name = FastPropertyName::FromId(ref.vectorId);
    const Vector4f* value = Prismel::PropertySheet::LookupVector(sheet, name, source);
    AddPatch(patches, GfxPatchInfo::kVector, name, source, value, destination, bufferStart);
    return Write(destination, value, sizeof(Vector4f));
}

uint8_t* GpuProgramParameters::FetchTextureValue(GfxPatchInfo& patches, FastPropertyName texture,
                                                 FastPropertyName matrix, int index, uint8_t* destination,
                                                 const uint8_t* bufferStart, const Prismel::PropertySheet* sheet)
{
    Prismel::PropertySource source;
    uint8_t* end = RecordTexture(patches, texture, matrix, index, destination, bufferStart, sheet, source);
    // Null reports a missing texture, but the binding and its patch have already been written by
    // then. The caller must test the result before using it as the next write position.
    return source == Prismel::kPropertyNotFound ? nullptr : end;
}

void GpuProgramParameters::ClearBufferBindings(GfxPatchInfo& patches)
{
    // Drops the value patches of every kind as well as the texture patches. Their offsets describe
    // one particular buffer, so they must be gone before the same patch record serves another
    // recording.
    for (GfxPatchInfo::List<GfxPatchInfo::Patch>& list : patches.patches)
        list.clear();
    patches.texturePatches.clear();
}
