/*
 * Stores shader property values by id and answers the lookups made for GPU-program parameters.
 * Setters write into one map per kind; the texture setters also bind through the property's TexEnv
 * and refresh two companion vectors, scale-offset and texel size, which live beside the ordinary
 * vectors or in the device's built-in table. Texture entries hold raw pointers to those
 * companions, which works because std::map nodes stay put while other entries are added. The
 * static value lookups try their places in a fixed order and, when nothing suits, return a shared
 * default together with a source code that tells which place answered.
 */
#include "Runtime/Shaders/PropertySheet.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Graphics/Textures/Texture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
    // The defaults have static storage, so a lookup can return their address like that of a stored
    // value, and callers can dereference the result without a null test.
    const float kDefaultFloat = 0.0f;
    const Vector4f kDefaultVector(0.0f, 0.0f, 0.0f, 0.0f);
    const uint64_t kDefaultBuffer = 0;

    // The device's built-in values, null without a device or for an index past the table. A lookup reads
    // the table of the kind it serves at the id's low 30 bits, whichever table the id was interned for.
    Vector4f* BuiltinVector(int index)
    {
        // The device test must come first, because the return below calls GetGfxDevice, which
        // needs a device.
        if (!IsGfxDevicePresent() || index < 0 || index >= kBuiltinVectorParamCount)
            return nullptr;
        // Writable because CompanionValue hands this address to texture entries, which then store
        // scale-offset or texel size straight into the device's table.
        return &GetGfxDevice().GetBuiltinParamValues().GetWritableVectorParam(index);
    }

    const Matrix4x4f* BuiltinMatrix(int index)
    {
        if (!IsGfxDevicePresent() || index < 0 || index >= kBuiltinMatrixParamCount)
            return nullptr;
        return &GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(index);
    }

    // Returns the address of the value inside the map node, not a copy. It stays valid while other
    // ids are inserted, and a later assignment to the same id changes the value seen through it.
    template<class Map>
    const typename Map::mapped_type* Find(const Map& map, FastPropertyName id)
    {
        const auto found = map.find(id);
        return found != map.end() ? &found->second : nullptr;
    }
}

namespace Prismel
{
    PropertySheet::PropertySheet() : m_FloatStorage(kMemDynamicArray) {}

    // The plain maps copy member by member. Texture entries cannot: each owns its environment
    // through a unique_ptr and points at companions that may lie in the other sheet's vectors, so
    // they are rebuilt in the body.
    PropertySheet::PropertySheet(const PropertySheet& other)
        : ThreadSharedObject(other),
          m_Floats(other.m_Floats),
          m_Vectors(other.m_Vectors),
          m_FloatArrays(other.m_FloatArrays),
          m_FloatStorage(kMemDynamicArray),
          m_ColorNames(other.m_ColorNames),
          m_Buffers(other.m_Buffers)
    {
        // The whole storage is copied, abandoned regions included, so the offsets just copied into
        // m_FloatArrays still fit.
        m_FloatStorage.Assign(other.m_FloatStorage.begin(), other.m_FloatStorage.end());
        for (const auto& [id, source] : other.m_TexEnvs)
        {
            TexEnvEntry& entry = m_TexEnvs[id];
            entry.texEnv = std::make_unique<TexEnv>(*source.texEnv);
            entry.texEnv->SetOwner(this);
            // Runs after m_Vectors was copied, so companions that lived in the other sheet are
            // found here by name, with their current values, and are not created with the initial
            // ones.
            EnsureTexEnvCompanions(id, entry);
            // A companion in the device's built-in table is the same value for both sheets.
            if (source.scaleOffset != nullptr && source.scaleOffset != entry.scaleOffset)
                std::memcpy(entry.scaleOffset, source.scaleOffset, sizeof(float) * 4);
            if (source.texelSize != nullptr && source.texelSize != entry.texelSize)
                std::memcpy(entry.texelSize, source.texelSize, sizeof(float) * 4);
        }
    }

    void PropertySheet::SetVectorComponent(FastPropertyName id, int index, float value)
    {
        // Tested before the map is touched, so a bad index does not leave a new vector behind.
        if (index < 0 || index > 3)
            return;
        m_Vectors[id][index] = value;
    }

    // Arrays of all properties share one float storage, and each map entry records its region by
    // offset and count. For example, 16 floats set on an empty sheet take offset 0. Setting 12 for
    // the same id then reuses that region and lowers the count to 12. Setting 16 again finds 12
    // too few and appends at offset 16, which leaves the storage 32 floats long.
    void PropertySheet::SetArray(FastPropertyName id, int count, const float* values)
    {
        if (count < 0)
            return;
        const auto found = m_FloatArrays.find(id);
        if (found != m_FloatArrays.end() && found->second.count >= count)
        {
            // Overwrites in place, so the offset stays the same and the storage does not grow.
            std::copy(values, values + count, m_FloatStorage.begin() + found->second.offset);
            found->second.count = count;
            return;
        }
        // A new region at the end; an old, shorter region is abandoned until the sheet is rebuilt.
        const size_t offset = m_FloatStorage.Size();
        if (m_FloatStorage.Capacity() < offset + count)
            m_FloatStorage.Reserve(offset + count);
        // The new floats need no initial value, since the copy below fills exactly this range.
        m_FloatStorage.ResizeUninitialized(offset + count);
        std::copy(values, values + count, m_FloatStorage.begin() + offset);
        m_FloatArrays[id] = FloatArray{uint32_t(offset), count};
    }

    TexEnv* PropertySheet::GetTexEnvByID(FastPropertyName id) const
    {
        const TexEnvEntry* entry = GetTexEnv(id);
        return entry != nullptr ? entry->texEnv.get() : nullptr;
    }

    const PropertySheet::TexEnvEntry* PropertySheet::GetTexEnv(FastPropertyName id) const
    {
        return Find(m_TexEnvs, id);
    }

    // The map's operator[] adds an empty entry for an unknown id, so a null environment marks an
    // entry that still has to be set up. An existing entry comes back unchanged.
    PropertySheet::TexEnvEntry& PropertySheet::GetOrCreateTexEnv(FastPropertyName id)
    {
        TexEnvEntry& entry = m_TexEnvs[id];
        if (entry.texEnv == nullptr)
        {
            entry.texEnv = std::make_unique<TexEnv>();
            entry.texEnv->SetOwner(this);
            EnsureTexEnvCompanions(id, entry);
        }
        return entry;
    }

    // The environment must not be null, as it is used at once. An environment already held for the
    // id is destroyed here, so references to it end, while the entry keeps the companion pointers
    // and values it had.
    TexEnv& PropertySheet::DeclareTexEnv(FastPropertyName id, std::unique_ptr<TexEnv> environment)
    {
        TexEnvEntry& entry = m_TexEnvs[id];
        entry.texEnv = std::move(environment);
        entry.texEnv->SetOwner(this);
        EnsureTexEnvCompanions(id, entry);
        return *entry.texEnv;
    }

    // The companion's name is the property's name plus the suffix: "_MainTex" with "_ST" gives
    // "_MainTex_ST". A built-in vector of that name wins; otherwise the value lives in this
    // sheet's vectors, where SetVector on the same name reaches it too.
    float* PropertySheet::CompanionValue(FastPropertyName id, const char* suffix, const Vector4f& initial)
    {
        const std::string name = std::string(id.GetName()) + suffix;
        int builtinIndex = 0;
        if (GetBuiltinParamIndexByName(name.c_str(), builtinIndex))
            if (Vector4f* builtin = BuiltinVector(builtinIndex))
                return &builtin->x;
        // emplace leaves an existing vector alone, so a value set before the texture property was
        // created survives; initial is used only for a new one.
        const auto inserted = m_Vectors.emplace(FastPropertyName(name.c_str()), initial);
        return &inserted.first->second.x;
    }

    // Fills only pointers that are still null, so repeated calls are harmless and an entry stays
    // with the place first chosen for it, built-in table or own vectors.
    void PropertySheet::EnsureTexEnvCompanions(FastPropertyName id, TexEnvEntry& entry)
    {
        if (entry.scaleOffset == nullptr)
            entry.scaleOffset = CompanionValue(id, "_ST", Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
        if (entry.texelSize == nullptr)
            entry.texelSize = CompanionValue(id, "_TexelSize", Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    }

    void PropertySheet::WriteTexelSize(TexEnvEntry& entry, const Vector4f& value)
    {
        std::memcpy(entry.texelSize, &value.x, sizeof(float) * 4);
    }

    namespace
    {
        // The layout is texel size x and y, then width and height in pixels: a texture whose data
        // is 256 by 128 gives 256 in z and 128 in w.
        Vector4f TexelSizeOf(const Texture& texture)
        {
            return Vector4f(texture.GetTexelSizeX(), texture.GetTexelSizeY(), float(texture.GetDataWidth()),
                            float(texture.GetDataHeight()));
        }
    }

    // Only reports: the binding has already been made by the caller and is not undone. A property
    // that accepts any dimension, or the same one as the texture, passes silently.
    void PropertySheet::ReportDimensionMismatch(FastPropertyName id, const TexEnv& environment,
                                                const Texture& texture) const
    {
        if (environment.GetRequiredDimension() == kTexDimAny || environment.GetRequiredDimension() == texture.GetDimension())
            return;
        const std::string message =
            FormatToString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                           GetTextureDimensionName(texture.GetDimension()),
                           GetTextureDimensionName(environment.GetRequiredDimension()), id.GetName());
        ReportError(message.c_str(), __LINE__);
    }

    // The shared part of SetTexture and SetTextureWithTilingOffset. It neither checks the
    // dimension nor calls GetScaleOffset; both callers do that afterwards, once their own changes
    // to the environment are in.
    PropertySheet::TexEnvEntry& PropertySheet::BindTexture(FastPropertyName id, Texture* texture)
    {
        TexEnvEntry& entry = GetOrCreateTexEnv(id);
        EnsureTexEnvCompanions(id, entry);
        if (texture != nullptr)
        {
            entry.texEnv->SetTexture(texture->GetTextureID(), texture->GetDimension(), texture, entry.scaleOffset);
            WriteTexelSize(entry, TexelSizeOf(*texture));
        }
        else
        {
            // Unbinding keeps the entry and its companions. The texel size becomes all ones, the
            // same as for a property that never had a texture.
            entry.texEnv->SetTexture(0, kTexDimCodeNone, nullptr, entry.scaleOffset);
            WriteTexelSize(entry, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        }
        return entry;
    }

    TexEnv& PropertySheet::SetTexture(FastPropertyName id, Texture* texture)
    {
        TexEnvEntry& entry = BindTexture(id, texture);
        if (texture != nullptr)
            ReportDimensionMismatch(id, *entry.texEnv, *texture);
        entry.texEnv->GetScaleOffset(entry.scaleOffset);
        return *entry.texEnv;
    }

    // Offset and tiling are set after the bind and before GetScaleOffset, so the companion is
    // brought up to date from the final state of the environment.
    TexEnv& PropertySheet::SetTextureWithTilingOffset(FastPropertyName id, Texture* texture, float tilingX,
                                                      float tilingY, float offsetX, float offsetY)
    {
        TexEnvEntry& entry = BindTexture(id, texture);
        entry.texEnv->SetOffset(offsetX, offsetY);
        entry.texEnv->SetTiling(tilingX, tilingY);
        entry.texEnv->GetScaleOffset(entry.scaleOffset);
        if (texture != nullptr)
            ReportDimensionMismatch(id, *entry.texEnv, *texture);
        return *entry.texEnv;
    }

    // There is no Texture object here, so null is passed for it and no dimension mismatch is
    // reported. The sizes and UV scales count only when the id is not 0; without a texture they
    // are ignored and the texel size is all ones.
    TexEnv& PropertySheet::SetTextureWithScaleOffset(FastPropertyName id, TextureID texture, int width, int height,
                                                     float texelSizeX, float texelSizeY, float uvScaleX,
                                                     float uvScaleY)
    {
        TexEnvEntry& entry = GetOrCreateTexEnv(id);
        EnsureTexEnvCompanions(id, entry);
        TexEnv& environment = *entry.texEnv;
        if (texture != 0)
        {
            environment.SetTexture(texture, kTexDimCode2D, nullptr, entry.scaleOffset);
            environment.SetScale(uvScaleX, uvScaleY);
            WriteTexelSize(entry, Vector4f(texelSizeX, texelSizeY, float(width), float(height)));
        }
        else
        {
            environment.SetTexture(0, kTexDimCodeNone, nullptr, entry.scaleOffset);
            WriteTexelSize(entry, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        }
        environment.GetScaleOffset(entry.scaleOffset);
        return environment;
    }

    // The offset goes into the companion as given; the texture's UV scale multiplies the tiling
    // only.
    void PropertySheet::SetTextureOffset(FastPropertyName id, float x, float y)
    {
        TexEnvEntry& entry = GetOrCreateTexEnv(id);
        entry.texEnv->SetOffset(x, y);
        entry.scaleOffset[2] = x;
        entry.scaleOffset[3] = y;
    }

    // The environment keeps the tiling as asked for, while the companion gets it multiplied by the
    // UV scale. With a UV scale of 0.5, a tiling of 2 is stored as 2 in the environment and as 1
    // in the companion.
    void PropertySheet::SetTextureScale(FastPropertyName id, float x, float y)
    {
        TexEnvEntry& entry = GetOrCreateTexEnv(id);
        entry.texEnv->SetTiling(x, y);
        entry.scaleOffset[0] = entry.texEnv->GetUVScaleX() * x;
        entry.scaleOffset[1] = entry.texEnv->GetUVScaleY() * y;
    }

    // Does for one component what SetTextureScale and SetTextureOffset do for a pair. With a UV
    // scale y of 0.5, index 1 and value 4 write 2 to the companion, whereas index 3 and value 4
    // write 4. An index outside the range returns before an entry could be created.
    void PropertySheet::SetTextureScaleOffsetComponent(FastPropertyName id, int index, float value)
    {
        if (index < 0 || index > 3)
            return;
        TexEnvEntry& entry = GetOrCreateTexEnv(id);
        entry.texEnv->SetTilingOffsetComponent(index, value);
        const float uvScale = index == 0 ? entry.texEnv->GetUVScaleX() : index == 1 ? entry.texEnv->GetUVScaleY() : 1.0f;
        entry.scaleOffset[index] = value * uvScale;
    }

    // A stored 0 and an absent float read the same here; HasFloat tells them apart.
    const float* PropertySheet::GetFloatPointer(FastPropertyName id) const
    {
        const float* value = Find(m_Floats, id);
        return value != nullptr ? value : &kDefaultFloat;
    }

    const Vector4f* PropertySheet::GetVectorPointer(FastPropertyName id) const
    {
        const Vector4f* value = Find(m_Vectors, id);
        return value != nullptr ? value : &kDefaultVector;
    }

    const uint64_t* PropertySheet::GetBufferPointer(FastPropertyName id) const
    {
        const uint64_t* value = Find(m_Buffers, id);
        return value != nullptr ? value : &kDefaultBuffer;
    }

    // When the array is absent, count is left as it was, so a caller that reads it regardless must
    // set it first, as LookupMatrix does.
    const float* PropertySheet::GetMatrixArray(FastPropertyName id, int& count) const
    {
        const FloatArray* array = Find(m_FloatArrays, id);
        if (array == nullptr)
            return nullptr;
        count = array->count;
        return m_FloatStorage.begin() + array->offset;
    }

    bool PropertySheet::HasProperty(FastPropertyName id) const
    {
        return m_Floats.count(id) != 0 || m_Vectors.count(id) != 0 || m_FloatArrays.count(id) != 0 ||
               m_TexEnvs.count(id) != 0 || m_Buffers.count(id) != 0;
    }

    // An estimate with fixed weights per entry, not the maps' real node sizes. Two floats and one
    // vector add 2 * 8 + 20 = 36 bytes to the object itself. The float storage counts in full,
    // regions abandoned by SetArray included.
    size_t PropertySheet::GetMemorySize() const
    {
        return sizeof(*this) + 8 * (m_Floats.size() + m_ColorNames.size()) + 20 * m_Vectors.size() +
               12 * (m_FloatArrays.size() + m_Buffers.size()) + 28 * m_TexEnvs.size() + 4 * m_FloatStorage.Size();
    }

    // The pointer to member picks the map, so one walk serves floats, vectors and buffers. A value
    // that accept refuses does not end the search: the global sheet is still asked. Either sheet
    // may be null and is then skipped.
    template<class T, class Accept>
    const T* PropertySheet::FindInSheets(const PropertySheet* sheet, FastPropertyName id,
                                         const std::map<FastPropertyName, T> PropertySheet::*values, Accept accept,
                                         PropertySource& source)
    {
        const PropertySheet* const sheets[2] = {sheet, FindGlobalProperties()};
        for (int place = 0; place < 2; ++place)
        {
            const T* value = sheets[place] != nullptr ? Find(sheets[place]->*values, id) : nullptr;
            if (value != nullptr && accept(*value))
            {
                source = place == 0 ? kPropertyFromSheet : kPropertyFromGlobalSheet;
                return value;
            }
        }
        source = kPropertyNotFound;
        return nullptr;
    }

    namespace
    {
        constexpr auto kAnyValue = [](const auto&) { return true; };
    }

    // The built-in test comes before the validity test, which is harmless because LookupVector
    // repeats the validity test first and its zero vector also gives 0.
    const float* PropertySheet::LookupFloat(const PropertySheet* sheet, FastPropertyName id, PropertySource& source)
    {
        // A built-in float is the x of its vector.
        if (id.IsBuiltin())
            return &LookupVector(sheet, id, source)->x;
        if (!id.IsValid())
        {
            source = kPropertyNoName;
            return &kDefaultFloat;
        }
        const float* value = FindInSheets(sheet, id, &PropertySheet::m_Floats, kAnyValue, source);
        return value != nullptr ? value : &kDefaultFloat;
    }

    const Vector4f* PropertySheet::LookupVector(const PropertySheet* sheet, FastPropertyName id, PropertySource& source)
    {
        if (!id.IsValid())
        {
            source = kPropertyNoName;
            return &kDefaultVector;
        }
        // A built-in id is never looked for in the sheets. Without a device, or with an index past
        // the table, the result is the zero vector and kPropertyNotFound.
        if (id.IsBuiltin())
        {
            const Vector4f* vector = BuiltinVector(id.BuiltinIndex());
            source = vector != nullptr ? kPropertyBuiltin : kPropertyNotFound;
            return vector != nullptr ? vector : &kDefaultVector;
        }
        const Vector4f* value = FindInSheets(sheet, id, &PropertySheet::m_Vectors, kAnyValue, source);
        return value != nullptr ? value : &kDefaultVector;
    }

    // Returns a pointer and the number of floats that may be read from it. Asked for 16, an array
    // of 12 is passed over and the global sheet is tried next. Asked for 64, an array of 32 is
    // taken with count 32, and if neither sheet has one the identity is returned with count 16.
    const float* PropertySheet::LookupMatrix(const PropertySheet* sheet, FastPropertyName id, int requestedCount,
                                             int& count, PropertySource& source)
    {
        // The identity and a built-in matrix hold 16 floats, so a larger count would send the
        // caller past their end.
        const int cappedCount = std::min(requestedCount, kMatrixFloatCount);
        if (!id.IsValid())
        {
            source = kPropertyNoName;
            count = cappedCount;
            return kIdentityMatrix;
        }
        if (id.IsBuiltin())
        {
            const Matrix4x4f* matrix = BuiltinMatrix(id.BuiltinIndex());
            source = matrix != nullptr ? kPropertyBuiltin : kPropertyNotFound;
            count = cappedCount;
            return matrix != nullptr ? matrix->GetPtr() : kIdentityMatrix;
        }
        const PropertySheet* sheets[2] = {sheet, FindGlobalProperties()};
        for (int place = 0; place < 2; ++place)
        {
            int arrayCount = 0;
            const float* array = sheets[place] != nullptr ? sheets[place]->GetMatrixArray(id, arrayCount) : nullptr;
            if (array != nullptr && (requestedCount > kMatrixFloatCount || arrayCount >= requestedCount))
            {
                source = place == 0 ? kPropertyFromSheet : kPropertyFromGlobalSheet;
                count = std::min(requestedCount, arrayCount);
                return array;
            }
        }
        source = kPropertyNotFound;
        count = cappedCount;
        return kIdentityMatrix;
    }

    const uint64_t* PropertySheet::LookupBuffer(const PropertySheet* sheet, FastPropertyName id, PropertySource& source)
    {
        if (!id.IsValid())
        {
            source = kPropertyNoName;
            return &kDefaultBuffer;
        }
        // Refusing handle 0 lets a buffer in the global sheet show through when the material's own
        // entry is unbound.
        const auto bound = [](uint64_t handle) { return handle != 0; };
        const uint64_t* value = FindInSheets(sheet, id, &PropertySheet::m_Buffers, bound, source);
        return value != nullptr ? value : &kDefaultBuffer;
    }

    namespace
    {
        // An environment without a texture never fits, even when any dimension is accepted, so
        // LookupTexEnv moves on to its next place.
        bool Fits(const TexEnv& environment, int requiredDimension)
        {
            return environment.GetEffectiveTextureID() != 0 &&
                   (requiredDimension == kTexDimAny || environment.GetDimension() == requiredDimension);
        }

        TexEnv* BuiltinTexEnv(FastPropertyName id)
        {
            return id.IsBuiltin() && id.BuiltinIndex() < kBuiltinTexEnvParamCount
                       ? &GetBuiltinTexEnv(id.BuiltinIndex())
                       : nullptr;
        }
    }

    // Tries in turn the built-in environment, the sheet's own, the one named by the own
    // environment's default texture, the global sheet's, and the default for the dimension. For
    // example, if a cube map is required and the sheet holds a 2D texture, its default texture
    // name is tried; if that does not fit either, the global sheet's environment under the
    // original id follows.
    TexEnv& PropertySheet::LookupTexEnv(const PropertySheet* sheet, FastPropertyName id, int requiredDimension,
                                        PropertySource& source)
    {
        if (TexEnv* builtin = BuiltinTexEnv(id); builtin != nullptr && Fits(*builtin, requiredDimension))
        {
            source = kPropertyBuiltin;
            return *builtin;
        }
        const PropertySheet* global = FindGlobalProperties();
        if (TexEnv* own = sheet != nullptr ? sheet->GetTexEnvByID(id) : nullptr)
        {
            if (Fits(*own, requiredDimension))
            {
                source = kPropertyFromSheet;
                return *own;
            }
            // The default name is consulted only when the sheet has an environment for the id,
            // since the name is stored in that environment.
            const FastPropertyName fallbackName = own->GetDefaultTextureName();
            TexEnv* fallback = nullptr;
            if (fallbackName.IsBuiltin())
            {
                fallback = BuiltinTexEnv(fallbackName);
                // Set before the fallback is known to fit; if it does not, one of the assignments
                // further down replaces it.
                source = kPropertyBuiltin;
            }
            else
            {
                fallback = global != nullptr ? global->GetTexEnvByID(fallbackName) : nullptr;
                source = kPropertyFromGlobalSheet;
            }
            if (fallback != nullptr && Fits(*fallback, requiredDimension))
                return *fallback;
        }
        if (TexEnv* inGlobal = global != nullptr ? global->GetTexEnvByID(id) : nullptr;
            inGlobal != nullptr && Fits(*inGlobal, requiredDimension))
        {
            source = kPropertyFromGlobalSheet;
            return *inGlobal;
        }
        source = kPropertyNotFound;
        return GetDefaultTexEnv(requiredDimension);
    }

    // Unlike LookupTexEnv, this does not ask whether a texture is bound: the sheet's environment
    // hides the global one even when it is empty, and default texture names are not followed. A
    // built-in id reads the built-in table alone.
    void PropertySheet::LookupTextureDimension(const PropertySheet* sheet, FastPropertyName id, int& dimension,
                                               int& texGenMode)
    {
        const TexEnv* environment = nullptr;
        if (id.IsBuiltin())
            environment = BuiltinTexEnv(id);
        else
        {
            environment = sheet != nullptr ? sheet->GetTexEnvByID(id) : nullptr;
            if (environment == nullptr)
                if (const PropertySheet* global = FindGlobalProperties())
                    environment = global->GetTexEnvByID(id);
        }
        dimension = environment != nullptr ? environment->GetDimension() : -1;
        texGenMode = environment != nullptr ? environment->GetTexGenMode() : -1;
    }
}

// Other values pass unchecked, including the -1 that LookupTextureDimension gives when it finds no
// environment.
bool IsTextureDimensionSupported(int dimension)
{
    return dimension != kTexDimCode3D || gGraphicsCaps.has3DTexture;
}
