#pragma once

#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <string>
#include <utility>
#include <vector>

// Which assets an asset needs, in stored order.
struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

// The path-to-asset table of the resource folders, stored as a "map" that may hold a path more than once.
// Entries are kept sorted by path; equal paths in stored order.
struct ResourceContainer
{
    using Entry = std::pair<std::string, PPtr<Object>>;
    std::vector<Entry> entries;

    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(entries);
    }
};

// The global manager of slot 12: the assets of the project's resource folders by path, and what each
// asset needs. Loaded once from "mainData" and read-only afterwards.
class ResourceManager : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(ResourceManager)

    using Range = std::pair<std::vector<ResourceContainer::Entry>::const_iterator,
                            std::vector<ResourceContainer::Entry>::const_iterator>;

    explicit ResourceManager(MemoryLabel label) : GlobalGameManager(label) {}
    ~ResourceManager() override {}
    int GetClassID() const override { return kClassID; }
    bool IsAssetLike() const override { return true; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // The entries whose path equals the ASCII-lower-cased path, in stored order; stored paths are
    // lower-case, so a stored path with capitals is never found.
    Range FindResource(const std::string& path) const;
    // Loads every asset the asset needs, recursively; each asset once, also along cycles.
    void PreloadDependencies(int instanceID) const;

    // Keeps the entries sorted by path (equal paths in the order given).
    void AddResource(const std::string& path, int instanceID);
    // Sorted by m_Object after being set.
    void SetDependencies(std::vector<ResourceManager_Dependency> dependencies);

private:
    void SortEntries();
    void SortDependencies();

    ResourceContainer m_Container;
    std::vector<ResourceManager_Dependency> m_DependentAssets;  // by m_Object's instance ID
};

// The manager of slot 12; null while the global managers are not loaded.
ResourceManager* GetResourceManager();
