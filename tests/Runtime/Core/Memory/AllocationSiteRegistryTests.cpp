/*
 * Follows the registry's byte total while an outside allocation is registered, registered again
 * and unregistered, measuring against the starting total because other entries may already exist.
 */
#include "Runtime/Core/Memory/MemoryFunctions.h"

#include "MemoryTestSupport.h"

#include <gtest/gtest.h>

TEST(AllocationSiteRegistry, RecordsAndForgetsExternalAllocations)
{
    const size_t before = GetRegisteredAllocationSiteBytes();
    int texture = 0;
    RegisterAllocationSite(&texture, 4096, nullptr, "Texture.cpp", 10);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before + 4096);

    ConsoleCapture console;
    // The second registration is reported and otherwise ignored, so the first size and call site
    // stand and the total does not grow by 100.
    RegisterAllocationSite(&texture, 100, nullptr, "Other.cpp", 20);
    char expected[256];
    snprintf(expected, sizeof(expected), "allocation 0x%p already registered @ Texture.cpp:l10 size 4096; now calling from Other.cpp:l20 size 100?",
             static_cast<void*>(&texture));
    EXPECT_NE(console.Text().find(expected), std::string::npos) << console.Text();
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before + 4096);

    UnregisterAllocationSite(&texture, "Texture.cpp", 30);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before);
    UnregisterAllocationSite(&texture, "Texture.cpp", 31);  // no longer registered: ignored
    UnregisterAllocationSite(nullptr, "Texture.cpp", 32);
    EXPECT_EQ(GetRegisteredAllocationSiteBytes(), before);
}
