// A level's occlusion data block loaded by the occlusion runtime stand-in, then, when it loads, written
// back, queried over boxes and given gate states. Malformed input must end in a null load, never a fault.

#include "Platform/Occlusion/OcclusionRuntime.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past its end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    occlusion::Data* loaded = occlusion::LoadData(bytes.data(), bytes.size());
    if (loaded == nullptr)
        return 0;
    std::vector<uint8_t> written;
    loaded->Serialize(written);
    if (written.size() != loaded->GetSize())
        __builtin_trap();
    std::vector<uint8_t> block(occlusion::kQueryBlockSize);
    occlusion::Query* query = occlusion::CreateQuery(block.data(), block.size(), *loaded);
    std::vector<uint32_t> gates(loaded->GetGateStateSize() / 4 + 1, 0x55555555u);
    query->SetGateStates(gates.data());
    for (int g = 0; g < loaded->GetGateCount(); ++g)
        static_cast<void>(query->IsGateOpen(g));
    const occlusion::Plane planes[1] = {{0.0f, 0.0f, 1.0f, 0.0f}};
    std::vector<float> boxes(static_cast<size_t>(loaded->GetObjectCount() < 64 ? loaded->GetObjectCount() : 64) * 6, 1.0f);
    std::vector<int> visible;
    const float eye[3] = {0.0f, 0.0f, 0.0f};
    const float unitBox[6] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    occlusion::OcclusionBuffer buffer;
    static_cast<void>(query->QueryVisibility(planes, 1, eye, boxes.data(), static_cast<int>(boxes.size() / 6), visible,
                                             &buffer));
    static_cast<void>(buffer.IsBoxVisible(boxes.empty() ? unitBox : boxes.data()));
    occlusion::DestroyQuery(query);
    occlusion::FreeData(loaded);
    return 0;
}
