// An asset bundle read from its stored bytes, every entry looked up by its name (each entry's asset
// taken as a live object, so that every stored preload run is walked), then written back. Malformed
// input must end in an empty or partial bundle, never a fault or a walk past the preload table.

#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "Runtime/Core/Threads/Thread.h"
#include "tests/fuzz/AssetBundleFuzzing.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    CreateObjectRegistries();
    CreateObjectEventPool();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AssetBundle bundle(kMemBaseObject);
    DynamicArray<uint8_t> buffer(kMemTempAlloc);
    buffer.Assign(data, data + size);
    ReadObjectFromMemory(bundle, buffer, 0);

    // Live, so that references to it resolve.
    Object::AllocateAndRegisterInstanceID(&bundle);
    std::set<std::string> names;
    for (AssetBundleContainer::Entry& entry : bundle.GetContainer().entries)
    {
        names.insert(entry.first);
        entry.second.asset = PPtr<Object>(&bundle);
    }
    for (const std::string& name : names)
        bundle.LoadAsset(name, [](Object& asset) { return &asset; });

    DynamicArray<uint8_t> written(kMemTempAlloc);
    WriteObjectToMemory(bundle, written, 0);
    RemoveObjectFromRegistry(bundle.GetInstanceID());
    return 0;
}
