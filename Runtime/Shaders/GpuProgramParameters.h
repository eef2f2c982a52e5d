#pragma once

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>
#include <set>
#include <vector>

namespace Prismel
{
    class PropertySheet;
    class TexEnv;
}
struct GpuProgramOutput;
struct ShaderPropertyRef;
struct ShaderColorRef;

// The property ids a shader's programs read, with the bytes their packed values take; the back end's
// reflection fills it while programs are created, and a material's change tracking reads it.
struct UsedPropertySet
{
    std::set<FastPropertyName> names;
    int valueBytes = 0;
};

// Kept beside a value block that the threaded client records into a display list: where each value
// from a source that may change before the list is replayed (the global sheet, the device's built-ins,
// a property set nowhere) was written, so that replaying the list reads it again.
struct GfxPatchInfo
{
    template<class T>
    using List = std::vector<T, StlLabelAllocator<T, kMemDynamicArray>>;

    enum ValueKind
    {
        kFloat,
        kVector,
        kMatrix,
        kBuffer,
        kValueKindCount,
    };
    // Texture patch flags.
    enum
    {
        kTextureAnimated = 1,             // the texture comes from a changing source
        kTextureScaleOffsetAnimated = 2,  // its matrix property does
    };

    struct Patch
    {
        FastPropertyName name;
        const void* value;  // the value as it is now; null when the property has none to point at
        size_t offset;      // bytes from the start of the value block
    };
    struct TexturePatch
    {
        FastPropertyName name;
        FastPropertyName matrixName;
        Prismel::TexEnv* environment;
        int index;  // the texture parameter's or fixed-function stage's index
        size_t offset;
        uint32_t flags;
    };

    List<Patch> patches[kValueKindCount];
    List<TexturePatch> texturePatches;
};

// A GPU program's parameters (value, matrix, texture and buffer parameters, and constant buffers with
// their own value lists), filled by the back end's reflection while the program is created; before
// every draw PrepareValues packs the current value of each into one buffer in a fixed order, so that
// the back end uploads each constant buffer with one copy. Names of the per-draw built-in matrices and
// vectors only fill the built-in slots, which the device writes itself.
class GpuProgramParameters
{
public:
    template<class T>
    using List = std::vector<T, StlLabelAllocator<T, kMemDynamicArray>>;

    // Bytes one parameter's packed value takes.
    static constexpr int kVectorValueSize = 16;   // four floats
    static constexpr int kMatrixValueSize = 68;   // a float count and up to 16 floats
    static constexpr int kTextureValueSize = 88;  // a Prismel::TextureBinding
    static constexpr int kBufferValueSize = 8;    // a buffer handle
    // The constant-buffer index of parameters in the program's own list.
    static constexpr int kNoConstantBuffer = -1;

    enum Status
    {
        kEmpty = 0,
        kChanged = 1,  // parameters were added since the last MakeReady
        kReady = 2,
    };

    struct ValueParameter
    {
        FastPropertyName name;
        int32_t location;
        int32_t arraySize;
        int32_t backEndValue;  // meaningful to the back end only; 0 for matrices
        uint8_t rows;
        uint8_t columns;
    };
    using ValueParameterList = List<ValueParameter>;

    struct TextureParameter
    {
        FastPropertyName name;
        int32_t location;
        int32_t samplerIndex;
        int32_t dimension;
    };
    struct BufferParameter
    {
        FastPropertyName name;
        int32_t location;
    };
    struct ConstantBuffer
    {
        FastPropertyName name;
        int32_t size;
        int32_t bindPoint;  // -1 for none
        ValueParameterList values;
    };

    GpuProgramParameters() = default;
    // Makes the output record's parameters.
    static GpuProgramParameters& CreateFor(GpuProgramOutput& output);

    // The constant buffer's index, for the constantBuffer argument of the parameters inside it.
    int AddConstantBuffer(const char* name, int size, int bindPoint);
    // constantBuffer is an index from AddConstantBuffer or kNoConstantBuffer; used may be null.
    void AddVectorParam(int location, int backEndValue, int dimension, const char* name, int constantBuffer,
                        UsedPropertySet* used);
    void AddMatrixParam(int location, int backEndValue, const char* name, int rows, int columns, int constantBuffer,
                        UsedPropertySet* used);
    void AddTextureParam(int location, int samplerIndex, const char* name, int dimension, UsedPropertySet* used);
    void AddBufferParam(int location, const char* name, UsedPropertySet* used);

    // Sorts each value list by property id and builds the lookup table; runs only after a change.
    void MakeReady();
    void EnsureReady()
    {
        if (m_Status == kChanged)
            MakeReady();
    }
    // The value parameter of that property (in the program's list or a constant buffer, whose index
    // goes to constantBuffer), or null. Needs MakeReady.
    const ValueParameter* FindValueParam(FastPropertyName name, int& constantBuffer) const;
    const TextureParameter* FindTextureParamByDimension(FastPropertyName name, int dimension) const;

    // Writes the current values of all parameters (program list, then each constant buffer's, then the
    // textures, then the buffers), looked up in the sheet, the global sheet and the device's built-ins,
    // from destination on; GetValueSize bytes are written. Returns the end of what was written.
    uint8_t* PrepareValues(const Prismel::PropertySheet* sheet, uint8_t* destination);
    // The same while recording: values from changing sources get patches relative to bufferStart, and
    // missingTexture is set when a texture parameter's property is set nowhere.
    uint8_t* PrepareValues(const Prismel::PropertySheet* sheet, uint8_t* destination, const uint8_t* bufferStart,
                           GfxPatchInfo& patches, bool& missingTexture);

    // The fixed-function values a recorded pass state reads, written at destination with the patch rule
    // above; each returns the end of what it wrote. A float (4 bytes) for one reference, four floats for a
    // colour reference, a Prismel::TextureBinding for a texture stage (index is the stage). The texture
    // one returns null when the texture is found nowhere (it has still written the default binding).
    static uint8_t* FetchVectorValue(GfxPatchInfo& patches, const ShaderPropertyRef& ref, uint8_t* destination,
                                     const uint8_t* bufferStart, const Prismel::PropertySheet* sheet);
    static uint8_t* FetchMatrixValue(GfxPatchInfo& patches, const ShaderColorRef& ref, uint8_t* destination,
                                     const uint8_t* bufferStart, const Prismel::PropertySheet* sheet);
    static uint8_t* FetchTextureValue(GfxPatchInfo& patches, FastPropertyName texture, FastPropertyName matrix,
                                      int index, uint8_t* destination, const uint8_t* bufferStart,
                                      const Prismel::PropertySheet* sheet);
    // Forgets every patch of the record, for the next recording.
    static void ClearBufferBindings(GfxPatchInfo& patches);

    int GetValueSize() const { return m_ValueSize; }
    Status GetStatus() const { return m_Status; }
    const ValueParameterList& GetValueParams() const { return m_ValueParams; }
    const List<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const List<BufferParameter>& GetBufferParams() const { return m_BufferParams; }
    const List<ConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const BuiltinParamIndices& GetBuiltinParams() const { return m_BuiltinParams; }

private:
    // The list a value parameter goes to; null (reported) for an unknown constant-buffer index.
    ValueParameterList* ValueListFor(int constantBuffer);
    void Added(FastPropertyName name, int valueBytes, UsedPropertySet* used);
    struct Recording;
    uint8_t* PrepareAll(const Prismel::PropertySheet* sheet, uint8_t* destination, Recording* recording);
    static uint8_t* PrepareValueList(const ValueParameterList& list, const Prismel::PropertySheet* sheet,
                                     uint8_t* destination, Recording* recording);

    ValueParameterList m_ValueParams;
    // Property id in bits 0-31, constant-buffer index in bits 32-47 (0xFFFF for the program's own list),
    // parameter index in bits 48-63.
    List<uint64_t> m_Lookup;
    List<TextureParameter> m_TextureParams;
    List<BufferParameter> m_BufferParams;
    List<ConstantBuffer> m_ConstantBuffers;
    BuiltinParamIndices m_BuiltinParams;
    int m_ValueSize = 0;
    Status m_Status = kEmpty;
};
