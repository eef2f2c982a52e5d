#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

#include <gtest/gtest.h>

namespace
{
TEST(ModuleInterfaces, ASlotHoldsTheLastRegistrationUntilTheCleanUpStoresNull)
{
    IRaycast first, second;
    EXPECT_EQ(gRaycastModule.Get(), nullptr) << "no module registered";
    {
        ScopedInstall<IRaycast> registration(gRaycastModule, &first);
        gRaycastModule.Install(&second);
        EXPECT_EQ(gRaycastModule.Get(), &second) << "registering twice replaces the first pointer";
        gRaycastModule.Install(nullptr);
        EXPECT_EQ(gRaycastModule.Get(), nullptr);
    }

    IAnimationStateNetworkProvider provider;
    {
        ScopedInstall<IAnimationStateNetworkProvider> install(gAnimationStateNetworkProvider, &provider);
        EXPECT_EQ(gAnimationStateNetworkProvider.Get(), &provider);
    }
    EXPECT_EQ(gAnimationStateNetworkProvider.Get(), nullptr);
}
}  // namespace
