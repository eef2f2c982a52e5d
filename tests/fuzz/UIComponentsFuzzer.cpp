// UI components under a canvas read from stored bytes (a raw image, a layout element, a graphic
// raycaster), then laid out, rebuilt, drawn, raycast and written back. Malformed input must give engine
// reports or managed exceptions, never a fault.

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ManagedFuzzing.h"
#include "tests/fuzz/UIComponentsFuzzing.h"

#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>

namespace
{
uifuzz::UiComponentsScene* gUiScene = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::UseManagedCollector(argc, argv);
    gUiScene = new uifuzz::UiComponentsScene();
    {
        // The scene lives for the whole process. The layout groups' native margin records are held only
        // by managed objects, whose heap the leak checker does not scan.
        __lsan::ScopedDisabler keptForTheProcess;
        gUiScene->Start(true);
    }
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ManagedInput input;
    if (size > 1 << 16)
        return -1;
    try
    {
        gUiScene->Read(data, size);
        gUiScene->Frame();
        gUiScene->image()->SizeToContent();
    }
    catch (const dorvan::ManagedThrow&)
    {
        // A stored reference to an object of the wrong kind, for one: the caller of the frame sees this.
    }
    gUiScene->Write();
    return 0;
}
