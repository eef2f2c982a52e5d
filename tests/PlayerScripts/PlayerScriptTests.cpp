// Scripts as game code writes them, on a game object, run by the player's own frame: input scripted on
// the headless host reaches them through the shell's touch table and the input manager; they store
// preferences in the app container's store; their coroutines and delayed calls wait across frames.

#include "Classes/Vorna/Keyboard.h"
#include "Classes/Vorna/LocationService.h"
#include "Classes/Vorna/PlayerShellEngine.h"
#include "Classes/Vorna/ShellInput.h"
#include "Classes/Vorna/ShellPlayerServices.h"
#include "Classes/Vorna/TouchInput.h"
#include "Classes/Vorna/VornaView.h"
#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/HeadlessHost.h"
#include "Platform/Host/LocationManager.h"
#include "Platform/Host/UserDefaults.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Screen/ScreenState.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Loading/UnusedAssetCollector.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Coroutines/YieldInstructions.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "tests/Platform/Dorvan/FreshStack.h"
#include "tests/PlayerScripts/PlayerFrameTestSupport.h"
#include "tests/support/ScriptingSceneTest.h"
#include "tests/support/TemporaryFolder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using dorvan::NewStringUtf8;
using VornaEngine::Input;
using VornaEngine::PlayerPrefs;

dorvan::String* S(const char* text)
{
    return NewStringUtf8(text);
}

std::string Text(dorvan::String* text)
{
    return text == nullptr ? "<null>" : dorvan::ToUtf8(text);
}

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

std::string TakeLog()
{
    std::string text;
    for (const std::string& entry : Log())
        text += (text.empty() ? "" : " ") + entry;
    Log().clear();
    return text;
}

// Frames counted from the one before the test's first loop.
int32_t& FirstFrame()
{
    static int32_t frame = 0;
    return frame;
}

std::string AtFrame(const std::string& what)
{
    return what + "@" + std::to_string(VornaEngine::Time::GetFrameCount() - FirstFrame());
}

// What a script read in one Update.
struct Reading
{
    int32_t touches = 0;
    int32_t finger = -1;
    int32_t phase = -1;
    float x = 0.0f, y = 0.0f;
    float rawX = 0.0f, rawY = 0.0f;
    float deltaX = 0.0f;
    float deltaTime = 0.0f;
    int32_t taps = 0;
    bool mouseHeld = false, mouseDown = false, mouseUp = false;
    float mouseX = 0.0f, mouseY = 0.0f;
};

std::vector<Reading>& Readings()
{
    static std::vector<Reading> readings;
    return readings;
}

// Reads touches, the mouse and the keys in Update; on a tap it counts it in the preferences, on "d" it
// forgets the last tap. With `s_ReadPastTheTouches` it also asks for a touch that is not there.
class Farmer : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(Farmer)
public:
    static bool s_ReadPastTheTouches;

    void Update()
    {
        Reading reading;
        reading.touches = Input::GetTouchCount();
        if (reading.touches > 0)
        {
            const VornaEngine::Touch touch = Input::GetTouch(0);
            reading.finger = touch.GetFingerId();
            reading.phase = static_cast<int32_t>(touch.GetPhase());
            reading.x = touch.GetPosition().x;
            reading.y = touch.GetPosition().y;
            reading.rawX = touch.m_RawPosition.x;
            reading.rawY = touch.m_RawPosition.y;
            reading.deltaX = touch.m_PositionDelta.x;
            reading.deltaTime = touch.m_TimeDelta;
            reading.taps = touch.GetTapCount();
        }
        reading.mouseHeld = Input::GetMouseButton(0);
        reading.mouseDown = Input::GetMouseButtonDown(0);
        reading.mouseUp = Input::GetMouseButtonUp(0);
        reading.mouseX = Input::GetMousePosition().x;
        reading.mouseY = Input::GetMousePosition().y;
        Readings().push_back(reading);

        if (Input::GetKeyDown(KeyNameToCode("a")))
            Log().push_back(AtFrame("a down"));
        if (Input::GetKey(KeyNameToCode("a")))
            Log().push_back(AtFrame("a held"));
        if (Input::GetKeyUp(KeyNameToCode("a")))
            Log().push_back(AtFrame("a up"));
        const float horizontal = Input::GetAxisRaw(S("Horizontal"));
        if (horizontal != 0.0f)
            Log().push_back(AtFrame("horizontal " + std::to_string(static_cast<int>(horizontal))));

        if (reading.mouseDown)
        {
            const int32_t taps = PlayerPrefs::GetInt(S("taps")) + 1;
            Log().push_back(AtFrame("tap " + std::to_string(taps)));
            PlayerPrefs::SetInt(S("taps"), taps);
            PlayerPrefs::SetFloat(S("volume"), 0.5f * static_cast<float>(taps));
            PlayerPrefs::SetString(S("last"), S(("tap \xE2\x84\x96" + std::to_string(taps)).c_str()));
        }
        if (Input::GetKeyDown(KeyNameToCode("d")))
            PlayerPrefs::DeleteKey(S("last"));

        if (s_ReadPastTheTouches)
            Input::GetTouch(reading.touches);
    }
};
bool Farmer::s_ReadPastTheTouches = false;

// Yields its instructions in turn, logging "step <n>@<frame>" at each step.
class Season : public dorvan::Object
{
    DORVAN_CLASS(Season)
public:
    int32_t m_Step;
    dorvan::Array<dorvan::Object*>* m_Yields;
    dorvan::Object* m_Current;

    bool MoveNext()
    {
        Log().push_back(AtFrame("step " + std::to_string(m_Step)));
        if (static_cast<size_t>(m_Step) >= m_Yields->Length())
            return false;
        m_Current = (*m_Yields)[static_cast<size_t>(m_Step++)];
        return true;
    }
    dorvan::Object* GetCurrent() { return m_Current; }
    void Reset() {}
};

// Holds an asset in a static field, as game code keeps a loaded asset for later.
class Storehouse : public dorvan::Object
{
    DORVAN_CLASS(Storehouse)
public:
    static dorvan::Object* s_Stock;
};
dorvan::Object* Storehouse::s_Stock = nullptr;

// Starts a season and schedules its watering in Start, as game code does.
class Sower : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(Sower)
public:
    void Start()
    {
        Log().push_back(AtFrame("Start"));
        Invoke(S("Water"), 0.15f);
        Season* season = dorvan::New<Season>();
        season->m_Yields = dorvan::NewArrayOf<dorvan::Object*>(3);
        (*season->m_Yields)[0] = VornaEngine::WaitForSeconds::New(0.25f);
        (*season->m_Yields)[1] = dorvan::New<VornaEngine::WaitForEndOfFrame>();
        (*season->m_Yields)[2] = nullptr;
        StartCoroutine(season);
    }
    void Water() { Log().push_back(AtFrame("Water")); }
};

// Holds meshes made at run time where no serialized data names them: one in a static field, one in a
// private field, one in the enumerator of a coroutine that waits for a long time.
VornaEngine::Mesh* NewMesh()
{
    auto* mesh = dorvan::New<VornaEngine::Mesh>();
    mesh->Ctor();
    return mesh;
}

class Keeper : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(Keeper)
public:
    static VornaEngine::Mesh* s_Shelf;
    VornaEngine::Mesh* m_Held;
    int32_t m_WaitingMesh;  // the instance ID of the coroutine's mesh

    void Start()
    {
        Season* season = dorvan::New<Season>();
        season->m_Yields = dorvan::NewArrayOf<dorvan::Object*>(2);
        (*season->m_Yields)[0] = VornaEngine::WaitForSeconds::New(1000.0f);
        VornaEngine::Mesh* mesh = NewMesh();
        (*season->m_Yields)[1] = mesh;
        m_WaitingMesh = ScriptingObjectToInstanceID(mesh);
        StartCoroutine(season);
    }
};
VornaEngine::Mesh* Keeper::s_Shelf = nullptr;

// Starts the location service in Start and logs what it answers in each Update.
class Surveyor : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(Surveyor)
public:
    void Start() { Input::GetLocation()->Start(10.0f, 25.0f); }
    void Update()
    {
        VornaEngine::LocationService* service = Input::GetLocation();
        const auto status = static_cast<int32_t>(service->GetStatus());
        std::string entry = "status " + std::to_string(status);
        if (service->GetStatus() == VornaEngine::LocationServiceStatus::Running)
        {
            const VornaEngine::LocationData data = service->GetLastData();
            char text[128];
            std::snprintf(text, sizeof text, " %.1f %.2f %.2f %.0f %.0f %.0f", data.m_Timestamp, data.GetLatitude(),
                          data.GetLongitude(), data.m_Altitude, data.m_HorizontalAccuracy, data.m_VerticalAccuracy);
            entry += text;
        }
        Log().push_back(AtFrame(entry));
    }
};

// Walks along x at 10 units a second while the horizontal axis is pushed, as game code moves a player.
class Walker : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(Walker)
public:
    void Update()
    {
        const float step = Input::GetAxisRaw(S("Horizontal")) * 10.0f * VornaEngine::Time::GetDeltaTime();
        VornaEngine::Transform* transform = GetTransform();
        transform->SetPosition(transform->GetPosition() + VornaEngine::Vector3(step, 0.0f, 0.0f));
    }
};

DORVAN_DEFINE_CLASS(Walker, "Game", "Walker", "Game", VornaEngine::ScriptBehaviour)
{
    c.Method<&Walker::Update>("Update");
}
DORVAN_DEFINE_CLASS(Keeper, "Game", "Keeper", "Game", VornaEngine::ScriptBehaviour)
{
    c.StaticField("s_Shelf", &Keeper::s_Shelf, dorvan::kFieldPrivate);
    c.Field("m_Held", &Keeper::m_Held, dorvan::kFieldPrivate);
    c.Field("m_WaitingMesh", &Keeper::m_WaitingMesh, dorvan::kFieldPrivate);
    c.Method<&Keeper::Start>("Start");
}
DORVAN_DEFINE_CLASS(Surveyor, "Game", "Surveyor", "Game", VornaEngine::ScriptBehaviour)
{
    c.Method<&Surveyor::Start>("Start");
    c.Method<&Surveyor::Update>("Update");
}
DORVAN_DEFINE_CLASS(Farmer, "Game", "Farmer", "Game", VornaEngine::ScriptBehaviour)
{
    c.Method<&Farmer::Update>("Update");
}
DORVAN_DEFINE_CLASS(Season, "Game", "Season", "Game", dorvan::Object)
{
    c.Implements<dorvan::IEnumerator>();
    c.Field("m_Step", &Season::m_Step);
    c.Field("m_Yields", &Season::m_Yields);
    c.Field("m_Current", &Season::m_Current);
    c.Method<&Season::MoveNext>("MoveNext", dorvan::kMethodVirtual);
    c.Method<&Season::GetCurrent>("get_Current", dorvan::kMethodVirtual);
    c.Method<&Season::Reset>("Reset", dorvan::kMethodVirtual);
}
DORVAN_DEFINE_CLASS(Storehouse, "Game", "Storehouse", "Game", dorvan::Object)
{
    c.StaticField("s_Stock", &Storehouse::s_Stock);
}
DORVAN_DEFINE_CLASS(Sower, "Game", "Sower", "Game", VornaEngine::ScriptBehaviour)
{
    c.Method<&Sower::Start>("Start");
    c.Method<&Sower::Water>("Water");
}

// The player's engine with the input manager, in a fresh app container, on the headless host: a window
// of 320 x 480 points whose main view has 2 pixels per point; the shell's input takes the host's events
// and the shell's services serve the player loop.
class PlayerScriptTest : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        host::GetLocationManager().Reset();
        ResetLocationService();
        PlayerFrameTest::SetUp();

        Log().clear();
        Readings().clear();
        Farmer::s_ReadPastTheTouches = false;
        FirstFrame() = VornaEngine::Time::GetFrameCount();
    }
    void TearDown() override
    {
        PlayerFrameTest::TearDown();
        ResetLocationService();
        host::GetLocationManager().Reset();
    }

    void RegisterFixtureClasses() override
    {
        PlayerFrameTest::RegisterFixtureClasses();
        Mesh::AddToClassRegistry();
    }
    void RegisterManagedClasses() override
    {
        dorvan::RegisterClasses(
            {&Farmer::StaticClass, &Keeper::StaticClass, &Season::StaticClass, &Sower::StaticClass,
             &Storehouse::StaticClass, &Surveyor::StaticClass, &Walker::StaticClass});
    }
    // The scene's first frames, which the time manager does not count at their full length; frames are
    // counted from after them.
    void PlaySceneFrames()
    {
        Frame();
        Frame();
        FirstFrame() = VornaEngine::Time::GetFrameCount();
    }

    // A new game object with the script added, made as game code makes them.
    template<class Script>
    Script* Place()
    {
        auto* gameObject = VornaEngine::GameObject::New(S("Farm"));
        return dorvan::As<Script>(gameObject->AddComponent(dorvan::GetReflectionType(Script::StaticClass())));
    }
};

// A native operation whose one reference the managed wrapper holds.
class HeldOperation final : public ::AsyncOperation
{
public:
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
    void Perform() override {}
};

TEST_F(PlayerScriptTest, TheFrameRunsTheFinalisersOfWhatCollectionsFoundDead)
{
    if (!dorvan::HeapCollects())
        GTEST_SKIP() << "the arena back end never frees";
    // Wrappers made and dropped on a fresh stack, each holding a native operation that the test holds too:
    // its finaliser gives the wrapper's reference back.
    constexpr int kWrappers = 8;
    std::vector<::AsyncOperation*> operations;
    std::vector<uint32_t> weak;
    dorvantest::RunOnFreshStack([&] {
        for (int i = 0; i < kWrappers; ++i)
        {
            auto* operation = NewAsyncOperation<HeldOperation>();
            operation->Retain();
            auto* wrapper = dorvan::New<VornaEngine::AsyncOperation>();
            wrapper->m_Ptr = operation;
            operations.push_back(operation);
            weak.push_back(dorvan_gc_handle_new_weakref(wrapper, false));
        }
    });
    dorvantest::RunOnFreshStack([] { dorvan_collect_garbage(0); });
    // A conservative scan may keep one; the test follows those the collection freed.
    std::vector<::AsyncOperation*> freed;
    dorvantest::RunOnFreshStack([&] {
        for (int i = 0; i < kWrappers; ++i)
            if (dorvan_gc_handle_target(weak[i]) == nullptr)
                freed.push_back(operations[i]);
    });
    ASSERT_FALSE(freed.empty()) << "the collection freed none of the dropped wrappers";
    for (::AsyncOperation* operation : freed)
        EXPECT_EQ(operation->GetReferenceCount(), 2) << "collection itself runs no finaliser";
    Frame();
    for (::AsyncOperation* operation : freed)
        EXPECT_EQ(operation->GetReferenceCount(), 1) << "the frame's garbage step ran the wrapper's finaliser";
    for (uint32_t handle : weak)
        dorvan_gc_handle_free(handle);
    for (::AsyncOperation* operation : operations)
        operation->Release();
}

TEST_F(PlayerScriptTest, FingersOnTheHostReachTheScriptsTouchesAndMouse)
{
    Place<Farmer>();
    struct Step
    {
        std::function<void(host::HeadlessHost&)> events;  // between the previous frame and this one
        Reading expected;
    };
    // Fields: touches, finger, phase, x, y, raw x, raw y, delta x, delta time, taps, mouse held, down, up,
    // mouse x, mouse y. Frames are 0.1 s apart on the host's clock too; the delta time is the time since
    // the finger's previous event, and a finger without events keeps that of its last one.
    const Step steps[] = {
        // Points to pixels, y from the bottom: (100, 120) is (200, 720); raw positions are the points.
        {[](host::HeadlessHost& h) { h.TouchDown(7, 100, 120, 2); },
         {1, 0, 0, 200, 720, 100, 120, 0, 0.0f, 2, true, true, false, 200, 720}},
        {[](host::HeadlessHost& h) { h.TouchMove(7, 110, 120); },
         {1, 0, 1, 220, 720, 110, 120, 20, 0.1f, 2, true, false, false, 220, 720}},
        {[](host::HeadlessHost&) {}, {1, 0, 2, 220, 720, 110, 120, 0, 0.1f, 2, true, false, false, 220, 720}},
        // With two fingers the mouse is at their centre.
        {[](host::HeadlessHost& h) { h.TouchDown(8, 0, 0); },
         {2, 0, 2, 220, 720, 110, 120, 0, 0.1f, 2, true, false, false, 110, 840}},
        {[](host::HeadlessHost& h) { h.TouchUp(7); },
         {2, 0, 3, 220, 720, 110, 120, 0, 0.3f, 2, true, false, false, 110, 840}},
        // The first finger is gone; the second is the first touch now, in its own slot.
        {[](host::HeadlessHost& h) { h.TouchUp(8); },
         {1, 1, 3, 0, 960, 0, 0, 0, 0.2f, 1, false, false, true, 0, 960}},
        {[](host::HeadlessHost&) {}, {0, -1, -1, 0, 0, 0, 0, 0, 0.0f, 0, false, false, false, 0, 960}},
        // Landed and lifted between two frames: began in one frame, ended in the next.
        {[](host::HeadlessHost& h) {
             h.TouchDown(9, 50, 60);
             h.TouchUp(9);
         },
         {1, 0, 0, 100, 840, 50, 60, 0, 0.0f, 1, true, true, false, 100, 840}},
        {[](host::HeadlessHost&) {}, {1, 0, 3, 100, 840, 50, 60, 0, 0.0f, 1, false, false, true, 100, 840}},
    };
    int frame = 0;
    for (const Step& step : steps)
    {
        step.events(m_Host);
        Frame();
        ASSERT_EQ(Readings().size(), static_cast<size_t>(frame + 1)) << "one Update per frame";
        const Reading& got = Readings().back();
        const Reading& want = step.expected;
        EXPECT_EQ(want.touches, got.touches) << "frame " << frame;
        EXPECT_EQ(want.finger, got.finger) << "frame " << frame;
        EXPECT_EQ(want.phase, got.phase) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.x, got.x) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.y, got.y) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.rawX, got.rawX) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.rawY, got.rawY) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.deltaX, got.deltaX) << "frame " << frame;
        EXPECT_NEAR(want.deltaTime, got.deltaTime, 1e-4) << "frame " << frame;
        EXPECT_EQ(want.taps, got.taps) << "frame " << frame;
        EXPECT_EQ(want.mouseHeld, got.mouseHeld) << "frame " << frame;
        EXPECT_EQ(want.mouseDown, got.mouseDown) << "frame " << frame;
        EXPECT_EQ(want.mouseUp, got.mouseUp) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.mouseX, got.mouseX) << "frame " << frame;
        EXPECT_FLOAT_EQ(want.mouseY, got.mouseY) << "frame " << frame;
        ++frame;
    }
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(PlayerScriptTest, KeysOnTheHostReachTheScriptsKeysAndAxesForTheirFrames)
{
    Place<Farmer>();
    m_Host.KeyDown(SDLK_a);
    Frame();
    Frame();
    m_Host.KeyUp(SDLK_a);
    Frame();
    Frame();
    EXPECT_EQ(TakeLog(), "a down@1 a held@1 horizontal -1@1 a held@2 horizontal -1@2 a up@3");
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

// A script that asks for a touch that is not there gets the engine's exception; the player logs it
// and the next frame runs the script again.
TEST_F(PlayerScriptTest, AScriptReadingPastTheTouchesGetsAnExceptionAndTheFramesGoOn)
{
    Place<Farmer>();
    Farmer::s_ReadPastTheTouches = true;
    m_Host.TouchDown(1, 10, 10);
    Frame();
    Frame();
    EXPECT_EQ(Readings().size(), 2u);
    EXPECT_EQ(Reports().LinesContaining("Index out of bounds."), 2) << Reports().Text();
    Farmer::s_ReadPastTheTouches = false;
    Reports().Clear();
    m_Host.TouchUp(1);
    Frame();
    EXPECT_EQ(Readings().size(), 3u);
    EXPECT_EQ(Readings().back().phase, 3);
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(PlayerScriptTest, PreferencesAScriptStoresOutliveTheStore)
{
    Place<Farmer>();
    for (int tap = 0; tap < 2; ++tap)
    {
        m_Host.TouchDown(1, 10, 10);
        m_Host.TouchUp(1);
        Frame();
        Frame();
    }
    EXPECT_EQ(TakeLog(), "tap 1@1 tap 2@3");
    const auto expectTwoTaps = [](const char* when) {
        EXPECT_EQ(PlayerPrefs::GetInt(S("taps")), 2) << when;
        EXPECT_EQ(PlayerPrefs::GetFloat(S("volume")), 1.0f) << when;
        EXPECT_EQ(Text(PlayerPrefs::GetString(S("last"))), "tap \xE2\x84\x96" "2") << when;
        // Reads are strict about the stored kind.
        EXPECT_EQ(PlayerPrefs::GetFloat(S("taps"), -1.0f), -1.0f) << when;
        EXPECT_EQ(Text(PlayerPrefs::GetString(S("volume"), S("none"))), "none") << when;
    };
    expectTwoTaps("in this run");
    host::ReopenStandardUserDefaults();
    expectTwoTaps("after the store was opened again");

    m_Host.KeyDown(SDLK_d);
    Frame();
    host::ReopenStandardUserDefaults();
    EXPECT_FALSE(PlayerPrefs::HasKey(S("last"))) << "the deletion was stored";
    EXPECT_EQ(Text(PlayerPrefs::GetString(S("last"))), "");
    EXPECT_TRUE(PlayerPrefs::HasKey(S("taps")));
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

// A store that cannot write: the script's setter raises the managed exception, which the player logs;
// the value lasts for this run only, and the frames go on.
TEST_F(PlayerScriptTest, AStoreThatCannotWriteRaisesInTheScriptAndKeepsTheValueForThisRunOnly)
{
    Place<Farmer>();
    m_Container.WriteFile("file", "not a folder");
    host::SetAppContainer(m_Container.PathTo("file/container"));
    host::ReopenStandardUserDefaults();
    m_Host.TouchDown(1, 10, 10);
    Frame();
    EXPECT_EQ(TakeLog(), "tap 1@1");
    EXPECT_EQ(Reports().LinesContaining("PlayerPrefsException"), 1) << Reports().Text();
    EXPECT_EQ(Reports().LinesContaining("Could not store the value in the player preferences."), 1)
        << Reports().Text();
    EXPECT_EQ(PlayerPrefs::GetInt(S("taps")), 1) << "kept for this run";
    EXPECT_FALSE(PlayerPrefs::HasKey(S("volume"))) << "the script stopped at the refused value";
    Frame();
    EXPECT_EQ(Readings().size(), 2u);

    host::ReopenStandardUserDefaults();
    EXPECT_FALSE(PlayerPrefs::HasKey(S("taps"))) << "nothing reached the file";
}

TEST_F(PlayerScriptTest, CoroutinesAndDelayedCallsWaitAcrossFrames)
{
    PlaySceneFrames();
    Place<Sower>();
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    // Frames are 0.1 s apart: the call after 0.15 s runs in the third frame (after its fixed steps have
    // passed the time), the wait of 0.25 s ends in the fourth, then the end of that frame, then the next
    // frame.
    EXPECT_EQ(TakeLog(), "Start@1 step 0@1 Water@3 step 1@4 step 2@4 step 3@5");
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(PlayerScriptTest, DestroyingTheGameObjectDropsItsPendingCoroutinesAndCalls)
{
    PlaySceneFrames();
    Sower* sower = Place<Sower>();
    Frame();
    EXPECT_EQ(TakeLog(), "Start@1 step 0@1");
    VornaEngine::Object::Destroy(sower->GetGameObject());
    Frame();
    EXPECT_EQ(FindObjectsOfClass(ScriptBehaviour::kClassID, nullptr, false), 0) << "gone in the next frame";
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_EQ(TakeLog(), "");
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}
// The unused-asset collector asks the shell to scan the managed heap: what a script holds in a static or
// private field or in a running coroutine stays. (What nothing holds is not checked here: the suite's
// earlier tests leave managed wrappers in static fields whose instance IDs this test's objects take again.)
TEST_F(PlayerScriptTest, AssetsThatScriptsStillHoldSurviveTheUnusedAssetCollector)
{
    PlaySceneFrames();
    Keeper* keeper = Place<Keeper>();
    Frame();
    Keeper::s_Shelf = NewMesh();
    keeper->m_Held = NewMesh();
    const std::vector<int> meshes = {ScriptingObjectToInstanceID(Keeper::s_Shelf),
                                     ScriptingObjectToInstanceID(keeper->m_Held), keeper->m_WaitingMesh};

    UnloadUnusedAssetsImmediate(true);
    std::vector<bool> alive;
    for (int instanceID : meshes)
        alive.push_back(FindObjectInRegistry(instanceID) != nullptr);
    EXPECT_EQ(alive, std::vector<bool>(3, true)) << "static field, private field, coroutine";
    Keeper::s_Shelf = nullptr;
}

// The device's readings reach a script's location service from the frame after they arrive.
TEST_F(PlayerScriptTest, TheLocationServiceAScriptStartsRunsOnTheDevicesReadings)
{
    Place<Surveyor>();
    Frame();
    EXPECT_TRUE(host::GetLocationManager().IsUpdatingLocation());
    EXPECT_EQ(host::GetLocationManager().GetDesiredAccuracy(), 10.0);
    EXPECT_EQ(host::GetLocationManager().GetDistanceFilter(), 25.0);
    host::GetLocationManager().DeliverLocation({1700000000.5, 52.5, 13.25, 34.0, 5.0, 8.0});
    Frame();
    host::GetLocationManager().DeliverFailure();
    Frame();
    EXPECT_EQ(TakeLog(), "status 1@1 status 2 1700000000.5 52.50 13.25 34 5 8@2 status 3@3");
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}
// Scripts reach the game object's static flag through its managed call, which resolves and runs.
TEST_F(PlayerScriptTest, AScriptSetsTheStaticFlagOfAGameObject)
{
    PlaySceneFrames();
    Walker* walker = Place<Walker>();
    VornaEngine::GameObject* gameObject = walker->GetGameObject();
    ASSERT_NE(gameObject, nullptr);
    gameObject->SetIsStatic(true);
    gameObject->SetIsStatic(false);
    Frame();
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(PlayerScriptTest, AScriptMovesItsTransformWhileAKeyPushesTheAxis)
{
    PlaySceneFrames();
    Walker* walker = Place<Walker>();
    const auto x = [walker] { return walker->GetTransform()->GetPosition().x; };
    Frame();
    m_Host.KeyDown(SDLK_RIGHT);
    Frame();
    Frame();
    EXPECT_NEAR(x(), 2.0f, 1e-4f) << "a unit in each frame of 0.1 s";
    m_Host.KeyUp(SDLK_RIGHT);
    m_Host.KeyDown(SDLK_LEFT);
    Frame();
    EXPECT_NEAR(x(), 1.0f, 1e-4f);
    m_Host.KeyUp(SDLK_LEFT);
    Frame();
    Frame();
    EXPECT_NEAR(x(), 1.0f, 1e-4f) << "still without a key";
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

TEST_F(PlayerScriptTest, AnAssetAManagedStaticFieldHoldsOutlivesTheUnusedAssetCollection)
{
    const int kept = Produce<TextAsset>()->GetInstanceID();
    const int dropped = Produce<TextAsset>()->GetInstanceID();
    Storehouse::s_Stock = static_cast<dorvan::Object*>(InstanceIDToScriptingWrapper(kept));
    ASSERT_NE(Storehouse::s_Stock, nullptr);
    // A wrapper that only its engine object keeps alive keeps nothing alive.
    ASSERT_NE(InstanceIDToScriptingWrapper(dropped), nullptr);

    UnloadUnusedAssetsImmediate(true);
    EXPECT_NE(FindObjectInRegistry(kept), nullptr);
    EXPECT_EQ(FindObjectInRegistry(dropped), nullptr);

    // That the asset goes once the field lets go is not checked here: static fields of the suite's earlier
    // tests keep wrappers whose instance IDs later objects take again.
    Storehouse::s_Stock = nullptr;
}
}  // namespace
