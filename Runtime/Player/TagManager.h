#pragma once

#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <string>
#include <vector>

// One sorting layer. Renderers store the uniqueID; scripts see the userID; the default layer is the
// entry whose userID is 0.
struct SortingLayerEntry
{
    std::string name;
    uint32_t userID = 1;
    uint32_t uniqueID = 1;
    bool locked = false;  // neither serialized nor read by the player

    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(userID, "userID");
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Align();
    }
};

template<>
struct SerializeTraits<SortingLayerEntry>
{
    static const char* GetTypeString() { return SortingLayerEntry::GetTypeString(); }
    static constexpr bool kIsBasic = false;
    // Name length and the two IDs: bounds the entry count read from a file.
    static constexpr size_t kMinimumSerializedSize = 12;
    static constexpr bool kMayHoldReferences = false;
    template<class TransferFunction>
    static void Transfer(SortingLayerEntry& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// The global manager of slot 2: names of game-object tags, of the 32 layers, and the sorting layers.
//
// The tag and layer name tables are process-wide (made by a start-up callback, freed by its shutdown
// callback) and answered without the manager object; only the manager's read pass fills them, so a
// TagManager created from code leaves every lookup unanswered. Main thread only, no lock.
//
// Tag numbers: built-in tags 0 to 7, user tags 20000 + i for the i-th name of the file's "tags" list.
class TagManager : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(TagManager)

    enum
    {
        kLayerCount = 32,
        kFirstUserLayer = 8,
        kFirstUserTag = 20000,
        kLastUserTag = 30000
    };

    explicit TagManager(MemoryLabel label);
    ~TagManager() override {}
    bool IsAssetLike() const override { return true; }
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // -1 / the empty string for what is not registered.
    static int StringToTag(const std::string& name);
    static std::string TagToString(int tag);
    static int StringToLayer(const std::string& name);
    // Reports "Layer index out of bounds" for a number of 32 or more.
    static std::string LayerToString(int layer);

    // Keep the first registration of a name or number; a repeat is logged.
    static void RegisterDefaultTag(int tag, const std::string& name);
    static void RegisterDefaultLayer(int layer, const std::string& name);
    // Empties the tables, gives the manager in slot 2 the single "Default" sorting layer and registers
    // the built-in tags and layers.
    static void ResetTagsAndLayers();
    // Puts a "Default" layer (userID 0) in front when none has userID 0.
    void EnsureDefaultSortingLayer();

    const std::vector<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }
    // Position relative to the default layer; 0 for uniqueID 0 or an unknown one.
    int GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    // The entry at value + default index; 0 outside the list.
    uint32_t GetSortingLayerUserIDFromValue(int value) const;
    uint32_t GetSortingLayerUniqueIDFromValue(int value) const;

private:
    const SortingLayerEntry* EntryAtValue(int value) const;

    std::vector<SortingLayerEntry> m_SortingLayers;
    int m_DefaultSortingLayerIndex;
};

// The sorting-layer conversions, through the TagManager in slot 2; 0 while there is none.
int GetSortingLayerValueFromUniqueID(uint32_t uniqueID);
// The scripts' sorting-layer ID of a value (the layer's userID).
uint32_t GetSortingLayerUserIDFromValue(int value);
// The renderers' stored ID of a value (the layer's uniqueID).
uint32_t GetSortingLayerUniqueIDFromValue(int value);

// The process-wide tag and layer tables; the start-up and shutdown callbacks call these.
void CreateTagAndLayerTables();
void DestroyTagAndLayerTables();
