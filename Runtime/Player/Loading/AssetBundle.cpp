/*
 * Finds a bundle's assets by name and loads the objects listed to go with them. Reading the
 * container sorts it, which the binary search in EqualRange depends on; code that changes the
 * entries otherwise has to call Sort before the next lookup. LoadAsset offers the entries of a
 * name to the caller's match and passes the accepted one to LoadPreloadRun.
 */
#include "Runtime/Player/Loading/AssetBundle.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Serialize/WebArchive/WebArchiveStream.h"

#include <algorithm>

namespace
{
bool NameLess(const AssetBundleContainer::Entry& a, const AssetBundleContainer::Entry& b)
{
    return a.first < b.first;
}
}  // namespace

void AssetBundleContainer::Sort()
{
    // Stable because NameLess ignores the asset: another order among equal names would change
    // which asset LoadAsset offers first.
    std::stable_sort(entries.begin(), entries.end(), &NameLess);
}

std::pair<std::vector<AssetBundleContainer::Entry>::const_iterator,
          std::vector<AssetBundleContainer::Entry>::const_iterator>
AssetBundleContainer::EqualRange(const std::string& name) const
{
    // The empty AssetInfo only completes the key; the comparison never looks at it.
    const Entry key{name, AssetInfo()};
    return std::equal_range(entries.begin(), entries.end(), key, &NameLess);
}

AssetBundle::AssetBundle(MemoryLabel label) : NamedObject(label)
{
    SetHideFlags(kDefaultHideFlags);
}

AssetBundle::~AssetBundle()
{
    SetStream(nullptr);
}

void AssetBundle::SetStream(WebArchiveStream* stream)
{
    if (stream == m_Stream)
        return;
    if (stream != nullptr)
        stream->Retain();
    // The member is switched before the old stream is released, so GetStream never returns a
    // stream this bundle has already let go.
    WebArchiveStream* previous = m_Stream;
    m_Stream = stream;
    if (previous != nullptr)
        previous->Release();
}

Object* AssetBundle::LoadAsset(const std::string& name, const AssetMatch& match)
{
    // The range matches byte for byte, so an entry stored with ASCII capitals is never found:
    // "Oak" is looked up as "oak".
    const auto [first, last] = m_Container.EqualRange(ToLower(name));
    // Copied: loading may run code that changes the container.
    const std::vector<AssetBundleContainer::Entry> run(first, last);
    for (const AssetBundleContainer::Entry& entry : run)
    {
        Object* asset = entry.second.asset;
        if (asset == nullptr)
            continue;
        if (Object* hit = match(*asset))
        {
            // Runs only for the accepted entry; a rejected one has cost no more than resolving its
            // own asset.
            LoadPreloadRun(entry.second);
            return hit;
        }
    }
    return nullptr;
}

void AssetBundle::LoadPreloadRun(const AssetInfo& entry) const
{
    // Only the part of the run inside the table; a stored run may be anything.
    const int64_t tableSize = static_cast<int64_t>(m_PreloadTable.size());
    const int64_t first = std::max<int64_t>(entry.preloadIndex, 0);
    // The sum is made in 64 bits so that large stored values cannot overflow. With a table of 5,
    // index 3 and size 4 give elements 3 and 4; index -2 and size 5 give 0 to 2. A negative size
    // leaves the loop empty.
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(entry.preloadIndex) + entry.preloadSize, tableSize);
    for (int64_t index = first; index < end; ++index)
    {
        // Resolving loads the object; the result is not needed.
        (void)static_cast<Object*>(m_PreloadTable[static_cast<size_t>(index)]);
    }
}

void AssetBundle::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &AssetBundle::RegisterClass, nullptr, nullptr, nullptr);
}

void AssetBundle::RegisterClass()
{
    RegisterClassAfterBase<AssetBundle, NamedObject>(&ProduceObjectOfClass<AssetBundle>, false);
}

IMPLEMENT_OBJECT_TRANSFER(AssetBundle)

template<class TransferFunction>
void AssetBundle::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    transfer.Transfer(m_ScriptCompatibility, "m_ScriptCompatibility");
    transfer.Transfer(m_ClassCompatibility, "m_ClassCompatibility");
    // Replaces the 1 of a new bundle before reading, so a stream that does not supply the field
    // leaves 0.
    if constexpr (TransferFunction::IsReading())
        m_RuntimeCompatibility = 0;
    transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
}
