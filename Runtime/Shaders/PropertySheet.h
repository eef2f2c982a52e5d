#pragma once

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Shaders/ThreadSharedObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

class Material;
class Texture;

// A 4x4 matrix property is sixteen floats, column-major; a missing one reads as identity.
inline constexpr int kMatrixFloatCount = 16;
inline constexpr float kIdentityMatrix[kMatrixFloatCount] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace Prismel
{
    // Where a looked-up value came from.
    enum PropertySource
    {
        kPropertyFromSheet = 0,
        kPropertyFromGlobalSheet = 1,
        kPropertyBuiltin = 2,    // the device's table of built-in values
        kPropertyNoName = 3,     // the id is -1
        kPropertyNotFound = 4,   // the shared default was returned
    };

    // The current values of shader properties keyed by property id: every material has one, and the
    // global sheet holds what is set for all shaders. A stored value never moves while the sheet lives
    // (texture environments and callers recording a draw keep pointers to them), and entries are never
    // removed one by one. Main thread only; the threaded device reads values through the pointers.
    class PropertySheet : public ThreadSharedObject
    {
    public:
        struct FloatArray
        {
            uint32_t offset;  // first float in the float storage
            int32_t count;
        };
        struct TexEnvEntry
        {
            std::unique_ptr<TexEnv> texEnv;
            // The "_ST" and "_TexelSize" companion values: into this sheet's vectors or into the device's
            // built-in vectors.
            float* scaleOffset = nullptr;
            float* texelSize = nullptr;
        };

        PropertySheet();
        // Copies every value; each texture environment gets a copy owned by the new sheet, with its
        // companion values. The copy has no owner.
        PropertySheet(const PropertySheet& other);
        PropertySheet& operator=(const PropertySheet&) = delete;

        void SetFloat(FastPropertyName id, float value) { m_Floats[id] = value; }
        void SetVector(FastPropertyName id, const Vector4f& value) { m_Vectors[id] = value; }
        void SetVectorComponents(FastPropertyName id, float x, float y, float z, float w)
        {
            m_Vectors[id] = Vector4f(x, y, z, w);
        }
        // One component (0 to 3); a new vector starts as zeros.
        void SetVectorComponent(FastPropertyName id, int index, float value);
        // A matrix is an array of 16 floats, column-major.
        void SetArray(FastPropertyName id, int count, const float* values);
        void SetBuffer(FastPropertyName id, uint64_t buffer) { m_Buffers[id] = buffer; }
        void AddColorPropertyName(FastPropertyName id) { m_ColorNames.insert(id); }

        // Binds a texture (null for none) and writes its companions; a texture whose dimension the
        // property does not accept is reported and stays bound.
        TexEnv& SetTexture(FastPropertyName id, Texture* texture);
        // The same and the environment's tiling and offset at once.
        TexEnv& SetTextureWithTilingOffset(FastPropertyName id, Texture* texture, float tilingX, float tilingY,
                                           float offsetX, float offsetY);
        // Binds a 2D texture known only by its GPU id (0 for none).
        TexEnv& SetTextureWithScaleOffset(FastPropertyName id, TextureID texture, int width, int height,
                                          float texelSizeX, float texelSizeY, float uvScaleX, float uvScaleY);
        void SetTextureOffset(FastPropertyName id, float x, float y);
        void SetTextureScale(FastPropertyName id, float x, float y);
        // 0 tiling x, 1 tiling y, 2 offset x, 3 offset y.
        void SetTextureScaleOffsetComponent(FastPropertyName id, int index, float value);

        TexEnv* GetTexEnvByID(FastPropertyName id) const;
        const TexEnvEntry* GetTexEnv(FastPropertyName id) const;
        // The entry of a texture property, created with the environment defaults when absent.
        TexEnvEntry& GetOrCreateTexEnv(FastPropertyName id);
        // Makes environment (a shader's declared texture property) the property's, with its companions.
        TexEnv& DeclareTexEnv(FastPropertyName id, std::unique_ptr<TexEnv> environment);

        // The stored value, or the shared default (0, zero vector, handle 0) when absent.
        const float* GetFloatPointer(FastPropertyName id) const;
        bool HasFloat(FastPropertyName id) const { return m_Floats.count(id) != 0; }
        const Vector4f* GetVectorPointer(FastPropertyName id) const;
        const uint64_t* GetBufferPointer(FastPropertyName id) const;
        // The array's first float and its count; null when absent.
        const float* GetMatrixArray(FastPropertyName id, int& count) const;
        bool IsColorProperty(FastPropertyName id) const { return m_ColorNames.count(id) != 0; }
        // Floats, vectors, arrays, texture environments and buffers (not the colour names).
        bool HasProperty(FastPropertyName id) const;
        size_t GetMemorySize() const;
        size_t GetFloatStorageSize() const { return m_FloatStorage.Size(); }

        // The values by kind, in id order (what a material copies into its saved properties).
        const std::map<FastPropertyName, float>& GetFloats() const { return m_Floats; }
        const std::map<FastPropertyName, Vector4f>& GetVectors() const { return m_Vectors; }
        const std::map<FastPropertyName, TexEnvEntry>& GetTexEnvs() const { return m_TexEnvs; }

        // The material whose sheet this is, or null; changes of a texture environment that alter what the
        // material draws mark it changed.
        ::Material* GetOwner() const { return m_Owner; }
        void SetOwner(::Material* owner) { m_Owner = owner; }

        // Lookups for GPU-program parameters: built-in ids read the device's tables, other ids the given
        // sheet (may be null), then the global sheet, then the shared default.
        static const float* LookupFloat(const PropertySheet* sheet, FastPropertyName id, PropertySource& source);
        static const Vector4f* LookupVector(const PropertySheet* sheet, FastPropertyName id, PropertySource& source);
        // A stored array is taken when it holds at least requestedCount floats, or when more than 16 are
        // asked for; count is then the smaller of the two. The identity and built-in matrices give the
        // requested count capped at 16.
        static const float* LookupMatrix(const PropertySheet* sheet, FastPropertyName id, int requestedCount,
                                         int& count, PropertySource& source);
        // A stored handle 0 counts as absent. Buffers have no built-in ids.
        static const uint64_t* LookupBuffer(const PropertySheet* sheet, FastPropertyName id, PropertySource& source);
        // The first environment that has a texture of the required dimension (kTexDimAny: any), never
        // null: the default environment of that dimension when none fits.
        static TexEnv& LookupTexEnv(const PropertySheet* sheet, FastPropertyName id, int requiredDimension,
                                    PropertySource& source);
        // The environment a program's texture parameter reads, of any dimension.
        static TexEnv& FindTexEnv(const GpuProgramParameters::TextureParameter& parameter, const PropertySheet* sheet,
                                  PropertySource& source)
        {
            return LookupTexEnv(sheet, parameter.name, kTexDimAny, source);
        }
        // The environment's dimension and texgen mode; both -1 when neither sheet has one.
        static void LookupTextureDimension(const PropertySheet* sheet, FastPropertyName id, int& dimension,
                                           int& texGenMode);
        static void LookupTextureDimensionForParam(const PropertySheet* sheet,
                                                   const GpuProgramParameters::TextureParameter& parameter,
                                                   int& dimension, int& texGenMode)
        {
            LookupTextureDimension(sheet, parameter.name, dimension, texGenMode);
        }

    private:
        using FloatMap = std::map<FastPropertyName, float>;
        using VectorMap = std::map<FastPropertyName, Vector4f>;

        // Points the entry at its "_ST" and "_TexelSize" values, creating them ((1, 1, 0, 0) and
        // (1, 1, 1, 1)) when neither this sheet nor the device's built-ins have them.
        void EnsureTexEnvCompanions(FastPropertyName id, TexEnvEntry& entry);
        // The entry with the texture (or none) bound and its texel size written.
        TexEnvEntry& BindTexture(FastPropertyName id, Texture* texture);
        float* CompanionValue(FastPropertyName id, const char* suffix, const Vector4f& initial);
        static void WriteTexelSize(TexEnvEntry& entry, const Vector4f& value);
        // The value in the sheet, else in the global sheet, that accept takes; null (kPropertyNotFound)
        // when neither holds one.
        template<class T, class Accept>
        static const T* FindInSheets(const PropertySheet* sheet, FastPropertyName id,
                                     const std::map<FastPropertyName, T> PropertySheet::*values, Accept accept,
                                     PropertySource& source);
        void ReportDimensionMismatch(FastPropertyName id, const TexEnv& environment, const Texture& texture) const;

        FloatMap m_Floats;
        VectorMap m_Vectors;
        std::map<FastPropertyName, FloatArray> m_FloatArrays;
        DynamicArray<float> m_FloatStorage;
        std::map<FastPropertyName, TexEnvEntry> m_TexEnvs;
        std::set<FastPropertyName> m_ColorNames;
        std::map<FastPropertyName, uint64_t> m_Buffers;
        ::Material* m_Owner = nullptr;
    };
}

// Whether the device can sample a texture looked up for a fixed-function stage: every dimension but 3D
// on a device without 3D textures.
bool IsTextureDimensionSupported(int dimension);
