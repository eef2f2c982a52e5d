#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class WebArchiveStream;

// One entry of a bundle's container: the asset and the run of the preload table that loads with it.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

// Two ints and a reference (two ints): 16 bytes in a stream.
template<>
struct SerializeTraits<AssetInfo> : RecordSerializeTraits<AssetInfo, 16, true> {};

// A script the bundle was built against.
struct AssetBundleScriptInfo
{
    std::string className;
    std::string nameSpace;
    std::string assemblyName;
    uint32_t hash = 0;

    static const char* GetTypeString() { return "AssetBundleScriptInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(className, "className");
        transfer.Transfer(nameSpace, "nameSpace");
        transfer.Transfer(assemblyName, "assemblyName");
        transfer.Transfer(hash, "hash");
    }
};

// Three strings (at least their lengths) and the hash.
template<>
struct SerializeTraits<AssetBundleScriptInfo> : RecordSerializeTraits<AssetBundleScriptInfo, 16, false> {};

// The container: asset names to entries, ordered by name (byte by byte), equal names in the order
// they were read. Serialized as a "map" of "pair" elements.
struct AssetBundleContainer
{
    using Entry = std::pair<std::string, AssetInfo>;
    std::vector<Entry> entries;

    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(entries);
        if constexpr (TransferFunction::IsReading())
            Sort();
    }
    // Orders by name, keeping the order of equal names.
    void Sort();
    // The entries filed under exactly `name`.
    std::pair<std::vector<Entry>::const_iterator, std::vector<Entry>::const_iterator> EqualRange(
        const std::string& name) const;
};

// The element count.
template<>
struct SerializeTraits<AssetBundleContainer> : RecordSerializeTraits<AssetBundleContainer, 4, true> {};

// The engine object that indexes the assets of a separately built archive: a preload table of
// references, the container of named entries, the main asset and the compatibility records. It travels
// inside the archive and is read by the persistent manager; scripts look assets up through it by name
// and type. Destroying it from scripts is refused (ObjectDestruction); the persistent manager or native
// code destroys it.
class AssetBundle : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(AssetBundle)
    // Hide flags of a new bundle.
    static constexpr int kDefaultHideFlags = 4;

    explicit AssetBundle(MemoryLabel label);
    ~AssetBundle() override;

    bool IsAssetLike() const override { return true; }
    int GetClassID() const override { return kClassID; }

    // Looks the name up lower-cased (ASCII letters only) and walks its entries in order. Each entry
    // whose asset resolves (loaded when needed) is handed to `match`, which answers the object to give
    // back (the asset, or a component of it) or null to go on. On the first answer the entry's preload
    // run is loaded (elements outside the table are skipped) and the answer returned; null when no
    // entry answers.
    using AssetMatch = std::function<Object*(Object& asset)>;
    Object* LoadAsset(const std::string& name, const AssetMatch& match);

    std::vector<PPtr<Object>>& GetPreloadTable() { return m_PreloadTable; }
    AssetBundleContainer& GetContainer() { return m_Container; }
    AssetInfo& GetMainAsset() { return m_MainAsset; }
    std::vector<AssetBundleScriptInfo>& GetScriptCompatibility() { return m_ScriptCompatibility; }
    std::vector<std::pair<int32_t, uint32_t>>& GetClassCompatibility() { return m_ClassCompatibility; }
    uint32_t GetRuntimeCompatibility() const { return m_RuntimeCompatibility; }

    // The archive stream the bundle came from: retained here, released when the bundle goes.
    void SetStream(WebArchiveStream* stream);
    WebArchiveStream* GetStream() const { return m_Stream; }
    // Strings the bundle keeps for its lifetime (freed with it).
    std::vector<std::string>& GetStrings() { return m_Strings; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

private:
    void LoadPreloadRun(const AssetInfo& entry) const;

    std::vector<PPtr<Object>> m_PreloadTable;
    AssetBundleContainer m_Container;
    AssetInfo m_MainAsset;
    std::vector<AssetBundleScriptInfo> m_ScriptCompatibility;
    std::vector<std::pair<int32_t, uint32_t>> m_ClassCompatibility;
    uint32_t m_RuntimeCompatibility = 1;

    WebArchiveStream* m_Stream = nullptr;
    std::vector<std::string> m_Strings;
};
