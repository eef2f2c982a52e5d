/*
 * Holds a level's lightmaps and keeps a flat table of their graphics texture IDs in step with the
 * list. Loading, replacing and appending entries rebuild that table, and index checks read the
 * table rather than the list. Level loading reaches the settings and the renderers through a
 * module object, which class initialization installs and cleanup removes. The settings object
 * itself comes from the manager context and can be absent, so callers have to test for null.
 */
#include "Runtime/Camera/Settings/LightmapSettings.h"

#include "Runtime/Camera/Lights/LightProbes.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Renderers/BaseRenderer.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Modules/ILightmaps.h"

#include <algorithm>

// An explicit specialization has to be declared before anything instantiates the template for
// LightmapData, so it stands ahead of the transfer code.
template<> struct SerializeTraits<LightmapData> : RecordSerializeTraits<LightmapData, 16, true> {};

namespace
{
// What level loading asks of the lightmap settings and renderers when it merges an added level.
class LightmapsModule : public ILightmaps
{
public:
    // Tests the class ID before the static cast, so an object of another class gives null. The
    // overrides below turn that null into a neutral result instead of failing.
    static LightmapSettings* AsSettings(Object& object)
    {
        return IsDerivedFromClassID(object.GetCachedClassID(), LightmapSettings::kClassID)
                   ? static_cast<LightmapSettings*>(&object)
                   : nullptr;
    }
    static Renderer* AsRenderer(Object& object)
    {
        return IsDerivedFromClassID(object.GetCachedClassID(), Renderer::kClassID) ? static_cast<Renderer*>(&object)
                                                                                     : nullptr;
    }
    int GetLightmapCount(Object& settings) override
    {
        LightmapSettings* lightmaps = AsSettings(settings);
        return lightmaps != nullptr ? static_cast<int>(lightmaps->GetLightmaps().size()) : 0;
    }
    int GetLightmapsMode(Object& settings) override
    {
        LightmapSettings* lightmaps = AsSettings(settings);
        // The fallback 0 equals kSingleLightmaps, so the result alone does not tell a wrong object
        // from single mode.
        return lightmaps != nullptr ? lightmaps->GetLightmapsMode() : 0;
    }
    // Does nothing unless both objects are lightmap settings. Loaded entries go to the end, so
    // current indices stay valid: with 3 current lightmaps, loaded entry 1 becomes entry 4.
    void AppendLightmaps(Object& current, Object& loaded) override
    {
        LightmapSettings* to = AsSettings(current);
        LightmapSettings* from = AsSettings(loaded);
        if (to != nullptr && from != nullptr)
            to->AppendLightmaps(from->GetLightmaps());
    }
    int GetLightmapIndex(Object& object) override
    {
        Renderer* renderer = AsRenderer(object);
        return renderer != nullptr ? renderer->GetLightmapIndexInt() : -1;
    }
    void SetLightmapIndex(Object& object, int index) override
    {
        if (Renderer* renderer = AsRenderer(object))
            renderer->SetLightmapIndex(index);
    }
};

// Static storage keeps the installed pointer valid for as long as the module is registered.
LightmapsModule s_LightmapsModule;

// Gives 0 for a reference that yields no texture, the value the table uses for a gap.
uint32_t TextureIDOf(const PPtr<Texture2D>& reference)
{
    Texture2D* texture = reference;
    return texture != nullptr ? texture->GetTextureID() : 0;
}
}

LightmapSettings* GetLightmapSettings()
{
    return GetManagerOfClass<LightmapSettings>(kLightmapSettings);
}

bool HasDualLightmaps()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr && settings->GetLightmapsMode() == LightmapSettings::kDualLightmaps &&
           settings->GetUseDualLightmapsInForward();
}

const char* GetLightmapsModeName(int mode)
{
    static const char* const kNames[] = {"Single Lightmaps", "Dual Lightmaps", "Directional Lightmaps", "RNM"};
    // The bound 4 must match the array, whose order follows LightmapsMode; other values, negative
    // ones included, give "Unknown".
    return mode >= 0 && mode < 4 ? kNames[mode] : "Unknown";
}

void LightmapSettings::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &LightmapSettings::RegisterClass, &LightmapSettings::InitializeClass, nullptr,
                           &LightmapSettings::CleanupClass);
}

void LightmapSettings::RegisterClass()
{
    RegisterClassAfterBase<LightmapSettings, LevelGameManager>(&ProduceObjectOfClass<LightmapSettings>, false);
}

void LightmapSettings::InitializeClass()
{
    gLightmapsModule.Install(&s_LightmapsModule);
}

void LightmapSettings::CleanupClass()
{
    // Clears the slot only while it still holds this module, so another installed module is left
    // in place.
    if (gLightmapsModule.Get() == &s_LightmapsModule)
        gLightmapsModule.Install(nullptr);
}

IMPLEMENT_OBJECT_TRANSFER(LightmapSettings)

template<class TransferFunction>
void LightmapSettings::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Transfer(m_BakedColorSpace, "m_BakedColorSpace");
    transfer.Transfer(m_UseDualLightmapsInForward, "m_UseDualLightmapsInForward");
    // Pads after the single bool so that whatever follows starts aligned. The texture table is not
    // transferred, which is why PostLoad has to rebuild it.
    transfer.Align();
}

void LightmapSettings::PostLoad(int awakeMode)
{
    LevelGameManager::PostLoad(awakeMode);
    RebuildTextureTable();
}

void LightmapSettings::SetLightmaps(std::vector<LightmapData> lightmaps)
{
    m_Lightmaps = std::move(lightmaps);
    RebuildTextureTable();
}

// Lays the IDs out in threes, so lightmap 2 fills entries 6, 7 and 8. The IDs are copies: any
// change to m_Lightmaps needs another call before the table is read.
void LightmapSettings::RebuildTextureTable()
{
    m_TextureTable.assign(m_Lightmaps.size() * 3, 0u);
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        m_TextureTable[i * 3] = TextureIDOf(m_Lightmaps[i].m_Lightmap);
        m_TextureTable[i * 3 + 1] = TextureIDOf(m_Lightmaps[i].m_IndirectLightmap);
        m_TextureTable[i * 3 + 2] = TextureIDOf(m_Lightmaps[i].m_ThirdLightmap);
    }
}

void LightmapSettings::AppendLightmaps(const std::vector<LightmapData>& lightmaps)
{
    const int added = static_cast<int>(lightmaps.size());
    const int current = static_cast<int>(m_Lightmaps.size());
    int allowed = added;
    // The list may hold at most 254 entries, giving indices 0 to 253. With 250 present and 10 to
    // add, 260 reaches 255, so 254 - 250 = 4 are taken and the rest are dropped with an error. The
    // max keeps the count from going negative when the list is already over the limit.
    if (added + current >= kMaxLightmaps + 1)
    {
        allowed = std::max(kMaxLightmaps - current, 0);
        ReportError(FormatToString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. "
                                   "Appending only %i lightmaps. Objects that use lightmaps past that limit won't "
                                   "get proper lightmaps.",
                                   added, kMaxLightmaps, allowed)
                        .c_str(),
                    __LINE__);
    }
    if (allowed == 0)
        return;
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.begin() + allowed);
    RebuildTextureTable();
}

bool LightmapSettings::IsLightmapIndexUsable(int index) const
{
    // The range is checked first because the table is indexed without a bounds check. Only the
    // first ID of the three counts; a missing indirect texture does not make the index unusable.
    return index >= 0 && index < GetTableLightmapCount() && m_TextureTable[static_cast<size_t>(index) * 3] != 0;
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    Object* object = m_LightProbes;
    // The reference is typed as Object, so the class has to be checked before the cast.
    if (object == nullptr || !IsDerivedFromClassID(object->GetCachedClassID(), LightProbes::kClassID))
        return nullptr;
    return static_cast<LightProbes*>(object);
}
