/*
 * Finds assets by resource path and loads what an asset needs ahead of its use. Both tables are
 * vectors searched by bisection, so each step that changes one sorts it again: a reading transfer,
 * AddResource and SetDependencies. FindResource answers a span of the path table, which a later
 * change to that table invalidates. PreloadDependencies walks the dependency table from one
 * instance ID and resolves what it reaches.
 */
#include "Runtime/Player/Resources/ResourceManager.h"

#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Player/ManagerContext.h"

#include <algorithm>
#include <set>

namespace
{
bool EntryPathLess(const ResourceContainer::Entry& a, const ResourceContainer::Entry& b)
{
    // Looks at the path alone, so FindResource can search with a null reference in its key and the
    // stable sort keeps equal paths in their order.
    return a.first < b.first;
}

bool DependencyLess(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
{
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}
}

void ResourceManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ResourceManager::RegisterClass, nullptr, nullptr, nullptr);
}

void ResourceManager::RegisterClass()
{
    RegisterClassAfterBase<ResourceManager, GlobalGameManager>(&ProduceObjectOfClass<ResourceManager>, false);
}

IMPLEMENT_OBJECT_TRANSFER(ResourceManager)

template<class TransferFunction>
void ResourceManager::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::IsReading())
    {
        SortEntries();
        SortDependencies();
    }
}

void ResourceManager::SortEntries()
{
    std::stable_sort(m_Container.entries.begin(), m_Container.entries.end(), EntryPathLess);
}

void ResourceManager::SortDependencies()
{
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), DependencyLess);
}

void ResourceManager::AddResource(const std::string& path, int instanceID)
{
    m_Container.entries.emplace_back(path, PPtr<Object>(instanceID));
    // The stable sort puts the new entry behind earlier ones of the same path.
    SortEntries();
}

void ResourceManager::SetDependencies(std::vector<ResourceManager_Dependency> dependencies)
{
    m_DependentAssets = std::move(dependencies);
    SortDependencies();
}

ResourceManager::Range ResourceManager::FindResource(const std::string& path) const
{
    const ResourceContainer::Entry key(ToLower(path), PPtr<Object>());
    return std::equal_range(m_Container.entries.begin(), m_Container.entries.end(), key, EntryPathLess);
}

void ResourceManager::PreloadDependencies(int instanceID) const
{
    std::set<int> visited;
    // The entry of an asset not visited yet, marking it visited; null when it needs nothing.
    auto enter = [&](int id) -> const ResourceManager_Dependency* {
        if (visited.count(id) != 0)
            return nullptr;
        ResourceManager_Dependency key;
        key.m_Object.SetInstanceID(id);
        auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, DependencyLess);
        if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != id)
            return nullptr;
        // Only assets with an entry are marked. One without is searched for again wherever it is
        // listed, but it has nothing to follow and so cannot cause a loop.
        visited.insert(id);
        return &*found;
    };
    // Depth first with a stack of its own, so that long chains in the data cannot exhaust the call stack.
    struct Frame
    {
        const ResourceManager_Dependency* entry;
        size_t next;
    };
    std::vector<Frame> stack;
    if (const ResourceManager_Dependency* entry = enter(instanceID))
        stack.push_back({entry, 0});
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next == top.entry->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // The index moves on before the push below, because growing the stack can move its frames
        // and leave top dangling.
        const int dependency = top.entry->m_Dependencies[top.next++].GetInstanceID();
        // Resolved before the visited test: if A needs B and B needs A, starting at A resolves B,
        // then A, and ends there.
        PPtr<Object>::Resolve(dependency);
        if (const ResourceManager_Dependency* entry = enter(dependency))
            stack.push_back({entry, 0});
    }
}

ResourceManager* GetResourceManager()
{
    return GetManagerOfClass<ResourceManager>(kResourceManager);
}
