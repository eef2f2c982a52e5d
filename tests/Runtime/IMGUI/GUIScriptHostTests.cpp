// Script components through the GUI manager: they join its scripts with OnGUI and leave when disabled or
// destroyed, every event makes the managed master event current, their GUI passes run between the
// managed begin and end calls with stable control IDs, a script destroyed by another mid-event is not
// called, and a managed window function runs through CallWindowDelegate with its exception handling.

#include "Platform/Dorvan/Exceptions.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIScriptHost.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindowFunction.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputEvent.h"
#include "tests/support/ScriptingSceneTest.h"

#include <string>
#include <vector>

namespace gui_script_host_tests
{
constexpr int kMouseDown = 0;
constexpr int kLayout = 8;
constexpr int kUsed = 12;

// Filled by static managed methods and by script instances, neither of which can reach the
// fixture, hence one log for the whole process.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}
// The record the managed master event hands to the native side.
InputEvent& MasterRecord()
{
    // A single record with a fixed address, so a pass can tell by comparing pointers whether it
    // runs on the master event.
    static InputEvent record;
    return record;
}

// These classes form the chain from object to behaviour that the scripts derive from. Their C++
// names differ from the managed ones given in DORVAN_DEFINE_CLASS: HxScriptBehaviour is registered
// as ScriptBehaviour.
class HxObject : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(HxObject)
};
class HxComponent : public HxObject
{
    DORVAN_CLASS(HxComponent)
};
class HxScriptBehaviour : public HxComponent
{
    DORVAN_CLASS(HxScriptBehaviour)
};

class HxGUIUtility : public dorvan::Object
{
    DORVAN_CLASS(HxGUIUtility)
public:
    // A pass of a script with layout reads "begin 0 1" in the log, one of a script with the layout
    // flag off "begin 0 0".
    static void BeginGUI(int32_t skin, int32_t, int32_t layout)
    {
        Log().push_back("begin " + std::to_string(skin) + " " + std::to_string(layout));
    }
    static void EndGUI(int32_t layout) { Log().push_back("end " + std::to_string(layout)); }
    // The test sets the answer: true keeps the exception out of the console, false lets it be
    // logged.
    static bool EndGUIFromException(dorvan::Object*)
    {
        Log().push_back("from exception");
        return s_Handled;
    }
    static bool s_Handled;
};
bool HxGUIUtility::s_Handled = false;

class HxEvent : public dorvan::Object
{
    DORVAN_CLASS(HxEvent)
public:
    // Points the GUI state at the master record and counts the calls, so a test can tell once per
    // event from once per pass.
    static void Internal_MakeMasterEventCurrent()
    {
        ++s_MadeCurrent;
        GetGUIState().SetCurrentEvent(&MasterRecord());
    }
    static int s_MadeCurrent;
};
int HxEvent::s_MadeCurrent = 0;

class HxGUI : public dorvan::Object
{
    DORVAN_CLASS(HxGUI)
public:
    // Each object argument that is not null adds a word, so the log shows how the window function
    // was built: function and style without a skin read "window 7 function forced 40x30 style
    // event 8".
    static void CallWindowDelegate(dorvan::Object* function, int32_t id, dorvan::Object* skin, bool forceRect,
                                   float width, float height, dorvan::Object* style)
    {
        Log().push_back("window " + std::to_string(id) + (function != nullptr ? " function" : "") +
                        (skin != nullptr ? " skin" : "") + (forceRect ? " forced " : " ") +
                        std::to_string(static_cast<int>(width)) + "x" + std::to_string(static_cast<int>(height)) +
                        (style != nullptr ? " style" : "") + " event " +
                        std::to_string(GetGUIState().GetCurrentEvent()->type));
        // Raised after the entry is logged, so a throwing call still shows in the log.
        if (s_Throw)
            dorvan::Raise<dorvan::InvalidOperationException>("window failed");
    }
    static bool s_Throw;
};
bool HxGUI::s_Throw = false;

// A script with a layout pass: logs the event type, asks for a control ID, sets its depth and uses
// mouse-downs when told to.
class Panel : public HxScriptBehaviour
{
    DORVAN_CLASS(Panel)
public:
    void OnGUI()
    {
        GUIState& state = GetGUIState();
        InputEvent& event = *state.GetCurrentEvent();
        Log().push_back("panel " + std::to_string(event.type) + (&event == &MasterRecord() ? "" : " not master"));
        // One ID is appended per pass and nothing is cleared here, so a layout pass followed by a
        // repaint leaves two to compare.
        s_IDs.push_back(state.GetControlID(5, 1));
        if (event.type == kLayout)
            state.SetDepth(s_Depth);
        // OnGUI returns nothing, so the changed type in the current record is the only sign that
        // the event was used.
        if (s_UsesMouseDown && event.type == kMouseDown)
            event.type = kUsed;
    }
    // Static, so a test can set these before the script exists; SetUp puts the defaults back.
    static std::vector<int> s_IDs;
    static int s_Depth;
    static bool s_UsesMouseDown;
};
std::vector<int> Panel::s_IDs;
int Panel::s_Depth = 1;
bool Panel::s_UsesMouseDown = false;

// Destroys the behaviour it is told to from its own GUI pass.
class Remover : public HxScriptBehaviour
{
    DORVAN_CLASS(Remover)
public:
    void OnGUI()
    {
        Log().push_back("remover " + std::to_string(GetGUIState().GetCurrentEvent()->type));
        if (s_Target != nullptr)
        {
            ScriptBehaviour* target = s_Target;
            // Cleared before the destruction, since the remover runs again in the repaint pass and
            // would otherwise destroy the same behaviour twice.
            s_Target = nullptr;
            DestroyObjectImmediate(target);
        }
    }
    static ScriptBehaviour* s_Target;
};
ScriptBehaviour* Remover::s_Target = nullptr;

// Requests window 7 in its layout pass with itself as the managed window function and style.
class Windowed : public HxScriptBehaviour
{
    DORVAN_CLASS(Windowed)
public:
    void OnGUI()
    {
        GUIState& state = GetGUIState();
        // The window is requested in the layout pass only, yet its function is also called for the
        // repaint, so the request outlives the pass that made it.
        if (state.GetCurrentEvent()->type != kLayout)
            return;
        // The three arguments are the function, the skin and the style; the null skin is why the
        // log has no " skin". The 40 and 30 of the rectangle show up as "40x30".
        GUIWindows::DoWindow(state, 7, Rectf(10, 20, 40, 30), MakeManagedWindowFunction(this, nullptr, this),
                             GUIContent{}, nullptr, true);
    }
};

DORVAN_DEFINE_CLASS(HxObject, "VornaEngine", "Object", "VornaEngine", dorvan::Object) {}
DORVAN_DEFINE_CLASS(HxComponent, "VornaEngine", "Component", "VornaEngine", HxObject) {}
DORVAN_DEFINE_CLASS(HxScriptBehaviour, "VornaEngine", "ScriptBehaviour", "VornaEngine", HxComponent) {}
DORVAN_DEFINE_CLASS(HxGUIUtility, "VornaEngine", "GUIUtility", "VornaEngine", dorvan::Object)
{
    c.Method<&HxGUIUtility::BeginGUI>("BeginGUI");
    c.Method<&HxGUIUtility::EndGUI>("EndGUI");
    c.Method<&HxGUIUtility::EndGUIFromException>("EndGUIFromException");
}
DORVAN_DEFINE_CLASS(HxEvent, "VornaEngine", "Event", "VornaEngine", dorvan::Object)
{
    c.Method<&HxEvent::Internal_MakeMasterEventCurrent>("Internal_MakeMasterEventCurrent");
}
DORVAN_DEFINE_CLASS(HxGUI, "VornaEngine", "GUI", "VornaEngine", dorvan::Object)
{
    c.Method<&HxGUI::CallWindowDelegate>("CallWindowDelegate");
}
DORVAN_DEFINE_CLASS(Panel, "Game", "Panel", "Game", HxScriptBehaviour)
{
    c.Method<&Panel::OnGUI>("OnGUI");
}
DORVAN_DEFINE_CLASS(Remover, "Game", "Remover", "Game", HxScriptBehaviour)
{
    c.Method<&Remover::OnGUI>("OnGUI");
}
DORVAN_DEFINE_CLASS(Windowed, "Game", "Windowed", "Game", HxScriptBehaviour)
{
    c.Method<&Windowed::OnGUI>("OnGUI");
}

namespace
{
InputEvent Event(int type)
{
    InputEvent event;
    event.type = type;
    return event;
}

class GUIScriptHostTest : public ScriptingSceneTest
{
protected:
    // The host is in place before the scene comes up. The flags and counters of the classes above
    // live as long as the process, so they go back to their defaults here, or the settings of one
    // test would leak into the next.
    void SetUp() override
    {
        GetGUIManager().Shutdown();
        GetGUIState().Reset();
        InstallGUIScriptHost();
        Log().clear();
        Panel::s_IDs.clear();
        Panel::s_Depth = 1;
        Panel::s_UsesMouseDown = false;
        Remover::s_Target = nullptr;
        HxGUIUtility::s_Handled = false;
        HxGUI::s_Throw = false;
        HxEvent::s_MadeCurrent = 0;
        ScriptingSceneTest::SetUp();
    }
    // The scene goes down first, while the host is still installed; only then are the host, the
    // manager and the state cleared.
    void TearDown() override
    {
        ScriptingSceneTest::TearDown();
        UninstallGUIScriptHost();
        GetGUIManager().Shutdown();
        GetGUIState().Reset();
    }
    void RegisterManagedClasses() override
    {
        dorvan::RegisterClasses({&HxObject::StaticClass, &HxComponent::StaticClass, &HxScriptBehaviour::StaticClass,
                                 &HxGUIUtility::StaticClass, &HxEvent::StaticClass, &HxGUI::StaticClass,
                                 &Panel::StaticClass, &Remover::StaticClass, &Windowed::StaticClass});
    }
    template<class T>
    ScriptBehaviour* AddScriptOf(GameObject** gameObject = nullptr)
    {
        return AddScript(dorvan::ClassOf<T>(), gameObject);
    }
    // Console entries so far: the test image has no managed stack-trace helper, so a logged exception is
    // an entry without its text.
    size_t ConsoleEntries() { return Reports().Lines().size(); }
    // Swapping hands out the entries and leaves the log empty, so the next expectation covers only
    // what happened since.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(Log());
        return log;
    }
};

TEST_F(GUIScriptHostTest, ScriptsWithOnGUIGetPassesBetweenTheManagedCallsOnTheMasterEvent)
{
    GameObject* holder = nullptr;
    ScriptBehaviour* panel = AddScriptOf<Panel>(&holder);
    AddScriptOf<HxScriptBehaviour>();
    GetGUIManager().Repaint();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"begin 0 1", "panel 8", "end 1", "begin 0 1", "panel 7", "end 1"}))
        << "a layout pass, then the repaint; a script without OnGUI is not called";
    // One count for two passes: the master event is made current per event, and the layout and
    // repaint passes belong to the same one.
    EXPECT_EQ(HxEvent::s_MadeCurrent, 1);
    ASSERT_EQ(Panel::s_IDs.size(), 2u);
    EXPECT_EQ(Panel::s_IDs[0], Panel::s_IDs[1]) << "the behaviour's layout cache keeps its IDs";

    // A used mouse-down leaves the queue; the layout flag off runs the script once, without layout.
    Panel::s_UsesMouseDown = true;
    panel->SetUseGUILayout(false);
    GUIEventQueue queue;
    queue.QueueEvent(Event(kMouseDown));
    GetGUIManager().ProcessInputEvents(queue);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"begin 0 0", "panel 0", "end 0"}));
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_EQ(HxEvent::s_MadeCurrent, 2);

    holder->SetActive(false);
    GetGUIManager().Repaint();
    EXPECT_TRUE(TakeLog().empty()) << "a disabled behaviour left the scripts";
    holder->SetActive(true);
    GetGUIManager().Repaint();
    // Three entries, not six: the layout flag is still off, so the repaint is a single begin,
    // panel, end.
    EXPECT_EQ(TakeLog().size(), 3u);
    DestroyComponent(panel);
    GetGUIManager().Repaint();
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GUIScriptHostTest, AScriptDestroyedByAnotherDuringAnEventIsNotCalled)
{
    Panel::s_Depth = 5;
    Remover::s_Target = AddScriptOf<Panel>();
    AddScriptOf<Remover>();
    // Layout: the remover, added last, runs first and destroys the panel before its turn.
    GetGUIManager().Repaint();
    // The panel has no entry in either pass, while the remover goes on to its own repaint after
    // destroying it.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"begin 0 1", "remover 8", "end 1", "begin 0 1", "remover 7", "end 1"}));
}

TEST_F(GUIScriptHostTest, AManagedWindowFunctionRunsThroughCallWindowDelegate)
{
    AddScriptOf<Windowed>();
    GetGUIManager().Repaint();
    std::vector<std::string> windowCalls;
    // A search with rfind at position 0 matches only a prefix, so the begin and end entries drop
    // out.
    for (const std::string& entry : TakeLog())
        if (entry.rfind("window", 0) == 0)
            windowCalls.push_back(entry);
    EXPECT_EQ(windowCalls, (std::vector<std::string>{"window 7 function forced 40x30 style event 8",
                                                     "window 7 function forced 40x30 style event 7"}));

    // A throwing window function: EndGUIFromException decides whether it is logged.
    HxGUI::s_Throw = true;
    HxGUIUtility::s_Handled = true;
    const size_t before = ConsoleEntries();
    GetGUIManager().Repaint();
    EXPECT_EQ(ConsoleEntries(), before);
    HxGUIUtility::s_Handled = false;
    GetGUIManager().Repaint();
    EXPECT_EQ(ConsoleEntries(), before + 2) << "layout and repaint each log it once";
    // The log was not taken since the throwing began, so it holds both rounds: two repaints of two
    // passes each make four.
    int fromException = 0;
    for (const std::string& entry : TakeLog())
        fromException += entry == "from exception";
    EXPECT_EQ(fromException, 4);
    EXPECT_EQ(GetGUIState().GetPassNesting(), 0) << "every pass ended";
}
}  // namespace
}  // namespace gui_script_host_tests
