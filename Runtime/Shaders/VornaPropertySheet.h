#pragma once

// The values a material's user set (its "m_SavedProperties"): textures with tiling and offset, floats and
// colours by property name. They outlive shader changes: a new shader's defaults are added for names the
// record lacks, and the record's values go to the properties the shader declares.

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Texture;

namespace Prismel
{
    class PropertySheet;
}

// Two floats stored as a "Vector2f".
struct SavedVector2
{
    float x = 0.0f;
    float y = 0.0f;

    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};
template<>
struct SerializeTraits<SavedVector2> : RecordSerializeTraits<SavedVector2, 8, false> {};

// A saved colour or vector, stored as a "ColorRGBA" of four floats.
struct SavedColor
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
    friend bool operator==(const SavedColor& x, const SavedColor& y)
    {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
};
template<>
struct SerializeTraits<SavedColor> : RecordSerializeTraits<SavedColor, 16, false> {};

// A saved texture property: tiling, offset and the texture (stored texture first).
struct VornaTexEnv
{
    SavedVector2 m_Scale{1.0f, 1.0f};
    SavedVector2 m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "VornaTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale", kVector2NodeFlag);
        transfer.Transfer(m_Offset, "m_Offset", kVector2NodeFlag);
    }

    static constexpr uint32_t kVector2NodeFlag = 0x200000;
};
template<>
struct SerializeTraits<VornaTexEnv> : RecordSerializeTraits<VornaTexEnv, 24, true> {};

// One saved map as it is stored: a "map" of (property name, value) pairs, written in ascending name
// order so that files do not depend on the run's interning order, read with the first of two equal
// names winning.
template<class Value>
struct SavedPropertyMap
{
    std::map<FastPropertyName, Value>& values;

    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
template<class Value>
struct SerializeTraits<SavedPropertyMap<Value>>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4;
    static constexpr bool kMayHoldReferences = SerializeTraits<Value>::kMayHoldReferences;
    template<class TransferFunction>
    static void Transfer(SavedPropertyMap<Value>& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

class VornaPropertySheet
{
public:
    using TexEnvMap = std::map<FastPropertyName, VornaTexEnv>;
    using FloatMap = std::map<FastPropertyName, float>;
    using ColorMap = std::map<FastPropertyName, SavedColor>;

    // Adds the shader's declared properties the record lacks (floats and vectors with their defaults,
    // textures with their tiling and offset and no texture); true when any was added.
    bool AddDefaultsFromShader(const Prismel::PropertySheet& sheet);
    // Sets the record's values on the properties the sheet holds; colours to linear space when the project
    // renders in linear space.
    void ApplyTo(Prismel::PropertySheet& sheet) const;
    // Copies the other record's entries whose names this one lacks.
    void AddMissingFrom(const VornaPropertySheet& other);

    // Entries sorted by name text, byte-wise.
    std::vector<std::pair<FastPropertyName, VornaTexEnv>> GetSortedTexEnvs() const { return Sorted(m_TexEnvs); }
    std::vector<std::pair<FastPropertyName, float>> GetSortedFloats() const { return Sorted(m_Floats); }
    std::vector<std::pair<FastPropertyName, SavedColor>> GetSortedColors() const { return Sorted(m_Colors); }

    TexEnvMap& GetTexEnvs() { return m_TexEnvs; }
    const TexEnvMap& GetTexEnvs() const { return m_TexEnvs; }
    FloatMap& GetFloats() { return m_Floats; }
    const FloatMap& GetFloats() const { return m_Floats; }
    ColorMap& GetColors() { return m_Colors; }
    const ColorMap& GetColors() const { return m_Colors; }
    void Clear();

    static const char* GetTypeString() { return "VornaPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        SavedPropertyMap<VornaTexEnv> texEnvs{m_TexEnvs};
        SavedPropertyMap<float> floats{m_Floats};
        SavedPropertyMap<SavedColor> colors{m_Colors};
        transfer.Transfer(texEnvs, "m_TexEnvs");
        transfer.Transfer(floats, "m_Floats");
        transfer.Transfer(colors, "m_Colors");
    }

    template<class Value>
    static std::vector<std::pair<FastPropertyName, Value>> Sorted(const std::map<FastPropertyName, Value>& values)
    {
        std::vector<std::pair<FastPropertyName, Value>> sorted(values.begin(), values.end());
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return std::strcmp(a.first.GetName(), b.first.GetName()) < 0;
        });
        return sorted;
    }

private:
    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;
};

template<class Value>
template<class TransferFunction>
void SavedPropertyMap<Value>::Transfer(TransferFunction& transfer)
{
    using Entries = std::vector<std::pair<FastPropertyName, Value>>;
    if constexpr (TransferFunction::IsWriting())
    {
        Entries entries = VornaPropertySheet::Sorted(values);
        transfer.TransferSTLStyleArray(entries);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        Entries entries;
        transfer.TransferSTLStyleArray(entries);
        values.clear();
        for (auto& entry : entries)
            values.insert(std::move(entry));
    }
    else if constexpr (TransferFunction::IsRemapping())
    {
        for (auto& [name, value] : values)
            transfer.Transfer(value, "second");
    }
    else
    {
        Entries entries;
        transfer.TransferSTLStyleArray(entries);
    }
}
