/*
 * Checks that a resource request loads its asset anew on each read, and that a typed load passes
 * its type on and refuses a result of another class. Each test registers RecordingLoad under the
 * engine's load name and clears the shared list before its first load. The loads then write path
 * and type to that list, and the test compares it as a whole, so the number and order of loads
 * count too.
 */
#include "Scripts/Engine/Assets/Resources.h"

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// What the resource load was asked for. The managed side keeps the first function it resolves for a
// name, so this stands in for the engine's load for the rest of this test program.
std::vector<std::string>& Loads()
{
    static std::vector<std::string> loads;
    return loads;
}

VornaEngine::Object* RecordingLoad(dorvan::String* path, dorvan::ReflectionType* type)
{
    Loads().push_back(dorvan::ToUtf8(path) + " as " + (type != nullptr ? type->m_Class->name : "null"));
    // A resource of another class than the one asked for.
    if (dorvan::ToUtf8(path) == "Mislabelled")
        return dorvan::New<VornaEngine::ScriptableObject>();
    // For other paths the load finds nothing, which the callers hand on as null and not as an
    // error.
    return nullptr;
}

TEST(ResourceRequestTest, TheAssetIsLoadedEachTimeItIsRead)
{
    const InternalCallBinding load[] = {{"VornaEngine.Resources::Load", reinterpret_cast<const void*>(&RecordingLoad)}};
    RegisterInternalCalls(load);
    Loads().clear();
    auto* request = dorvan::New<VornaEngine::ResourceRequest>();
    // Path and type are written straight to the fields, in place of an asynchronous load that
    // would fill them.
    request->m_Path = dorvan::NewStringUtf8("Crops/Wheat");
    request->m_Type = dorvan::GetReflectionType(VornaEngine::ScriptableObject::StaticClass());
    EXPECT_EQ(request->GetAsset(), nullptr);
    EXPECT_EQ(request->GetAsset(), nullptr);
    // The untyped load asks for the engine's base class, Object.
    VornaEngine::Resources::LoadAny(dorvan::NewStringUtf8("Barn"));
    EXPECT_EQ(Loads(), (std::vector<std::string>{"Crops/Wheat as ScriptableObject", "Crops/Wheat as ScriptableObject",
                                                 "Barn as Object"}));

    auto* bundleRequest = dorvan::New<VornaEngine::AssetBundleRequest>();
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([&] { bundleRequest->GetAsset(); }))
        << "no bundle";
    EXPECT_TRUE(dorvan::IsSubclassOf(VornaEngine::ResourceRequest::StaticClass(),
                                     VornaEngine::AsyncOperation::StaticClass()));
}

TEST(ResourceRequestTest, TheTypedLoadAsksForItsTypeAndRefusesAnotherClass)
{
    const InternalCallBinding load[] = {{"VornaEngine.Resources::Load", reinterpret_cast<const void*>(&RecordingLoad)}};
    RegisterInternalCalls(load);
    Loads().clear();
    EXPECT_EQ(VornaEngine::Resources::Load<VornaEngine::ScriptableObject>(dorvan::NewStringUtf8("Crops/Corn")), nullptr)
        << "nothing found is null";
    EXPECT_TRUE(mathtest::Raises<dorvan::InvalidCastException>(
        [] { VornaEngine::Resources::Load<VornaEngine::AssetBundle>(dorvan::NewStringUtf8("Mislabelled")); }));
    EXPECT_EQ(Loads(), (std::vector<std::string>{"Crops/Corn as ScriptableObject", "Mislabelled as AssetBundle"}));
}
}  // namespace
