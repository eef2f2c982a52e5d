/*
 * Turns built-in shader parameter names into table indices and back. The name arrays fix the
 * numbering, while sorted copies with the aliases added serve binary searches from name to index.
 * The sorted tables are built under a mutex on first use and published through an atomic pointer,
 * so later lookups take no lock; cleanup withdraws the pointer before freeing them. Index-to-name
 * queries read the arrays directly and work without the sorted tables. On top of the lookups sit
 * the property ids, which tag an index with its table, and the per-draw slots of a program, which
 * are filled by name.
 */
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace
{
// The position here is also the slot number in BuiltinParamIndices::matrices. Keep as many names
// as the count says: a shorter list would end in null pointers, which the strcmp of the sort would
// read.
const char* const kFFMatrixNames[kBuiltinFFMatrixCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "_World2Object",
    "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
    "glstate_matrix_texture0", "glstate_matrix_texture1", "glstate_matrix_texture2",
    "glstate_matrix_texture3", "glstate_matrix_texture4", "glstate_matrix_texture5",
    "glstate_matrix_texture6", "glstate_matrix_texture7", "_glesNormalMatrix",
};

const char* const kFFVectorNames[kBuiltinFFVectorCount] = {"vorna_Scale"};

const char* const kMatrixNames[kBuiltinMatrixParamCount] = {
    "vorna_MatrixV", "glstate_matrix_projection", "vorna_MatrixVP", "_WorldToCamera", "_CameraToWorld",
    "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3", "vorna_LightmapMatrix",
    "_Projector", "_ProjectorDistance", "_ProjectorClip", "_GUIClipTextureMatrix", "_LightMatrix0",
};

// The lights come in blocks of eight, so that the header's base index plus the light number gives
// the entry: the spot direction of light 2 is 16 + 2 = 18. Inserting a name shifts those that
// follow, and the header's constants and the alias indices must move with them.
const char* const kVectorNames[kBuiltinVectorParamCount] = {
    "vorna_LightColor0", "vorna_LightColor1", "vorna_LightColor2", "vorna_LightColor3",
    "vorna_LightColor4", "vorna_LightColor5", "vorna_LightColor6", "vorna_LightColor7",
    "vorna_LightPosition0", "vorna_LightPosition1", "vorna_LightPosition2", "vorna_LightPosition3",
    "vorna_LightPosition4", "vorna_LightPosition5", "vorna_LightPosition6", "vorna_LightPosition7",
    "vorna_SpotDirection0", "vorna_SpotDirection1", "vorna_SpotDirection2", "vorna_SpotDirection3",
    "vorna_SpotDirection4", "vorna_SpotDirection5", "vorna_SpotDirection6", "vorna_SpotDirection7",
    "vorna_LightAtten0", "vorna_LightAtten1", "vorna_LightAtten2", "vorna_LightAtten3",
    "vorna_LightAtten4", "vorna_LightAtten5", "vorna_LightAtten6", "vorna_LightAtten7",
    "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos",
    "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "_LightPositionRange", "vorna_Ambient",
    "vorna_LightmapFade", "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData", "vorna_LightShadowBias", "_LightSplitsNear",
    "_LightSplitsFar", "vorna_ShadowSplitSpheres0", "vorna_ShadowSplitSpheres1",
    "vorna_ShadowSplitSpheres2", "vorna_ShadowSplitSpheres3", "vorna_ShadowSplitSqRadii",
    "vorna_ShadowFadeCenterAndType",
    "vorna_SHAr", "vorna_SHAg", "vorna_SHAb", "vorna_SHBr", "vorna_SHBg", "vorna_SHBb", "vorna_SHC",
    "_Time", "_SinTime", "_CosTime", "_PiTime", "vorna_DeltaTime",
    "vorna_4LightPosX0", "vorna_4LightPosY0", "vorna_4LightPosZ0", "vorna_4LightAtten0", "vorna_LightmapST",
    "vorna_FogStart", "vorna_FogEnd", "vorna_FogDensity", "vorna_FogColor",
    "vorna_ColorSpaceGrey", "vorna_NPOTScale", "vorna_CameraWorldClipPlanes0", "vorna_CameraWorldClipPlanes1",
    "vorna_CameraWorldClipPlanes2", "vorna_CameraWorldClipPlanes3", "vorna_CameraWorldClipPlanes4",
    "vorna_CameraWorldClipPlanes5",
    "white_TexelSize", "black_TexelSize", "red_TexelSize", "gray_TexelSize", "grey_TexelSize",
    "grayscaleRamp_TexelSize", "greyscaleRamp_TexelSize", "bump_TexelSize", "lightmap_TexelSize",
    "vorna_Lightmap_TexelSize", "vorna_LightmapInd_TexelSize", "vorna_LightmapThird_TexelSize",
    "_LightTextureB0_TexelSize", "_GUIClipTexture_TexelSize", "_DitherMaskLOD_TexelSize",
    "vorna_RandomRotation16_TexelSize",
    "_glesFFColor", "_glesTextureEnvColor0", "_glesTextureEnvColor1", "_glesTextureEnvColor2",
    "_glesTextureEnvColor3", "_glesTextureEnvColor4", "_glesTextureEnvColor5", "_glesTextureEnvColor6",
    "_glesTextureEnvColor7", "_glesFrontMaterial.emission", "_glesFrontMaterial.ambient",
    "_glesFrontMaterial.diffuse", "_glesFrontMaterial.specular", "_glesFrontMaterial.shininess",
    "_glesAlphaTestReference", "_glesFogColor", "_glesFogParams",
};

const char* const kTexEnvNames[kBuiltinTexEnvParamCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "lightmap",
    "vorna_Lightmap", "vorna_LightmapInd", "vorna_LightmapThird", "_DitherMaskLOD", "vorna_RandomRotation16",
};

struct NameIndex
{
    const char* name;
    int index;
};

// The indices are positions in kMatrixNames: _World2Shadow is entry 5, so two of these aliases
// lead to that one matrix.
const NameIndex kMatrixAliases[] = {
    {"vorna_World2Shadow", 5}, {"vorna_World2Shadow0", 5}, {"vorna_World2Shadow1", 6},
    {"vorna_World2Shadow2", 7}, {"vorna_World2Shadow3", 8},
};

// These indices follow the blocks of kVectorNames, for lights 0 to 3: glstate_light2_attenuation
// is 24 + 2 = 26.
const NameIndex kVectorAliases[] = {
    {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2},
    {"glstate_light3_diffuse", 3}, {"glstate_light0_position", 8}, {"glstate_light1_position", 9},
    {"glstate_light2_position", 10}, {"glstate_light3_position", 11}, {"glstate_light0_spotDirection", 16},
    {"glstate_light1_spotDirection", 17}, {"glstate_light2_spotDirection", 18},
    {"glstate_light3_spotDirection", 19}, {"glstate_light0_attenuation", 24},
    {"glstate_light1_attenuation", 25}, {"glstate_light2_attenuation", 26}, {"glstate_light3_attenuation", 27},
};

// One table's (name, index) pairs, aliases included, sorted by byte-wise name comparison.
class SortedNameTable
{
public:
    // Base names take their position as index and aliases bring their own, so after sorting the
    // order of the entries no longer says anything about the index. The name pointers are kept
    // without copying the text, which must outlive the table.
    explicit SortedNameTable(std::span<const char* const> names, std::span<const NameIndex> aliases = {})
    {
        m_Entries.reserve(names.size() + aliases.size());
        for (size_t i = 0; i < names.size(); ++i)
            m_Entries.push_back({names[i], static_cast<int>(i)});
        m_Entries.insert(m_Entries.end(), aliases.begin(), aliases.end());
        // A name should occur once among the names and aliases together. Equal names have no
        // defined order after std::sort, so it would be open which index Find returns.
        std::sort(m_Entries.begin(), m_Entries.end(), Less);
    }

    // Binary search; the index is left untouched when the name is not found. The name must not be
    // null, since strcmp reads it.
    bool Find(const char* name, int& index) const
    {
        // lower_bound gives the first entry not less than the name, which may be a different name
        // or the end, hence the second comparison. The 0 in the probe is a filler that Less
        // ignores.
        auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), NameIndex{name, 0}, Less);
        if (it == m_Entries.end() || std::strcmp(it->name, name) != 0)
            return false;
        index = it->index;
        return true;
    }

private:
    // The sort and the search must share this one ordering, or the binary search would miss names
    // that are present.
    static bool Less(const NameIndex& a, const NameIndex& b) { return std::strcmp(a.name, b.name) < 0; }
    std::vector<NameIndex> m_Entries;
};

struct BuiltinNameTables
{
    SortedNameTable ffMatrices{kFFMatrixNames};
    SortedNameTable ffVectors{kFFVectorNames};
    SortedNameTable matrices{kMatrixNames, kMatrixAliases};
    SortedNameTable vectors{kVectorNames, kVectorAliases};
    SortedNameTable texEnvs{kTexEnvNames};
};

// Guards building and freeing; the lookups themselves read gTables without it.
std::mutex gTablesLock;
std::unique_ptr<BuiltinNameTables> gTablesOwner;
std::atomic<const BuiltinNameTables*> gTables{nullptr};

// The acquire load pairs with the release store in InitBuiltinShaderParamNames, so a thread that
// sees the pointer also sees the finished tables.
const BuiltinNameTables& GetTables()
{
    const BuiltinNameTables* tables = gTables.load(std::memory_order_acquire);
    if (tables == nullptr)
    {
        InitBuiltinShaderParamNames();
        tables = gTables.load(std::memory_order_acquire);
    }
    return *tables;
}

// N is deduced from the array, so the bound follows the table's declared size. The sign is tested
// first because a negative index cast to size_t would become a huge number.
template <size_t N>
const char* NameAt(const char* const (&names)[N], int index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? names[index] : nullptr;
}
} // namespace

void InitBuiltinShaderParamNames()
{
    std::lock_guard<std::mutex> lock(gTablesLock);
    // Tested under the lock, so that of several threads arriving together one builds the tables
    // and the others leave with them in place.
    if (gTablesOwner)
        return;
    gTablesOwner = std::make_unique<BuiltinNameTables>();
    // Published last, once the five tables are complete, because readers do not take the lock.
    gTables.store(gTablesOwner.get(), std::memory_order_release);
}

void CleanupBuiltinShaderParamNames()
{
    std::lock_guard<std::mutex> lock(gTablesLock);
    // The pointer is withdrawn before the tables are freed, so a lookup that starts afterwards
    // finds null and builds them anew.
    gTables.store(nullptr, std::memory_order_release);
    gTablesOwner.reset();
}

bool GetFFMatrixParamIndexByName(const char* name, int& index) { return GetTables().ffMatrices.Find(name, index); }
bool GetFFVectorParamIndexByName(const char* name, int& index) { return GetTables().ffVectors.Find(name, index); }
bool GetBuiltinParamIndexByName(const char* name, int& index) { return GetTables().vectors.Find(name, index); }
bool GetBuiltinMatrixParamIndexByName(const char* name, int& index) { return GetTables().matrices.Find(name, index); }
bool GetBuiltinTexEnvParamIndexByName(const char* name, int& index) { return GetTables().texEnvs.Find(name, index); }

const char* GetFFShaderParamName(int index) { return NameAt(kFFMatrixNames, index); }
const char* GetBuiltinShaderParamNameA(int index) { return NameAt(kMatrixNames, index); }
const char* GetBuiltinShaderParamNameB(int index) { return NameAt(kVectorNames, index); }
const char* GetBuiltinShaderParamNameC(int index) { return NameAt(kTexEnvNames, index); }

// The first table that holds the name decides, and the id is the table's tag combined with the
// index: vorna_LightAtten0 gives 0x40000018, vorna_MatrixVP 0x80000002 and white 0xC0000000.
// Per-draw names are not looked up here, so they yield false.
bool GetBuiltinPropertyId(const char* name, uint32_t& id)
{
    int index = 0;
    if (GetBuiltinParamIndexByName(name, index))
        id = kBuiltinPropertyIdVector | static_cast<uint32_t>(index);
    else if (GetBuiltinMatrixParamIndexByName(name, index))
        id = kBuiltinPropertyIdMatrix | static_cast<uint32_t>(index);
    else if (GetBuiltinTexEnvParamIndexByName(name, index))
        id = kBuiltinPropertyIdTexEnv | static_cast<uint32_t>(index);
    else
        return false;
    return true;
}

// The lookup both recognises a per-draw name and picks the slot, so a found index lies within the
// array. A second call for the same name replaces the earlier slot contents. Row and column counts
// are stored in 16 bits.
bool BuiltinParamIndices::SetMatrix(const char* name, int location, int rowCount, int columnCount, int constantBuffer)
{
    int index = 0;
    if (!GetFFMatrixParamIndexByName(name, index))
        return false;
    MatrixSlot& slot = matrices[index];
    slot.location = location;
    slot.rows = static_cast<uint16_t>(rowCount);
    slot.columns = static_cast<uint16_t>(columnCount);
    slot.constantBuffer = constantBuffer;
    return true;
}

// Works as SetMatrix does, with one dimension in place of rows and columns.
bool BuiltinParamIndices::SetVector(const char* name, int location, int dimension, int constantBuffer)
{
    int index = 0;
    if (!GetFFVectorParamIndexByName(name, index))
        return false;
    VectorSlot& slot = vectors[index];
    slot.location = location;
    slot.dimension = static_cast<uint16_t>(dimension);
    slot.constantBuffer = constantBuffer;
    return true;
}
