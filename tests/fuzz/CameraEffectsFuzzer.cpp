// The stored forms of the per-camera effects, read as the loader reads them from a bundle: the first byte
// picks the class (projector, flare, lens flare, halo, line renderer, trail renderer), the rest are its
// bytes. What was read is then used as the effect uses it (the projector's matrices, the flare's image
// rectangles and its quads drawn on a recording device, the halo's strip, the line drawn without a
// camera) and written back. Malformed input must end in a report or corrected values, never a fault.

#include "Runtime/Camera/FlaresAndHalos/Flare.h"
#include "Runtime/Camera/FlaresAndHalos/Halo.h"
#include "Runtime/Camera/Rendering/Projector.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Particles/LineRenderer.h"
#include "Runtime/Particles/TrailRenderer.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/RecordingGfxDevice.h"

#include <cstddef>
#include <cstdint>

namespace
{
RecordingGfxDevice* gEffectsDevice = nullptr;

template<class T>
void ReadAndWriteBack(T& object, const uint8_t* data, size_t size)
{
    fuzz::ReadObject(object, data, size);
    DynamicArray<uint8_t> written;
    fuzz::WriteObject(object, written);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceEngineReports();
    gEffectsDevice = new RecordingGfxDevice();
    SetGfxDevice(gEffectsDevice);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t kind = data[0] % 6;
    ++data;
    --size;
    switch (kind)
    {
        case 0:
        {
            Projector projector(kMemBaseObject);
            ReadAndWriteBack(projector, data, size);
            projector.CheckConsistency();
            Matrix4x4f uv, distance, clip, culling;
            projector.GetProjectorMatrices(uv, distance, clip, culling);
            break;
        }
        case 1:
        {
            Flare flare(kMemBaseObject);
            ReadAndWriteBack(flare, data, size);
            for (const FlareElement& element : flare.GetElements())
                Flare::GetImageRect(flare.GetTextureLayout(), element.m_ImageIndex, 0.001f, 0.001f);
            FlareEntry entry;
            ChannelAssignments channels;
            flare.Render(Vector3f(1.0f, 1.0f, -5.0f), entry, channels, 1.0f);
            break;
        }
        case 2:
        {
            LensFlare lensFlare(kMemBaseObject);
            ReadAndWriteBack(lensFlare, data, size);
            break;
        }
        case 3:
        {
            Halo halo(kMemBaseObject);
            ReadAndWriteBack(halo, data, size);
            const HaloEntry entry{Vector3f(0.0f, 0.0f, -3.0f), halo.GetColor(), halo.GetSize(), 1, 1};
            Matrix4x4f identity;
            identity.SetIdentity();
            LineStripVertex vertices[HaloManager::kVerticesPerHalo];
            WriteHaloVertices(&entry, 1, identity, ~0u, vertices);
            break;
        }
        case 4:
        {
            LineRenderer line(kMemBaseObject);
            ReadAndWriteBack(line, data, size);
            ChannelAssignments channels;
            line.Render(0, channels);
            break;
        }
        default:
        {
            TrailRenderer trail(kMemBaseObject);
            ReadAndWriteBack(trail, data, size);
            break;
        }
    }
    gEffectsDevice->ClearCalls();
    return 0;
}
