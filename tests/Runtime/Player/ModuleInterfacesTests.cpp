#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

#include <gtest/gtest.h>

namespace
{
TEST(ModuleInterfaces, ASlotHoldsTheLastRegistrationUntilTheCleanUpStoresNull)
{
    IRaycast first, second;
    EXPECT_EQ(GetRaycastInterface(), nullptr) << "no module registered";
    SetRaycastInterface(&first);
    SetRaycastInterface(&second);
    EXPECT_EQ(GetRaycastInterface(), &second) << "registering twice replaces the first pointer";
    SetRaycastInterface(nullptr);
    EXPECT_EQ(GetRaycastInterface(), nullptr);

    IAnimationStateNetworkProvider provider;
    {
        ScopedInstall<IAnimationStateNetworkProvider> install(gAnimationStateNetworkProvider, &provider);
        EXPECT_EQ(GetIAnimationStateNetworkProvider(), &provider);
    }
    EXPECT_EQ(GetIAnimationStateNetworkProvider(), nullptr);
}
}  // namespace
