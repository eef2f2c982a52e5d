// The managed logic of web requests, the physics overload defaults, audio sources and clip callbacks
// and the legacy animation classes, against doubles of their managed calls (the animation component
// and the terrain collider belong to later subsystems: their calls are bound by name only).

#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Animation/Animation.h"
#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Web/WWW.h"
#include "Scripts/Engine/Web/WWWForm.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
namespace VE = VornaEngine;
using dorvan::NewStringUtf8;

// The shared log of the doubles, in call order, so a test can compare the whole sequence at once
// and catch missing, extra or swapped calls. Being a local static, it is built on first use and
// needs no set-up before a double runs.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Null gets a text of its own, so a double can log a missing string instead of failing on it.
std::string Text(dorvan::String* s) { return s != nullptr ? dorvan::ToUtf8(s) : "null"; }

// What the last request was made with: its body and its flattened headers.
std::string g_PostedBody;
// Counts strings and not headers: the array holds a key and then its value, so one header counts
// as 2.
size_t g_PostedHeaderCount = 0;

// The log line says only whether a body and headers were given, which keeps the expected text
// short. The body is copied by length into a std::string, so it may hold zero bytes and stays
// readable after the call.
void InitWWW(VE::WWW*, dorvan::String* url, dorvan::Array<uint8_t>* post, dorvan::Array<dorvan::String*>* headers)
{
    Calls().push_back("InitWWW " + Text(url) + (post ? " post" : " nopost") + (headers ? " headers" : " noheaders"));
    g_PostedBody = post != nullptr ? std::string(post->Data(), post->Data() + post->Length()) : std::string();
    g_PostedHeaderCount = headers != nullptr ? headers->Length() : 0;
}
// The flag is written out because it is what tells Dispose from Finalize in the log.
void DestroyWWW(VE::WWW*, bool cancel) { Calls().push_back(cancel ? "DestroyWWW true" : "DestroyWWW false"); }
VE::Texture2D* GetTexture(VE::WWW*, bool markNonReadable)
{
    Calls().push_back(markNonReadable ? "GetTexture true" : "GetTexture false");
    return nullptr;
}

// Lowest depth first, then highest. The four 2D doubles below write to the same pair, so a test
// has to clear it between calls to know which one wrote.
float g_Depths[2];
// Returns 1 and fills in the hit, so the test can see that the managed overload passes the hit
// record back to its caller and doesn't drop it.
int32_t Raycast2D(VE::Vector2*, VE::Vector2*, float, int32_t, float minDepth, float maxDepth, VE::RaycastHit2D* hit)
{
    g_Depths[0] = minDepth;
    g_Depths[1] = maxDepth;
    hit->m_Fraction = 0.5f;
    return 1;
}
// Gives an empty array and not null, since the test cares only about the depths that arrived.
dorvan::Array<VE::RaycastHit2D>* RaycastAll2D(VE::Vector2*, VE::Vector2*, float, int32_t, float minDepth, float maxDepth)
{
    g_Depths[0] = minDepth;
    g_Depths[1] = maxDepth;
    return dorvan::NewArrayOf<VE::RaycastHit2D>(0);
}
VE::Collider2D* OverlapPoint2D(VE::Vector2*, int32_t, float minDepth, float maxDepth)
{
    g_Depths[0] = minDepth;
    g_Depths[1] = maxDepth;
    return nullptr;
}
dorvan::Array<VE::Collider2D*>* OverlapPointAll2D(VE::Vector2*, int32_t, float minDepth, float maxDepth)
{
    g_Depths[0] = minDepth;
    g_Depths[1] = maxDepth;
    return dorvan::NewArrayOf<VE::Collider2D*>(0);
}
// Origin first, then direction, copied out because the double gets pointers to them.
VE::Vector3 g_RayParts[2];
dorvan::Array<VE::RaycastHit>* RaycastAll3D(VE::Vector3* origin, VE::Vector3* direction, float, int32_t)
{
    g_RayParts[0] = *origin;
    g_RayParts[1] = *direction;
    return dorvan::NewArrayOf<VE::RaycastHit>(0);
}
void SetTerrainData(VE::TerrainCollider*, VE::TerrainData*) { Calls().push_back("set_terrainData"); }

void Play(VE::AudioSource*, uint64_t delay) { Calls().push_back("Play " + std::to_string(delay)); }

int32_t g_StateCount = 3;
// Filled by the enumeration test before use and null until then. The index isn't checked against
// the array, so g_StateCount must not go above 3.
VE::AnimationState* g_States[3];
int32_t StateCount(VE::Animation*) { return g_StateCount; }
VE::AnimationState* StateAt(VE::Animation*, int32_t index) { return g_States[index]; }
// The mode is logged as its number, so the test can pin down the default mode that the overloads
// without one pass on.
bool PlayDefault(VE::Animation*, VE::PlayMode mode) { Calls().push_back("PlayDefault " + std::to_string(int(mode))); return true; }
bool PlayNamed(VE::Animation*, dorvan::String* name, VE::PlayMode mode)
{
    Calls().push_back("Play " + Text(name) + " " + std::to_string(int(mode)));
    return true;
}
// Null keys and an array of keys are logged differently, because the two curve constructors are
// told apart only by what they pass here.
void CurveInit(VE::AnimationCurve*, dorvan::Array<VE::Keyframe>* keys)
{
    Calls().push_back(keys ? "Init " + std::to_string(keys->Length()) : "Init null");
}
void EventCreate(VE::AnimationEvent*) { Calls().push_back("Create"); }
void EventDestroy(VE::AnimationEvent*) { Calls().push_back("Destroy"); }
// Returns null like a missing clip would, so the result alone can't show whether the engine was
// asked. The log entry does.
VE::Object* ClipOf(int32_t id)
{
    Calls().push_back("Clip " + std::to_string(id));
    return nullptr;
}

// Writes into the caller's array in place, so the test reads the result from the array it passed
// in.
void FillSamples(dorvan::Array<float>* data)
{
    for (size_t i = 0; i < data->Length(); ++i)
        (*data)[i] = 0.25f;
}
void SeekSamples(int32_t position) { Calls().push_back("seek " + std::to_string(position)); }

// The doubles are registered once for the suite, and the log is emptied before each test. The
// other globals keep their last values, so tests that read them set or overwrite them first.
class ScriptApiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const InternalCallBinding doubles[] = {
            {"VornaEngine.WWW::InitWWW", reinterpret_cast<const void*>(&InitWWW)},
            {"VornaEngine.WWW::DestroyWWW", reinterpret_cast<const void*>(&DestroyWWW)},
            {"VornaEngine.WWW::GetTexture", reinterpret_cast<const void*>(&GetTexture)},
            {"VornaEngine.Physics2D::INTERNAL_CALL_Internal_Raycast", reinterpret_cast<const void*>(&Raycast2D)},
            {"VornaEngine.Physics2D::INTERNAL_CALL_RaycastAll", reinterpret_cast<const void*>(&RaycastAll2D)},
            {"VornaEngine.Physics2D::INTERNAL_CALL_OverlapPoint", reinterpret_cast<const void*>(&OverlapPoint2D)},
            {"VornaEngine.Physics2D::INTERNAL_CALL_OverlapPointAll", reinterpret_cast<const void*>(&OverlapPointAll2D)},
            {"VornaEngine.Physics::INTERNAL_CALL_RaycastAll", reinterpret_cast<const void*>(&RaycastAll3D)},
            {"VornaEngine.TerrainCollider::set_terrainData", reinterpret_cast<const void*>(&SetTerrainData)},
            {"VornaEngine.AudioSource::Play", reinterpret_cast<const void*>(&Play)},
            {"VornaEngine.Animation::GetStateCount", reinterpret_cast<const void*>(&StateCount)},
            {"VornaEngine.Animation::GetStateAtIndex", reinterpret_cast<const void*>(&StateAt)},
            {"VornaEngine.Animation::PlayDefaultAnimation", reinterpret_cast<const void*>(&PlayDefault)},
            {"VornaEngine.Animation::Play", reinterpret_cast<const void*>(&PlayNamed)},
            {"VornaEngine.AnimationCurve::Init", reinterpret_cast<const void*>(&CurveInit)},
            {"VornaEngine.AnimationEvent::Create", reinterpret_cast<const void*>(&EventCreate)},
            {"VornaEngine.AnimationEvent::Destroy", reinterpret_cast<const void*>(&EventDestroy)},
            {"VornaEngine.AnimationInfo::ClipInstanceToScriptingObject", reinterpret_cast<const void*>(&ClipOf)},
        };
        RegisterInternalCalls(doubles);
    }
    void SetUp() override { Calls().clear(); }
};

// The first half follows one request from construction to finalization through the log. The second
// half calls the flattening directly and checks order, conversion to text and null handling.
TEST_F(ScriptApiTest, WebRequestsFlattenHeadersAndOwnTheirNativeRequest)
{
    auto* www = dorvan::New<VE::WWW>();
    www->Ctor(NewStringUtf8("http://127.0.0.1/crops"));
    www->GetTexture();
    www->Dispose();
    www->Finalize();
    // Dispose asks the engine to cancel and Finalize doesn't, which is why the two last entries
    // differ. Reading the texture with no argument passes false for the non-readable flag.
    const std::vector<std::string> expected = {"InitWWW http://127.0.0.1/crops nopost noheaders", "GetTexture false",
                                               "DestroyWWW true", "DestroyWWW false"};
    EXPECT_EQ(Calls(), expected);

    dorvan::Hashtable* headers = dorvan::Hashtable::New();
    headers->Add(NewStringUtf8("Content-Type"), NewStringUtf8("application/x-www-form-urlencoded"));
    headers->Add(NewStringUtf8("X-Farm"), NewStringUtf8("north"));
    dorvan::Array<dorvan::String*>* flat = VE::WWW::FlattenHeaders(headers);
    ASSERT_EQ(flat->Length(), 4u);
    EXPECT_EQ(Text((*flat)[0]), "Content-Type");
    EXPECT_EQ(Text((*flat)[1]), "application/x-www-form-urlencoded");
    EXPECT_EQ(Text((*flat)[2]), "X-Farm");
    EXPECT_EQ(Text((*flat)[3]), "north");
    // No table gives no array, which is different from an empty one: the InitWWW double logs it as
    // "noheaders".
    EXPECT_EQ(VE::WWW::FlattenHeaders(nullptr), nullptr);
    // Keys and values that are not strings are stored as their text.
    dorvan::Hashtable* numbers = dorvan::Hashtable::New();
    const int32_t retries = 3;
    const bool keepAlive = true;
    numbers->Add(NewStringUtf8("X-Retries"), dorvan::BoxValue(retries));
    // Here the key is a boxed number as well. The flat array then holds "3" twice in a row, first
    // as the value of X-Retries and then as the next key, followed by "True" with the capital
    // letter that the managed boolean text has.
    numbers->Add(dorvan::BoxValue(retries), dorvan::BoxValue(keepAlive));
    flat = VE::WWW::FlattenHeaders(numbers);
    ASSERT_EQ(flat->Length(), 4u);
    EXPECT_EQ(Text((*flat)[1]), "3");
    EXPECT_EQ(Text((*flat)[2]), "3");
    EXPECT_EQ(Text((*flat)[3]), "True");
    // Set replaces the value under the existing key. A null value has no text to take, so
    // flattening raises and doesn't write an empty header.
    headers->Set(NewStringUtf8("X-Farm"), nullptr);
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([&] { VE::WWW::FlattenHeaders(headers); }));
}

// A form's header table flattens key before value in the order added; a request made from a form posts the
// form's body with the form's own header table (a new one holding "Content-Type"); a null form raises before
// any native request is made.
TEST_F(ScriptApiTest, WebRequestsFromAFormPostItsDataWithItsHeaders)
{
    auto* form = VE::WWWForm::New();
    form->AddField(NewStringUtf8("crop"), NewStringUtf8("wheat"));
    dorvan::Hashtable* headers = form->GetHeaders();
    headers->Add(NewStringUtf8("X-Farm"), NewStringUtf8("north"));
    dorvan::Array<dorvan::String*>* flat = VE::WWW::FlattenHeaders(headers);
    ASSERT_EQ(flat->Length(), 4u);
    EXPECT_EQ(Text((*flat)[0]), "Content-Type");
    EXPECT_EQ(Text((*flat)[1]), "application/x-www-form-urlencoded");
    EXPECT_EQ(Text((*flat)[2]), "X-Farm");
    EXPECT_EQ(Text((*flat)[3]), "north");

    auto* www = dorvan::New<VE::WWW>();
    www->CtorWithForm(NewStringUtf8("http://127.0.0.1/plant"), form);
    EXPECT_EQ(Calls(), std::vector<std::string>{"InitWWW http://127.0.0.1/plant post headers"});
    EXPECT_EQ(g_PostedBody, "crop=wheat");
    // One header is two strings. The X-Farm entry was added to a table from an earlier GetHeaders
    // call and doesn't appear here; had the form kept that table, the count would be 4.
    EXPECT_EQ(g_PostedHeaderCount, 2u);

    // Emptied so that the last check sees only what the null form caused.
    Calls().clear();
    auto* unbuilt = dorvan::New<VE::WWW>();
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>(
        [&] { unbuilt->CtorWithForm(NewStringUtf8("http://127.0.0.1/plant"), nullptr); }));
    EXPECT_TRUE(Calls().empty());
}

// The overloads without depths must fill in an unlimited range, and those with depths must pass
// them on unchanged. The doubles keep only the arguments under test, so nothing real is cast or
// queried.
TEST_F(ScriptApiTest, PhysicsOverloadsPassEveryDepthAndTheRaysParts)
{
    const VE::Vector2 origin(0, 0), direction(1, 0);
    const std::vector<std::function<void()>> calls = {
        [&] { EXPECT_EQ(VE::Physics2D::Raycast(origin, direction, 5.0f, -1).m_Fraction, 0.5f); },
        [&] { VE::Physics2D::RaycastAll(origin, direction, 5.0f, -1); },
        [&] { VE::Physics2D::OverlapPoint(origin, -1); },
        [&] { VE::Physics2D::OverlapPointAll(origin, -1); },
    };
    for (const auto& call : calls)
    {
        // Zeroed before each call, or the infinities left by the previous overload would let one
        // that passes nothing seem right.
        g_Depths[0] = g_Depths[1] = 0.0f;
        call();
        EXPECT_EQ(g_Depths[0], -INFINITY);
        EXPECT_EQ(g_Depths[1], INFINITY);
    }
    VE::Physics2D::Raycast(origin, direction, 5.0f, -1, 1.0f, 2.0f);
    EXPECT_EQ(g_Depths[0], 1.0f);
    EXPECT_EQ(g_Depths[1], 2.0f);

    // The managed side splits the ray, because the engine call takes its origin and direction as
    // two vectors. The z parts 3 and 1 tell them apart, and the direction already has length 1, so
    // normalizing it would not change the expected value.
    VE::Physics::RaycastAll(VE::Ray(VE::Vector3(1, 2, 3), VE::Vector3(0, 0, 1)), 10.0f, -1);
    EXPECT_EQ(g_RayParts[0].z, 3.0f);
    EXPECT_EQ(g_RayParts[1].z, 1.0f);

    auto* terrain = dorvan::New<VE::TerrainCollider>();
    terrain->SetTerrainData(nullptr);
    // The ray and overlap doubles write to globals and not to the log, so this is its only entry.
    EXPECT_EQ(Calls(), std::vector<std::string>{"set_terrainData"});
}

TEST_F(ScriptApiTest, AudioPlaysAtOnceAndClipCallbacksRunOnlyWhenSet)
{
    auto* source = dorvan::New<VE::AudioSource>();
    source->Play();
    EXPECT_EQ(Calls(), std::vector<std::string>{"Play 0"});

    auto* clip = dorvan::New<VE::AudioClip>();
    auto* samples = dorvan::NewArrayOf<float>(4);
    // With no callbacks set, both calls must return quietly. The log still ends with "Play 0"
    // after them.
    clip->InvokeReaderCallback(samples);
    clip->InvokePositionCallback(7);
    clip->m_ReaderCallback = VE::AudioClip::ReaderCallback::Bind<&FillSamples>();
    clip->m_PositionCallback = VE::AudioClip::PositionCallback::Bind<&SeekSamples>();
    clip->InvokeReaderCallback(samples);
    clip->InvokePositionCallback(7);
    // The last of the four samples is checked, which shows that the callback got the caller's own
    // array at its full length.
    EXPECT_EQ((*samples)[3], 0.25f);
    EXPECT_EQ(Calls().back(), "seek 7");
}

// The enumerator asks the engine for the count and for states by index. The test runs it twice to
// check that Reset leads back to a point before the first state.
TEST_F(ScriptApiTest, AnimationEnumeratesItsStatesAndPlaysInTheSameLayerByDefault)
{
    for (auto*& state : g_States)
        state = dorvan::New<VE::AnimationState>();
    auto* animation = dorvan::New<VE::Animation>();
    VE::Animation::Enumerator* states = animation->GetEnumerator();
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<dorvan::Object*> seen;
        while (states->MoveNext())
            seen.push_back(states->GetCurrent());
        EXPECT_EQ(seen, (std::vector<dorvan::Object*>{g_States[0], g_States[1], g_States[2]}));
        // Asking again past the end still gives false, so a loop that calls once too often doesn't
        // start over.
        EXPECT_FALSE(states->MoveNext());
        states->Reset();
    }
    auto* orphan = dorvan::New<VE::AnimationEnumerator>();
    // Building an enumerator on a null animation is accepted; the error comes only when the
    // current state is read.
    orphan->Ctor(nullptr);
    EXPECT_TRUE(mathtest::Raises<dorvan::NullReferenceException>([&] { orphan->GetCurrent(); }));

    animation->Play();
    animation->Play(NewStringUtf8("walk"));
    // Both overloads pass mode 0 when the caller gives none.
    const std::vector<std::string> expected = {"PlayDefault 0", "Play walk 0"};
    EXPECT_EQ(Calls(), expected);
}

// Three small ownership rules are checked through the log: curves create their native record in
// both constructors, events destroy only what they created, and clip records don't ask the engine
// about ID 0.
TEST_F(ScriptApiTest, CurvesAndEventsOwnTheirNativeRecordsAndClipRecordsAskOnlyForRealClips)
{
    auto* curve = dorvan::New<VE::AnimationCurve>();
    curve->Ctor();
    auto* keys = dorvan::NewArrayOf<VE::Keyframe>(2);
    (*keys)[1] = VE::Keyframe::Make(1, 2, 3, 4);
    // The second constructor runs on the same object, and the log shows it as a separate Init with
    // the array's length.
    curve->CtorWithKeys(keys);
    EXPECT_EQ((*keys)[1].m_OutTangent, 4.0f);

    auto* owned = dorvan::New<VE::AnimationEvent>();
    owned->Ctor();
    // The constructor sets this to 1 to say that the managed object created its native record.
    // Finalize looks at it before destroying anything.
    EXPECT_EQ(owned->m_Source, 1);
    owned->Finalize();
    // Made without running a constructor, so the flag stays 0 and Finalize leaves the native
    // record alone. This is why the log has one Destroy for two finalized events.
    auto* borrowed = dorvan::New<VE::AnimationEvent>();  // made by the engine: flag 0
    borrowed->Finalize();
    const std::vector<std::string> expected = {"Init null", "Init 2", "Create", "Destroy"};
    EXPECT_EQ(Calls(), expected);

    Calls().clear();
    VE::AnimationInfo info{0, 0.5f};
    EXPECT_EQ(info.GetClip(), nullptr);
    // The null result isn't proof enough, as the double returns null too; the empty log shows that
    // the engine wasn't called.
    EXPECT_TRUE(Calls().empty());
    info.m_ClipInstanceID = 12;
    info.GetClip();
    EXPECT_EQ(Calls(), std::vector<std::string>{"Clip 12"});
}
}  // namespace
