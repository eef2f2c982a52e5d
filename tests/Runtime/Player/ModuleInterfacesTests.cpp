#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"

#include <gtest/gtest.h>

namespace
{
class NoStatesProvider : public IAnimationStateNetworkProvider
{
public:
    int GetStateCount(Object&) override { return 0; }
    void WriteStates(Object&, AnimationStateSyncRecord*, int) override {}
    void ReadStates(Object&, const AnimationStateSyncRecord*, int) override {}
};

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

    NoStatesProvider provider;
    {
        ScopedInstall<IAnimationStateNetworkProvider> install(gAnimationStateNetworkProvider, &provider);
        EXPECT_EQ(gAnimationStateNetworkProvider.Get(), &provider);
    }
    EXPECT_EQ(gAnimationStateNetworkProvider.Get(), nullptr);
}
}  // namespace
