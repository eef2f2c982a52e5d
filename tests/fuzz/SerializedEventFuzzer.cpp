// A component's serialized events read from stored bytes: the saved listeners are turned into calls on
// the first invocation (method search, parameter type by saved name, fixed arguments), every event is
// invoked, and the fields are written back. Malformed input must give engine reports or managed
// exceptions, never a fault.

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ManagedFuzzing.h"
#include "tests/fuzz/SerializedEventFuzzing.h"

#include <cstddef>
#include <cstdint>

namespace
{
eventfuzz::LampScene* gScene = nullptr;

template<class Body>
void Guarded(Body body)
{
    try
    {
        body();
    }
    catch (const dorvan::ManagedThrow&)
    {
        // A listener that does not fit, or arguments of the wrong kind: the event's caller sees this.
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::UseManagedCollector(argc, argv);
    gScene = new eventfuzz::LampScene();
    gScene->Start();
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ManagedInput input;
    if (size > 1 << 16)
        return -1;
    gScene->Read(data, size);
    eventfuzz::Lamp* lamp = gScene->GetLamp();
    VornaEngine::GameObject* holder = lamp->GetGameObject();
    if (lamp->m_OnLit != nullptr)
        Guarded([&] { lamp->m_OnLit->Invoke(); });
    if (lamp->m_OnDim != nullptr)
        Guarded([&] { lamp->m_OnDim->Invoke(0.5f); });
    if (lamp->m_OnTag != nullptr)
        Guarded([&] { lamp->m_OnTag->Invoke(holder, dorvan::NewStringUtf8("tag")); });
    gScene->Write();
    return 0;
}
