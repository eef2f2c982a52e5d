// Game code's view of engine objects, components, transforms, delayed calls and logging, through the
// managed engine classes over the engine's own calls and the frames of the player loop.

#include "Runtime/Player/RectTransform.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Diagnostics/StackTraceUtility.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/UI/RectTransform.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"
#include "tests/support/ScriptingSceneTest.h"

#include <string>
#include <vector>

namespace
{
using dorvan::NewStringUtf8;
namespace VE = VornaEngine;

// One log shared by every Farmer. It lives across tests, so the fixture empties it on registration
// and TakeHeard empties it after each reading.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// A script as game code writes it: it records what reaches it.
class Farmer : public VE::ScriptBehaviour
{
    DORVAN_CLASS(Farmer)
public:
    // Logs the name of the object that heard the call and the text it was given, for example
    // "Farm:hay".
    void Ping(dorvan::Object* value) { Heard().push_back(GetNameUtf8() + ":" + dorvan::ToUtf8(dorvan::As<dorvan::String>(value))); }
    void Harvest() { Heard().push_back(GetNameUtf8() + ":harvest"); }
    // Destroys the first child of its game object when it hears a broadcast.
    void Clear()
    {
        // The entry is written before the destruction below, so the log shows who cleared even
        // when a later receiver is already gone.
        Heard().push_back(GetNameUtf8() + ":clear");
        VE::Transform* transform = GetTransform();
        // A game object without children only logs. GetChild raises for an index past the last
        // child, so the count has to be checked first.
        if (transform->GetChildCount() > 0)
            VE::Object::DestroyImmediate(transform->GetChild(0)->GetGameObject());
    }

private:
    std::string GetNameUtf8() { return dorvan::ToUtf8(GetName()); }
};

// A script class of which no object exists.
class Scarecrow : public VE::ScriptBehaviour
{
    DORVAN_CLASS(Scarecrow)
};

// Messages and delayed calls find these methods by the strings given here, so "Harvest" in a test
// has to match the registered spelling and not just the C++ name.
DORVAN_DEFINE_CLASS(Farmer, "Game", "Farmer", "Game", VE::ScriptBehaviour)
{
    c.Method<&Farmer::Ping>("Ping");
    c.Method<&Farmer::Harvest>("Harvest");
    c.Method<&Farmer::Clear>("Clear");
}
// The body is empty because Scarecrow adds no methods; it is defined so that searches have a known
// type with no instances.
DORVAN_DEFINE_CLASS(Scarecrow, "Game", "Scarecrow", "Game", VE::ScriptBehaviour) {}

class EngineObjectApiTest : public ScriptingSceneTest
{
protected:
    // Clearing the log along with the registration keeps entries of an earlier test out of the
    // next one's expectations.
    void RegisterManagedClasses() override
    {
        dorvan::RegisterClasses({&Farmer::StaticClass, &Scarecrow::StaticClass});
        Heard().clear();
    }
    void RegisterFixtureClasses() override { TextAsset::RegisterClass(); }
    void SetUp() override
    {
        // The base set-up has to come first, because the script asset lookup below already uses
        // its manager.
        ScriptingSceneTest::SetUp();
        // Farmer needs a script asset before Hire can add it as a component. One is created only
        // when the lookup finds none, so there are no duplicates.
        if (manager->FindScriptAssetForClass(Farmer::StaticClass()) == nullptr)
            CreateScriptAssetForClass(Farmer::StaticClass());
    }

    // Makes a game object from managed code. The false passed to SetParent keeps the child's local
    // placement instead of its world placement.
    VE::GameObject* Make(const char* name, VE::GameObject* parent = nullptr)
    {
        auto* made = VE::GameObject::New(NewStringUtf8(name));
        if (parent != nullptr)
            made->GetTransform()->SetParent(parent->GetTransform(), false);
        return made;
    }
    // Reaches the engine's own object behind a managed reference. The cast is unchecked: pass only
    // a live game object, never a component.
    static GameObject* Native(VE::Object* object) { return static_cast<GameObject*>(object->m_CachedPtr); }
    // Adds a Farmer the way game code does, by reflection type, and returns the managed script. It
    // can be called more than once on the same game object.
    Farmer* Hire(VE::GameObject* gameObject)
    {
        return dorvan::Cast<Farmer>(gameObject->AddComponent(VE::TypeOf<Farmer>()));
    }
    // Joins the entries with single spaces and empties the log, so each expectation covers only
    // what was heard since the previous call. With nothing heard it returns an empty text.
    std::string TakeHeard()
    {
        std::string text;
        for (const std::string& entry : Heard())
            text += (text.empty() ? "" : " ") + entry;
        Heard().clear();
        return text;
    }

    // As a member it puts the script component rules in place when the fixture is constructed,
    // before SetUp and any AddComponent call.
    ScopedInstall<IScriptComponentRules> m_Rules{gScriptComponentRules, &GetScriptComponentRules()};
};

// Follows one reference from alive to destroyed, then compares the null-like, live and aliased
// cases with each other.
TEST_F(EngineObjectApiTest, ADestroyedObjectIsNullLikeAfterTheFrameAndKeepsItsInstanceID)
{
    auto* barn = Make("Barn");
    auto* shed = Make("Shed");
    Farmer* farmer = Hire(barn);
    // Read while the farmer is alive, to compare with what the dead reference answers after the
    // frame.
    const int32_t id = farmer->GetInstanceID();
    ASSERT_NE(id, 0);

    // Destroy only queues the object: it still counts as alive on the next line and is gone once
    // the frame has run.
    VE::Object::Destroy(farmer);
    EXPECT_TRUE(VE::Object::IsAlive(farmer)) << "queued for the end of the frame";
    RunFrame();
    EXPECT_FALSE(VE::Object::IsAlive(farmer));
    EXPECT_TRUE(VE::Object::OpEquality(farmer, nullptr));
    EXPECT_EQ(farmer->GetInstanceID(), id);
    // The hash is the instance ID, so it stays the same after destruction.
    EXPECT_EQ(farmer->GetHashCode(), id);

    // Unlike Destroy this needs no frame, so the shed is null-like at once. It and the farmer have
    // different IDs and still compare equal, because both are gone.
    VE::Object::DestroyImmediate(shed);
    EXPECT_TRUE(VE::Object::OpEquality(farmer, shed)) << "two null-like references are equal";
    EXPECT_TRUE(VE::Object::OpInequality(shed, barn)) << "a null-like one never equals a live one";
    EXPECT_FALSE(VE::Object::OpEquality(barn, nullptr));

    // A second managed reference naming the same engine object.
    auto* alias = dorvan::New<VE::GameObject>();
    // Only the ID is copied and no engine pointer is set, so the equality below has to come from
    // the instance ID.
    alias->m_InstanceID = barn->GetInstanceID();
    EXPECT_TRUE(VE::Object::OpEquality(alias, barn));
    EXPECT_TRUE(barn->Equals(alias));

    // The same kind of argument gives opposite answers: the live barn differs from null, while the
    // destroyed shed equals it.
    EXPECT_FALSE(barn->Equals(NewStringUtf8("Barn"))) << "a non-engine argument counts as null";
    EXPECT_TRUE(shed->Equals(NewStringUtf8("Shed")));
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

// A null source and a destroyed source fail differently: null raises ArgumentException, a
// destroyed object raises NullReferenceException.
TEST_F(EngineObjectApiTest, CloningChecksTheReferenceAndTheEngineChecksTheObject)
{
    auto* barn = Make("Barn");
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>([] { VE::Object::Clone(nullptr); }));
    EXPECT_TRUE(mathtest::Raises<dorvan::ArgumentException>(
        [] { VE::Object::Instantiate(nullptr, VE::Vector3(), VE::Quaternion::identity()); }));

    // Instantiate answers a plain object reference, so the copy is cast before its game object
    // members are used.
    auto* copy = dorvan::Cast<VE::GameObject>(
        VE::Object::Instantiate(barn, VE::Vector3(1, 2, 3), VE::Quaternion::identity()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dorvan::ToUtf8(copy->GetName()), "Barn(Clone)");
    EXPECT_EQ(copy->GetTransform()->GetPosition(), VE::Vector3(1, 2, 3));

    // This has to follow the checks on the copy, since it removes the source they were made from.
    VE::Object::DestroyImmediate(barn);
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([&] { VE::Object::Clone(barn); }))
        << "a destroyed but non-null source reaches the engine";
}

// A search for a registered type without instances answers null, while the array form is checked
// with exactly one Farmer loaded.
TEST_F(EngineObjectApiTest, FindingByTypeAnswersNullWhenNothingIsLoaded)
{
    Farmer* farmer = Hire(Make("Barn"));
    EXPECT_EQ(VE::Object::FindObjectOfType(VE::TypeOf<Scarecrow>()), nullptr);
    EXPECT_EQ(VE::Object::FindObjectOfType(VE::TypeOf<Farmer>()), farmer);
    // The typed form returns an array of Farmer references, so its element compares directly with
    // the hired one without a cast.
    dorvan::Array<Farmer*>* farmers = VE::Object::FindObjectsOfType<Farmer>();
    ASSERT_NE(farmers, nullptr);
    ASSERT_EQ(farmers->Length(), 1u);
    EXPECT_EQ((*farmers)[0], farmer);
}

// Uses a chain of farm, barn and loft with one Farmer on each, so the number found tells which
// levels a search visited.
TEST_F(EngineObjectApiTest, TypedAccessorsTestOrCastAndTheirFlagsDecideWhatIsFound)
{
    auto* farm = Make("Farm");
    auto* barn = Make("Barn", farm);
    auto* loft = Make("Loft", barn);
    Farmer* onFarm = Hire(farm);
    Farmer* inBarn = Hire(barn);
    Farmer* inLoft = Hire(loft);

    EXPECT_EQ(farm->GetComponent<Farmer>(), onFarm);
    EXPECT_EQ(Make("Empty")->GetComponent<Farmer>(), nullptr);
    // Asking a component gives the same answer as asking its game object, here the shared
    // transform.
    EXPECT_EQ(onFarm->GetComponent<VE::Transform>(), farm->GetTransform());
    // Searches down and up both start at the receiver, so each of these answers its own script.
    EXPECT_EQ(onFarm->GetComponentInChildren<Farmer>(), onFarm);
    EXPECT_EQ(inLoft->GetComponentInParent<Farmer>(), inLoft);

    // Switching the barn off also takes the loft below it out of the active tree. That leaves 1 of
    // the 3 Farmers for the default search, while passing true finds all 3.
    Native(barn)->SetActive(false);
    EXPECT_EQ(farm->GetComponentsInChildren<Farmer>()->Length(), 1u) << "inactive children are skipped";
    EXPECT_EQ(farm->GetComponentsInChildren<Farmer>(true)->Length(), 3u);
    auto* list = dorvan::List<Farmer*>::New();
    inBarn->GetComponents<Farmer>(list);
    ASSERT_EQ(list->Count(), 1) << "the component list form includes an inactive receiver";
    EXPECT_EQ((*list)[0], inBarn);

    // The barn must be active again before the upward search, which is told to leave out inactive
    // objects.
    Native(barn)->SetActive(true);
    // The list still holds one entry from the previous call. A count of 3 and not 4 shows that the
    // call replaces the contents instead of appending.
    loft->GetComponentsInParent<Farmer>(false, list);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ((*list)[0], inLoft) << "the receiver's own first";
    // The order runs from the receiver outwards: loft, barn, farm.
    EXPECT_EQ((*list)[2], onFarm);

    // Still 1, because the second Farmer is added to the farm only at the end of the test.
    EXPECT_EQ(farm->GetComponents<Farmer>()->Length(), 1u);
    EXPECT_EQ(onFarm->GetComponents<VE::Component>()->Length(), 2u) << "the transform and the script";
    EXPECT_EQ(onFarm->GetComponentInChildren<Scarecrow>(), nullptr) << "nothing found is null, not a cast failure";
    EXPECT_EQ(onFarm->GetCamera(), nullptr);
    // The game object's own shortcuts ask the engine about that game object.
    EXPECT_EQ(farm->GetLight(), nullptr);
    EXPECT_EQ(farm->GetRenderer(), nullptr);
    EXPECT_EQ(farm->GetAudio(), nullptr);

    // The farm already has a Farmer, so this also shows that a second script of the same class is
    // accepted.
    auto* typed = dorvan::Cast<Farmer>(farm->AddComponent<Farmer>());
    EXPECT_NE(typed, nullptr);
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

// Separates three states: a disabled behaviour still gets broadcasts, a destroyed child and an
// inactive game object don't.
TEST_F(EngineObjectApiTest, BehavioursSwitchAndBroadcastsReachDisabledOnesButNotDestroyedChildren)
{
    auto* farm = Make("Farm");
    auto* barn = Make("Barn", farm);
    auto* field = Make("Field", farm);
    Farmer* onFarm = Hire(farm);
    Farmer* inBarn = Hire(barn);
    Hire(field);
    // This disables only the script; its game object stays active, which is why the broadcast
    // below still reaches it.
    inBarn->SetEnabled(false);
    EXPECT_FALSE(inBarn->GetEnabled());
    EXPECT_FALSE(inBarn->GetIsActiveAndEnabled());
    EXPECT_TRUE(onFarm->GetIsActiveAndEnabled());

    // The entries come in tree order: the receiver first, then its children in sibling order.
    onFarm->BroadcastMessage(NewStringUtf8("Ping"), NewStringUtf8("hay"), VE::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(TakeHeard(), "Farm:hay Barn:hay Field:hay") << "disabled behaviours hear it too";

    // The farm hears it first and destroys its first child, the barn, while the broadcast is under
    // way. The field is still reached, and having no children it only logs.
    onFarm->BroadcastMessage(NewStringUtf8("Clear"), VE::SendMessageOptions::DontRequireReceiver);
    EXPECT_EQ(TakeHeard(), "Farm:clear Field:clear") << "the barn went before its turn";
    EXPECT_FALSE(VE::Object::IsAlive(barn));

    Native(field)->SetActive(false);
    // The farm itself answers, so RequireReceiver is satisfied and no report appears although the
    // field is skipped.
    onFarm->BroadcastMessage(NewStringUtf8("Harvest"), nullptr, VE::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(TakeHeard(), "Farm:harvest") << "no behaviour of an inactive game object";
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

// Builds up one small tree step by step. Later checks depend on the sibling order left by earlier
// ones, so the steps can't be rearranged freely.
TEST_F(EngineObjectApiTest, TransformsMoveReparentFindAndEnumerateTheirChildren)
{
    auto* farm = Make("Farm");
    VE::Transform* root = farm->GetTransform();
    root->SetPosition(VE::Vector3(10, 0, 0));
    EXPECT_EQ(root->GetForward(), VE::Vector3(0, 0, 1));
    auto* barn = Make("Barn");
    barn->GetTransform()->SetPosition(VE::Vector3(12, 0, 0));
    // The form without a flag keeps the world placement: world x 12 under a parent at x 10 becomes
    // local x 2.
    barn->GetTransform()->SetParent(root);
    EXPECT_EQ(barn->GetTransform()->GetLocalPosition(), VE::Vector3(2, 0, 0)) << "keeps the world placement";
    EXPECT_EQ(barn->GetTransform()->GetParent(), root);
    // With the root at x 10 and not rotated, local x 1 maps to world x 11, and the inverse below
    // maps it back.
    EXPECT_EQ(root->TransformPoint(1, 0, 0), VE::Vector3(11, 0, 0));
    EXPECT_EQ(root->InverseTransformPoint(VE::Vector3(11, 0, 0)), VE::Vector3(1, 0, 0));

    auto* shed = Make("Shed");
    shed->GetTransform()->SetParent(root, false);
    EXPECT_EQ(shed->GetTransform()->GetPosition(), VE::Vector3(10, 0, 0)) << "keeps the local placement";
    // The shed was added after the barn, so this changes the order to Shed, Barn. The enumeration
    // at the end relies on the shed being first.
    shed->GetTransform()->SetAsFirstSibling();
    EXPECT_EQ(root->GetChild(0), shed->GetTransform());
    EXPECT_EQ(root->GetChildCountByCall(), 2);

    // Two children named "Barn": the path goes on under the second when the first has no "Loft".
    auto* secondBarn = Make("Barn", farm);
    auto* loft = Make("Loft", secondBarn);
    EXPECT_EQ(root->Find(NewStringUtf8("Barn/Loft")), loft->GetTransform());
    // Neither barn has a child of this name, so the search fails with null after trying both.
    EXPECT_EQ(root->Find(NewStringUtf8("Barn/Cellar")), nullptr);
    EXPECT_EQ(root->Find(NewStringUtf8("")), root);

    // The root has three children by now, so 0 to 2 are valid and 3 is the first index past the
    // end.
    EXPECT_TRUE(mathtest::Raises<VE::VornaException>([&] { root->GetChild(3); }, "Transform child out of bounds"));

    // Destroying children while enumerating ends the walk early instead of failing.
    VE::ChildEnumerator* children = root->GetEnumerator();
    std::vector<std::string> seen;
    // Expects two steps for three children, which fits a position that rises while the children
    // shift down. After Shed goes two are left and position 1 is the last Barn; after that goes
    // one is left and position 2 is past the end.
    while (children->MoveNext())
    {
        auto* child = dorvan::Cast<VE::Transform>(children->GetCurrent());
        seen.push_back(dorvan::ToUtf8(child->GetName()));
        VE::Object::DestroyImmediate(child->GetGameObject());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Shed", "Barn"}));
    EXPECT_EQ(root->GetChildCount(), 1);
    // Reset goes back to before the first child, so the one that survived the loop is found.
    children->Reset();
    EXPECT_TRUE(children->MoveNext());
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

// Reparents through several calls and checks that one warning comes from the first and none from
// the others, with the new parent set each time.
TEST_F(EngineObjectApiTest, TheParentPropertyWarnsForARectTransformAndStillReparentsIt)
{
    auto* canvas = Make("Canvas");
    auto* button = Make("Button");
    // The rect transform is made on the engine's side and appended straight to the native game
    // object, then reached from managed code through its wrapper.
    RectTransform* rect =
        static_cast<RectTransform*>(ProduceObject(RectTransform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    Native(button)->AppendComponentNoChecks(rect);
    auto* managedRect = dorvan::As<VE::RectTransform>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(rect)));
    ASSERT_NE(managedRect, nullptr);

    managedRect->SetParent(canvas->GetTransform());
    std::vector<ConsoleCapture::Report> reports = Reports().Reports();
    ASSERT_EQ(reports.size(), 1u) << Reports().Text();
    EXPECT_EQ(reports[0].mode, 0x4200u) << "a warning";
    EXPECT_EQ(reports[0].instanceID, managedRect->GetInstanceID()) << "with the rect transform as context";
    EXPECT_EQ(managedRect->GetParent(), canvas->GetTransform());

    // Dropping the expected warning here lets the last check require that nothing more was
    // reported.
    Reports().Clear();
    // Detaches through the form with a flag, which doesn't warn even for a rect transform.
    managedRect->SetParent(nullptr, true);
    auto* barn = Make("Barn");
    barn->GetTransform()->SetPosition(VE::Vector3(3.0f, 0.0f, 0.0f));
    managedRect->SetPosition(VE::Vector3(5.0f, 1.0f, 0.0f));
    // The barn is at x 3 and the rect transform at world x 5, so keeping the world placement gives
    // local x 2. The comparisons allow for float rounding.
    managedRect->SetParentKeepingWorld(barn->GetTransform());
    EXPECT_EQ(managedRect->GetParent(), barn->GetTransform());
    EXPECT_NEAR(managedRect->GetPosition().x, 5.0f, 1e-5f) << "the world placement stays";
    EXPECT_NEAR(managedRect->GetLocalPosition().x, 2.0f, 1e-5f);
    auto* plain = Make("Plain");
    // The same call as the one that warned, but on a plain transform, so it has to stay silent.
    plain->GetTransform()->SetParent(canvas->GetTransform());
    EXPECT_TRUE(Reports().Reports().empty()) << "only the parent property of the exact class warns: " << Reports().Text();
}

// Checks a delayed call on both sides of its due time, then a coroutine start that an inactive
// game object refuses.
TEST_F(EngineObjectApiTest, DelayedCallsAndCoroutinesRunAcrossFramesOfTheLoop)
{
    Farmer* farmer = Hire(Make("Barn"));
    farmer->Invoke(NewStringUtf8("Harvest"), 0.1f);
    RunFrame();
    RunFrame();
    EXPECT_EQ(TakeHeard(), "") << "0.04 s have passed";
    // Each frame adds 0.02 s, so twelve frames make 0.24 s. That is more than twice the delay, so
    // a call that repeated would show up a second time.
    for (int i = 0; i < 10; ++i)
        RunFrame();
    EXPECT_EQ(TakeHeard(), "Barn:harvest") << "once";

    Native(farmer->GetGameObject())->SetActive(false);
    EXPECT_EQ(farmer->StartCoroutineByName(NewStringUtf8("Harvest")), nullptr);
    EXPECT_EQ(Reports().CountReports("Coroutine 'Harvest' couldn't be started because the the game object 'Barn' is "
                                     "inactive!"),
              1)
        << Reports().Text();
}

// Each logging call gives one report in call order, so the indexes below follow the five calls.
TEST_F(EngineObjectApiTest, LogEntriesCarryTheirLevelsModesAndContexts)
{
    auto* barn = Make("Barn");
    VE::Debug::Log(nullptr);
    // A boxed value is logged through its text conversion, here "42".
    VE::ScriptBehaviour::LogMessage(dorvan::BoxValue<int32_t>(42));
    VE::Debug::LogLevel2(NewStringUtf8("broken fence"));
    VE::Debug::LogLevel1(NewStringUtf8("dry soil"), barn);
    VE::Debug::LogLevel2(barn);
    std::vector<ConsoleCapture::Report> reports = Reports().Reports();
    ASSERT_EQ(reports.size(), 5u) << Reports().Text();
    EXPECT_EQ(reports[0].message, "Null");
    EXPECT_EQ(reports[0].mode, 0x4400u);
    EXPECT_EQ(reports[1].message, "42");
    EXPECT_EQ(reports[2].mode, 0x4100u) << "level 2 is an error";
    EXPECT_EQ(reports[3].mode, 0x4200u) << "level 1 is a warning";
    EXPECT_EQ(reports[3].instanceID, barn->GetInstanceID());
    EXPECT_EQ(reports[4].message, dorvan::ToUtf8(barn->ToString())) << "an object's own text conversion";
    EXPECT_NE(reports[4].message.find("Barn"), std::string::npos) << reports[4].message;

    Reports().Clear();
    // Plain Log accepts null and writes "Null", but the two levelled forms raise instead, with or
    // without a context object.
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([] { VE::Debug::LogLevel1(nullptr); }));
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([&] { VE::Debug::LogLevel2(nullptr, barn); }));
    VE::Debug::DrawLine(VE::Vector3(), VE::Vector3(1, 1, 1), VE::Color::red());
    EXPECT_TRUE(Reports().Reports().empty()) << "nothing logged: " << Reports().Text();
}

// Kept at namespace level because the handler is bound as a plain function and has no object to
// hold its result.
std::string s_Received;

// Writes each entry as message, trace and kind, for example "rain|at Farm|2;". The closing
// semicolon would make a second delivery visible.
void TakeLogEntry(dorvan::String* message, dorvan::String* trace, int32_t kind)
{
    s_Received += dorvan::ToUtf8(message) + "|" + dorvan::ToUtf8(trace) + "|" + std::to_string(kind) + ";";
}

TEST_F(EngineObjectApiTest, TheLogHandlerSlotIsHonouredWhenSet)
{
    VE::Application::CallLogCallback(NewStringUtf8("a"), NewStringUtf8("b"), 3);  // empty slot: nothing

    s_Received.clear();
    VE::Application::s_LogCallbackHandler = VE::LogCallback::Bind<&TakeLogEntry>();
    VE::Application::CallLogCallback(NewStringUtf8("rain"), NewStringUtf8("at Farm"), 2);
    // The slot is static and would outlast the test, so it is emptied again before the result is
    // checked.
    VE::Application::s_LogCallbackHandler = nullptr;
    EXPECT_EQ(s_Received, "rain|at Farm|2;");
}

// Both ways of loading an unknown level report it, which accounts for the two matching lines. The
// asynchronous form also answers null.
TEST_F(EngineObjectApiTest, TheApplicationAnswersAsTheIOSPlayerAndRefusesUnknownLevels)
{
    EXPECT_FALSE(VE::Application::GetIsEditor());
    EXPECT_EQ(VE::Application::GetPlatform(), VE::Application::kPlatformIPhonePlayer);
    EXPECT_EQ(VE::Application::LoadLevelAsync(NewStringUtf8("Moon")), nullptr);
    VE::Application::LoadLevel(NewStringUtf8("Moon"));
    EXPECT_EQ(Reports().LinesContaining("Level 'Moon' (-1) couldn't be loaded"), 2) << Reports().Text();

    // An operation a script made has no engine operation: finalising it gives nothing back and raises nothing.
    auto* operation = dorvan::New<VE::AsyncOperation>();
    operation->Finalize();
    EXPECT_EQ(operation->m_Ptr, nullptr);
}

TEST_F(EngineObjectApiTest, TheFrameClockAndTheRandomRange)
{
    const int32_t frame = VE::Time::GetFrameCount();
    RunFrame(0.25);
    EXPECT_EQ(VE::Time::GetFrameCount(), frame + 1);
    // The managed clock is compared with the engine's own time manager and not with the 0.25
    // passed to the frame.
    EXPECT_FLOAT_EQ(VE::Time::GetDeltaTime(), time->GetDeltaTime());
    EXPECT_FLOAT_EQ(VE::Time::GetTime(), static_cast<float>(time->GetCurrentTime()));
    // Repeated because the results are random: a single draw could land inside the range by luck.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(VE::Random::Range(0, 1), 0) << "the maximum is never answered";
        EXPECT_EQ(VE::Random::Range(7, 7), 7);
        // With the bounds reversed the first is still included and the second still left out, so
        // the answers run from 6 to 10.
        const int32_t down = VE::Random::Range(10, 5);
        EXPECT_TRUE(down > 5 && down <= 10) << down;
    }
}

TEST_F(EngineObjectApiTest, ATextAssetAnswersItsTextUpToAZeroAndAllItsBytes)
{
    TextAsset* asset = Produce<TextAsset>();
    // The length is given because the literal contains a zero: 4 letters, the zero and 6 letters
    // make 11 bytes. Without it the string would end after "oats".
    asset->SetScriptText(std::string("oats\0barley", 11));
    auto* managed = dorvan::Cast<VE::TextAsset>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(asset)));
    ASSERT_NE(managed, nullptr);
    EXPECT_EQ(dorvan::ToUtf8(managed->GetText()), "oats");
    EXPECT_EQ(dorvan::ToUtf8(managed->ToString()), "oats");
    dorvan::Array<uint8_t>* bytes = managed->GetBytes();
    // The byte form keeps everything, with the zero at index 4 and the last letter at index 10.
    ASSERT_EQ(bytes->Length(), 11u);
    EXPECT_EQ((*bytes)[4], 0);
    EXPECT_EQ((*bytes)[10], 'y');
    // Only the engine's object is destroyed. The managed wrapper is still there, and using it
    // afterwards raises.
    DestroySingleObject(asset);
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([&] { managed->GetText(); }));
}
}  // namespace
