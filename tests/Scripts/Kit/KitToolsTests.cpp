/*
 * Exercises the kit's static helpers (sound, files, activation, layers, names, reflection calls,
 * clipboard, density scaling) through real objects in a small scene. Each test builds its own
 * objects with the fixture's Make and Attach, calls a helper and checks the returned value or the
 * changed object. Some checks go round the helper to the preference store, the disk or the mixed
 * audio, so a helper is not judged by its own getter alone. Order matters inside a test: the sound
 * volume, the activation flags and the recorded calls carry over from one step to the next.
 */
#include "tests/Scripts/Kit/KitTestScene.h"

#include "Runtime/Core/Files/DataFolders.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace kittest
{
namespace
{
using Kiru::KiruTools;

class KitToolsTest : public KitSceneTest
{
protected:
    dorvan::Array<uint8_t>* Bytes(std::initializer_list<uint8_t> values)
    {
        auto* bytes = dorvan::NewArrayOf<uint8_t>(values.size());
        std::copy(values.begin(), values.end(), bytes->Data());
        return bytes;
    }
    // The loudest sample of the next frames.
    float Peak(uint32_t frames)
    {
        // Samples swing both ways around zero, so the absolute value is compared; a wholly
        // negative signal would otherwise give a peak of 0.
        float peak = 0.0f;
        for (float sample : Mix(frames))
            peak = std::max(peak, std::fabs(sample));
        return peak;
    }
};

TEST_F(KitToolsTest, PlaySoundIsHeardAtItsVolumeTimesTheInterfaceVolume)
{
    auto* listenerObject = Make("listener");
    Attach<VornaEngine::AudioListener>(listenerObject);
    auto* clip = dorvan::Cast<VornaEngine::AudioClip>(ConstantClip(0.5f, 44100));

    KiruTools::SetSoundVolume(0.5f);
    VornaEngine::AudioSource* source = KiruTools::PlaySound(clip, 0.8f, 1.0f);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(VornaEngine::Object::OpEquality(source->GetGameObject(), listenerObject));
    RunFrame();
    // Clip level 0.5, call volume 0.8 and interface volume 0.5 multiply to 0.2. The source sits on
    // the listener's own object, so distance takes nothing away.
    EXPECT_NEAR(Peak(256), 0.5f * 0.8f * 0.5f, 1e-3f);

    // The product must be above 0.01: nothing plays at exactly that, something just above it.
    KiruTools::SetSoundVolume(0.01f);
    EXPECT_EQ(KiruTools::PlaySound(clip), nullptr);
    KiruTools::SetSoundVolume(0.011f);
    EXPECT_NE(KiruTools::PlaySound(clip), nullptr);
    EXPECT_EQ(KiruTools::PlaySound(nullptr), nullptr);
}

TEST_F(KitToolsTest, TheSoundVolumeIsReadOnceAndWrittenOnChange)
{
    VornaEngine::PlayerPrefs::SetFloat(dorvan::NewStringUtf8(KiruTools::kSoundVolumeKey), 0.25f);
    EXPECT_FLOAT_EQ(KiruTools::GetSoundVolume(), 0.25f);
    // This write goes past KiruTools straight to the store. The getter still answers 0.25 because
    // it keeps the value of its first read.
    VornaEngine::PlayerPrefs::SetFloat(dorvan::NewStringUtf8(KiruTools::kSoundVolumeKey), 0.75f);
    EXPECT_FLOAT_EQ(KiruTools::GetSoundVolume(), 0.25f);
    KiruTools::SetSoundVolume(0.6f);
    // The fallback of 1.0 differs from 0.6, so the check fails if the setter changes its kept
    // value without writing the store.
    EXPECT_FLOAT_EQ(VornaEngine::PlayerPrefs::GetFloat(dorvan::NewStringUtf8(KiruTools::kSoundVolumeKey), 1.0f), 0.6f);
}

TEST_F(KitToolsTest, SaveAndLoadJoinTheDataFolderAndTheName)
{
    dorvan::String* name = dorvan::NewStringUtf8("progress.bin");
    // 250 lies beyond the range of a signed byte, so a sign mix-up on the way to disk or back
    // would show.
    ASSERT_TRUE(KiruTools::Save(name, Bytes({1, 2, 3, 250})));
    dorvan::Array<uint8_t>* loaded = KiruTools::Load(name);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(loaded->begin(), loaded->end()), (std::vector<uint8_t>{1, 2, 3, 250}));
    // Saving nothing deletes the file.
    EXPECT_TRUE(KiruTools::Save(name, nullptr));
    EXPECT_EQ(KiruTools::Load(name), nullptr);
    EXPECT_EQ(KiruTools::Load(dorvan::NewStringUtf8("missing.bin")), nullptr);

    // The name is joined to the data folder as it is given, folders and parent steps included.
    std::filesystem::create_directories(folders.PathTo("documents/sub"));
    // The folder has to exist beforehand: Save does not create it, as the failing case at the end
    // of this test shows.
    ASSERT_TRUE(KiruTools::Save(dorvan::NewStringUtf8("sub/file.bin"), Bytes({7})));
    // Read from the disk directly, so that a path mistake shared by Save and Load cannot hide.
    std::ifstream inside(folders.PathTo("documents/sub/file.bin"), std::ios::binary);
    EXPECT_EQ(inside.get(), 7);
    // The file already holds text when Save runs; reading back exactly "new" proves that the old
    // content is replaced and not appended to.
    std::ofstream(folders.PathTo("beside.bin")) << "old";
    ASSERT_TRUE(KiruTools::Save(dorvan::NewStringUtf8("../beside.bin"), Bytes({'n', 'e', 'w'})));
    dorvan::Array<uint8_t>* beside = KiruTools::Load(dorvan::NewStringUtf8("../beside.bin"));
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(std::string(beside->begin(), beside->end()), "new");

    // A file that cannot be created is an error and a false answer.
    Reports().Clear();
    EXPECT_FALSE(KiruTools::Save(dorvan::NewStringUtf8("no-such-folder/file.bin"), Bytes({9})));
    EXPECT_EQ(CountContaining("Could not create the file"), 1);
}

TEST_F(KitToolsTest, ActivationHierarchyAndLayers)
{
    auto* root = Make("root");
    auto* a = Make("a", root);
    auto* b = Make("b", root);
    auto* leaf = Make("leaf", a);
    // Everything starts switched off, so a flag that is on later was set by the helper or by an
    // explicit step here.
    for (auto* object : {root, a, b, leaf})
        object->SetActive(false);

    // With one child active by itself, compatibility activation stops at the object.
    b->SetActive(true);
    KiruTools::Activate(root->GetTransform(), true);
    EXPECT_TRUE(root->GetActiveSelf());
    EXPECT_FALSE(a->GetActiveSelf());
    // Both go back to inactive. Now no child is active by itself, and the same call descends
    // through the whole tree down to the leaf.
    b->SetActive(false);
    root->SetActive(false);
    KiruTools::Activate(root->GetTransform(), true);
    for (auto* object : {root, a, b, leaf})
        EXPECT_TRUE(object->GetActiveSelf()) << dorvan::ToUtf8(object->GetName());
    // Just the direct children are switched. The leaf keeps its own flag, yet GetActive answers
    // false for it because its parent a is off.
    KiruTools::SetActiveChildren(root, false);
    EXPECT_FALSE(a->GetActiveSelf());
    EXPECT_TRUE(leaf->GetActiveSelf());
    EXPECT_FALSE(KiruTools::GetActive(leaf));
    // A bare nullptr has no type to choose an overload by; the cast picks the game object form.
    EXPECT_FALSE(KiruTools::GetActive(static_cast<VornaEngine::GameObject*>(nullptr)));

    EXPECT_EQ(dorvan::ToUtf8(KiruTools::GetHierarchy(leaf)), "root\\a\\leaf");
    EXPECT_EQ(dorvan::ToUtf8(KiruTools::GetHierarchy(nullptr)), "");
    EXPECT_TRUE(VornaEngine::Object::OpEquality(KiruTools::GetRoot(leaf), root));
    EXPECT_TRUE(KiruTools::IsChild(root->GetTransform(), leaf->GetTransform()));
    EXPECT_FALSE(KiruTools::IsChild(b->GetTransform(), leaf->GetTransform()));

    // SetChildLayer leaves the given object alone and changes what is below it, two levels down
    // included. SetLayer also changes the object itself.
    KiruTools::SetChildLayer(root->GetTransform(), 5);
    EXPECT_EQ(root->GetLayer(), 0);
    EXPECT_EQ(leaf->GetLayer(), 5);
    KiruTools::SetLayer(root, 7);
    EXPECT_EQ(root->GetLayer(), 7);
    EXPECT_EQ(leaf->GetLayer(), 7);

    auto* child = KiruTools::AddChild(root);
    EXPECT_TRUE(VornaEngine::Object::OpEquality(child->GetTransform()->GetParent(), root->GetTransform()));
    // The new child takes over its parent's layer, 7 from the call above.
    EXPECT_EQ(child->GetLayer(), 7);
}

// A live game object without a transform (one read from a file that had none, or taken apart while it is
// destroyed) is looked at alone: it has no parents to look in.
TEST_F(KitToolsTest, FindInParentsOfAGameObjectWithoutATransformLooksAtItAlone)
{
    // The native object is produced by hand so that it gets no transform, then reset, loaded and
    // activated before its script wrapper is requested. The two assertions after that confirm the
    // case under test: alive, but without a transform.
    auto* native = static_cast<::GameObject*>(
        ProduceObject(::GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(native, nullptr);
    native->ResetToDefaults();
    native->PostLoad(kAwakeFromCode);
    native->Activate();
    auto* bare = static_cast<VornaEngine::GameObject*>(GetOrCreateScriptingWrapper(native));
    ASSERT_TRUE(VornaEngine::Object::IsAlive(bare));
    ASSERT_EQ(bare->GetTransform(), nullptr);
    EXPECT_EQ(KiruTools::FindInParents<Kiru::UIPanel>(bare), nullptr);
    DestroyObjectImmediate(native, false);
}

TEST_F(KitToolsTest, NamesRandomRangeAndPremultipliedAlpha)
{
    auto* holder = Make("holder");
    auto* probe = Attach<Probe>(holder);
    EXPECT_EQ(dorvan::ToUtf8(KiruTools::GetTypeName(probe)), "KitTest.Probe");
    EXPECT_EQ(dorvan::ToUtf8(KiruTools::GetTypeName(holder->GetTransform())), "Transform");
    // The kit type is named without its UI prefix, while Probe above keeps its namespace.
    EXPECT_EQ(dorvan::ToUtf8(KiruTools::GetTypeName<Kiru::UIEventRelay>()), "EventRelay");
    EXPECT_EQ(dorvan::ToUtf8(KiruTools::GetFuncName(probe, dorvan::NewStringUtf8("Ping"))), "KitTest.Probe/Ping");
    // The pointer stays non-null after the destruction. The answer "Null" therefore has to come
    // from the engine's idea of a living object, not from a plain pointer test.
    VornaEngine::Object::DestroyImmediate(probe);
    EXPECT_EQ(dorvan::ToUtf8(KiruTools::GetTypeName(probe)), "Null");

    // Both ends belong to the range: 5 to 5 can give only 5, and 0 to 1 has to give both values.
    // With even odds, 200 draws miss one of them with a chance of 2 to the power of -199.
    EXPECT_EQ(KiruTools::RandomRange(5, 5), 5);
    bool seen[2] = {false, false};
    for (int i = 0; i < 200; ++i)
    {
        const int32_t value = KiruTools::RandomRange(0, 1);
        ASSERT_TRUE(value == 0 || value == 1);
        seen[value] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);

    // Colour channels are multiplied by alpha, 1.0 x 0.5 = 0.5 and 0.5 x 0.5 = 0.25, while alpha
    // itself stays 0.5.
    const VornaEngine::Color premultiplied = KiruTools::ApplyPremultipliedAlpha(VornaEngine::Color(1.0f, 0.5f, 0.2f, 0.5f));
    EXPECT_FLOAT_EQ(premultiplied.r, 0.5f);
    EXPECT_FLOAT_EQ(premultiplied.g, 0.25f);
    EXPECT_FLOAT_EQ(premultiplied.a, 0.5f);
    // Halves go to the even neighbour: 0.5 to 0, 1.5 to 2, -2.5 to -2. Rounding away from zero
    // would give 1, 2 and -3.
    EXPECT_EQ(KiruTools::Round(VornaEngine::Vector3(0.5f, 1.5f, -2.5f)), VornaEngine::Vector3(0.0f, 2.0f, -2.0f));
}

TEST_F(KitToolsTest, ExecuteFindsNonPublicMethodsOnBaseClassesDepthFirst)
{
    auto* root = Make("root");
    auto* child = Make("child", root);
    Attach<Probe>(root);
    Attach<Probe>(child);
    // One entry comes from the root's probe and one from the child's, so the call reaches the
    // components below the given object too.
    KiruTools::ExecuteAll<Probe>(root, dorvan::NewStringUtf8("Hidden"));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Hidden", "Hidden"}));
    Calls().clear();
    KiruTools::Execute<Probe>(root, dorvan::NewStringUtf8("Take"));  // takes an argument: not run
    // A name that no method bears is passed over quietly, just like a method with the wrong
    // signature.
    KiruTools::Execute<Probe>(root, dorvan::NewStringUtf8("Nothing"));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(KitToolsTest, TheClipboardRoundTripsThroughTheCopyBuffer)
{
    for (const char* text : {"Farm 42", "two\nlines", "\xC3\xA9t\xC3\xA9"})
    {
        KiruTools::SetClipboard(dorvan::NewStringUtf8(text));
        EXPECT_EQ(dorvan::ToUtf8(KiruTools::GetClipboard()), text);
    }
    // Nothing to select: the buffer keeps what it had.
    KiruTools::SetClipboard(dorvan::NewStringUtf8("kept"));
    KiruTools::SetClipboard(dorvan::NewStringUtf8(""));
    KiruTools::SetClipboard(nullptr);
    EXPECT_EQ(dorvan::ToUtf8(KiruTools::GetClipboard()), "kept");
}

TEST_F(KitToolsTest, DpiAdjustmentWithoutAReportedDensity)
{
    // No screen reports a density here; the player's platform counts as 160 dots per inch.
    EXPECT_EQ(Kiru::KiruMathUtil::AdjustByDPI(30.0f), 18);
    // The first result is 30 x 0.6 = 18. The same factor gives 9 for 15, yet 10 is expected, so
    // the result is more than a plain scaling.
    EXPECT_EQ(Kiru::KiruMathUtil::AdjustByDPI(15.0f), 10);
}
}  // namespace
}  // namespace kittest
