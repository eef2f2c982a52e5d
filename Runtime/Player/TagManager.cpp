/*
 * Maps names to numbers and back for tags and layers, and turns stored sorting-layer IDs into
 * positions relative to the default layer. The name tables are shared by the whole process, while
 * the sorting layers belong to the manager object. A read first resets the tables to the built-in
 * names, then registers the user tags and layers, and finally locates the default sorting layer.
 * That order matters because the first registration of a name or number wins.
 */
#include "Runtime/Player/TagManager.h"

#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Player/ManagerContext.h"

#include <map>

namespace
{
struct TagAndLayerTables
{
    std::map<std::string, int> tagByName;
    std::map<int, std::string> nameByTag;  // ordered by number: the write pass walks it
    std::map<std::string, int> layerByName;
};

TagAndLayerTables* gTagTables = nullptr;
// Indexed by layer number; all empty at program start.
std::string gLayerNames[TagManager::kLayerCount];

// Creates the tables on first use, so registering a name works even before the start-up callback
// has run. Lookups test gTagTables themselves and never create anything.
TagAndLayerTables& TagTables()
{
    if (gTagTables == nullptr)
        CreateTagAndLayerTables();
    return *gTagTables;
}

struct RegisterTagTableCallbacks
{
    RegisterTagTableCallbacks()
    {
        RegisterStartupAndShutdownCallbacks(this, CreateTagAndLayerTables, DestroyTagAndLayerTables, 0);
    }
} gRegisterTagTableCallbacks;

// Registration reports name the TagManager in slot 2 (none while the first one is being read).
void LogRegistration(const std::string& message, int line)
{
    Object* manager = GetManagerPtrFromContext(kTagManager);
    ReportLog(message.c_str(), line, manager != nullptr ? manager->GetInstanceID() : 0);
}

// Names and numbers pair up by position, so both arrays must change together. The numbers are
// neither sorted nor dense: "GameController" is 7, "Player" is 6 and no tag takes 4.
const char* const kBuiltinTags[] = {"Untagged", "Respawn", "Finish", "EditorOnly", "MainCamera", "GameController", "Player"};
const int kBuiltinTagNumbers[] = {0, 1, 2, 3, 5, 7, 6};
// "Water" is layer 4, not 3; layer 3 has no built-in name, so it stays empty after a reset.
const char* const kBuiltinLayers[] = {"Default", "TransparentFX", "Ignore Raycast", "Water", "UI"};
const int kBuiltinLayerNumbers[] = {0, 1, 2, 4, 5};

// -1 for a name the map does not hold, or before the tables exist.
int FindNumberByName(std::map<std::string, int> TagAndLayerTables::*map, const std::string& name)
{
    if (gTagTables == nullptr)
        return -1;
    const std::map<std::string, int>& numbers = gTagTables->*map;
    auto found = numbers.find(name);
    return found != numbers.end() ? found->second : -1;
}

SortingLayerEntry MakeDefaultSortingLayer()
{
    SortingLayerEntry entry;
    entry.name = "Default";
    entry.userID = 0;
    entry.uniqueID = 0;
    return entry;
}

TagManager* GetTagManager()
{
    return GetManagerOfClass<TagManager>(kTagManager);
}
}

void CreateTagAndLayerTables()
{
    // Keeps the names already registered when TagTables() has made the tables before the start-up
    // callback runs.
    if (gTagTables != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(TagAndLayerTables), kMemManager, true, alignof(TagAndLayerTables), "", __LINE__);
    gTagTables = new (storage) TagAndLayerTables();
}

void DestroyTagAndLayerTables()
{
    for (std::string& name : gLayerNames)
        name.clear();
    if (gTagTables == nullptr)
        return;
    // The object was built with placement new, so its destructor is called by hand before the
    // memory goes back under the same label.
    gTagTables->~TagAndLayerTables();
    DeleteWithLabel(gTagTables, kMemManager);
    gTagTables = nullptr;
}

TagManager::TagManager(MemoryLabel label) : GlobalGameManager(label), m_DefaultSortingLayerIndex(0)
{
}

void TagManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &TagManager::RegisterClass, nullptr, nullptr, nullptr);
}

void TagManager::RegisterClass()
{
    RegisterClassAfterBase<TagManager, GlobalGameManager>(&ProduceObjectOfClass<TagManager>, false);
}

int TagManager::StringToTag(const std::string& name)
{
    return FindNumberByName(&TagAndLayerTables::tagByName, name);
}

std::string TagManager::TagToString(int tag)
{
    if (gTagTables == nullptr)
        return std::string();
    auto found = gTagTables->nameByTag.find(tag);
    return found != gTagTables->nameByTag.end() ? found->second : std::string();
}

int TagManager::StringToLayer(const std::string& name)
{
    return FindNumberByName(&TagAndLayerTables::layerByName, name);
}

std::string TagManager::LayerToString(int layer)
{
    // The cast turns a negative number into a huge one, so this single comparison rejects -1 as
    // well as 32.
    if (static_cast<unsigned>(layer) >= kLayerCount)
    {
        ReportError("Layer index out of bounds", __LINE__);
        return std::string();
    }
    return gLayerNames[layer];
}

// The two maps are checked separately. If "Enemy" is registered as 20000 and again as 20001, the
// repeat is logged and StringToTag still gives 20000, but TagToString gives "Enemy" for both
// numbers.
void TagManager::RegisterDefaultTag(int tag, const std::string& name)
{
    TagAndLayerTables& tables = TagTables();
    if (!tables.tagByName.emplace(name, tag).second && !name.empty())
        LogRegistration("Default GameObject Tag: " + name + " already registered", __LINE__);
    if (!tables.nameByTag.emplace(tag, name).second)
        LogRegistration("Default GameObject Tag for name: " + name + " already registered", __LINE__);
}

// An empty name leaves the slot free, so a later call can still name that layer, and several
// unnamed layers pass without a report.
void TagManager::RegisterDefaultLayer(int layer, const std::string& name)
{
    if (static_cast<unsigned>(layer) >= kLayerCount)
    {
        ReportError("Layer index out of bounds", __LINE__);
        return;
    }
    TagAndLayerTables& tables = TagTables();
    if (!tables.layerByName.emplace(name, layer).second && !name.empty())
        LogRegistration("Default GameObject BitMask: " + name + " already registered", __LINE__);
    if (!gLayerNames[layer].empty())
        LogRegistration("Default GameObject BitMask for name: " + name + " already registered", __LINE__);
    else
        gLayerNames[layer] = name;
}

// The tables are emptied before the built-ins are registered, because registration never
// overwrites: old names would survive and be logged as repeats.
void TagManager::ResetTagsAndLayers()
{
    TagAndLayerTables& tables = TagTables();
    tables.tagByName.clear();
    tables.nameByTag.clear();
    tables.layerByName.clear();
    for (std::string& name : gLayerNames)
        name.clear();

    if (TagManager* manager = GetTagManager())
    {
        manager->m_SortingLayers.assign(1, MakeDefaultSortingLayer());
        manager->m_DefaultSortingLayerIndex = 0;
    }

    for (size_t i = 0; i < sizeof(kBuiltinTagNumbers) / sizeof(kBuiltinTagNumbers[0]); ++i)
        RegisterDefaultTag(kBuiltinTagNumbers[i], kBuiltinTags[i]);
    for (size_t i = 0; i < sizeof(kBuiltinLayerNumbers) / sizeof(kBuiltinLayerNumbers[0]); ++i)
        RegisterDefaultLayer(kBuiltinLayerNumbers[i], kBuiltinLayers[i]);
}

// Inserting in front moves the other layers up by one position, hence index 0. When a default
// layer already exists the index is left as it was, so TransferFields searches for it afterwards.
void TagManager::EnsureDefaultSortingLayer()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.userID == 0)
            return;
    }
    m_SortingLayers.insert(m_SortingLayers.begin(), MakeDefaultSortingLayer());
    m_DefaultSortingLayerIndex = 0;
}

// Value 0 is the default layer and negative values lie before it. With the default at index 1 of
// three layers, value -1 gives index 0, value 1 gives index 2 and value 2 gives null. The 64-bit
// sum keeps a value near the int limit from overflowing.
const SortingLayerEntry* TagManager::EntryAtValue(int value) const
{
    const int64_t index = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (index < 0 || index >= static_cast<int64_t>(m_SortingLayers.size()))
        return nullptr;
    return &m_SortingLayers[static_cast<size_t>(index)];
}

// The inverse of EntryAtValue: with the default at index 1, the entry at index 2 gives value 1. An
// unknown ID falls back to 0, which is the default layer's own value.
int TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int>(i) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

uint32_t TagManager::GetSortingLayerUserIDFromValue(int value) const
{
    const SortingLayerEntry* entry = EntryAtValue(value);
    return entry != nullptr ? entry->userID : 0;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int value) const
{
    const SortingLayerEntry* entry = EntryAtValue(value);
    return entry != nullptr ? entry->uniqueID : 0;
}

int GetSortingLayerValueFromUniqueID(uint32_t uniqueID)
{
    TagManager* manager = GetTagManager();
    return manager != nullptr ? manager->GetSortingLayerValueFromUniqueID(uniqueID) : 0;
}

uint32_t GetSortingLayerUserIDFromValue(int value)
{
    TagManager* manager = GetTagManager();
    return manager != nullptr ? manager->GetSortingLayerUserIDFromValue(value) : 0;
}

uint32_t GetSortingLayerUniqueIDFromValue(int value)
{
    TagManager* manager = GetTagManager();
    return manager != nullptr ? manager->GetSortingLayerUniqueIDFromValue(value) : 0;
}

IMPLEMENT_OBJECT_TRANSFER(TagManager)

// The read pass is the one place that fills the tag and layer tables; the write pass stores the user
// tags and all 32 layer names from them.
template<class TransferFunction>
void TagManager::TransferFields(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        // Has to come before any name is read: the reset would wipe names registered earlier, and
        // the built-in names must be in place first to win over user entries that repeat them.
        if constexpr (TransferFunction::IsReading())
            ResetTagsAndLayers();

        std::vector<std::string> tags;
        if constexpr (TransferFunction::IsWriting())
        {
            for (const auto& entry : TagTables().nameByTag)
            {
                // Built-in tags are left out because each read registers them again from the
                // arrays above.
                if (entry.first >= kFirstUserTag && entry.first <= kLastUserTag)
                    tags.push_back(entry.second);
            }
            // A trailing empty name ends the list the way the file format has always stored it.
            if (tags.empty() || !tags.back().empty())
                tags.emplace_back();
        }
        // A single user tag "Enemy" is written as "Enemy" plus an empty name. Reading makes the
        // empty one tag 20001; the next write finds it at the end and adds no other, so the list
        // does not grow.
        transfer.Transfer(tags, "tags", 2048);
        if constexpr (TransferFunction::IsReading())
        {
            // The position in the list decides the number: the third name becomes 20002, so
            // dropping an earlier name renumbers those after it.
            for (size_t i = 0; i < tags.size(); ++i)
                RegisterDefaultTag(kFirstUserTag + static_cast<int>(i), tags[i]);
        }

        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            std::string name;
            if constexpr (TransferFunction::IsWriting())
                name = gLayerNames[layer];
            const bool builtin = layer < kFirstUserLayer;
            const std::string fieldName =
                builtin ? FormatToString("Builtin Layer %d", layer) : FormatToString("User Layer %d", layer);
            // Layers 0 to 7 are transferred even on a read that drops their names, because the
            // stream has to move past them to the user layers.
            transfer.Transfer(name, fieldName.c_str(), builtin ? 16 : 0);
            transfer.Align();
            // The built-in names stand whatever the file says for layers 0 to 7.
            if constexpr (TransferFunction::IsReading())
            {
                if (!builtin)
                    RegisterDefaultLayer(layer, name);
            }
        }

        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        if constexpr (TransferFunction::IsReading())
        {
            EnsureDefaultSortingLayer();
            // The first entry with userID 0 wins; if it is the third in the list, the index
            // becomes 2.
            for (size_t i = 0; i < m_SortingLayers.size(); ++i)
            {
                if (m_SortingLayers[i].userID == 0)
                {
                    m_DefaultSortingLayerIndex = static_cast<int>(i);
                    break;
                }
            }
        }
    }
}
