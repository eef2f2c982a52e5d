// The render and GUI calls of script components: the render-object and GUI lists, the camera image
// filter and the GUI pass, through the host that the render and GUI managers install.

#include "Runtime/Scripting/ScriptBehaviourHost.h"
#include "Runtime/Scripting/ScriptGUIHost.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"
#include "tests/support/CameraStandIn.h"

#include <algorithm>
#include <string>
#include <vector>

using scriptingtest::EngineGUIUtility;
using scriptingtest::Log;
using scriptingtest::Painter;
using scriptingtest::Recorder;

namespace
{
// The render manager and cameras as far as script components see them.
class RecordingHost final : public ScriptBehaviourHost
{
public:
    // One recorded AddImageFilter call. Camera, behaviour and callback together identify it for
    // removal; the two flags are kept for the tests to read. The pointers own nothing.
    struct Filter
    {
        Object* camera;
        Object* behaviour;
        ImageFilterCallback* callback;
        bool transformsToLDR;
        bool opaque;
    };

    // Hands out the list itself. Scripts link and unlink their nodes in it directly, so the host
    // sees no call when one joins or leaves.
    BehaviourList& GetRenderObjectList() override { return renderObjects; }
    void AddImageFilter(Object& camera, Object& behaviour, ImageFilterCallback* callback, bool transformsToLDR,
                        bool opaque) override
    {
        // Nothing is checked for duplicates here, so a filter added twice shows up as a larger
        // count.
        filters.push_back({&camera, &behaviour, callback, transformsToLDR, opaque});
    }
    void RemoveImageFilter(Object& camera, Object& behaviour, ImageFilterCallback* callback) override
    {
        // All three must match, and removing a filter that was never added changes nothing.
        std::erase_if(filters, [&](const Filter& filter) {
            return filter.camera == &camera && filter.behaviour == &behaviour && filter.callback == callback;
        });
    }
    // The render manager's walk after the cameras rendered.
    void RenderObjects()
    {
        // The next node is read after the callback returns, so the current one must still be
        // linked then. The cast relies on this list holding script behaviours and nothing else.
        for (BehaviourListNode* node = renderObjects.Front(); node != nullptr; node = renderObjects.After(*node))
            static_cast<ScriptBehaviour*>(node->GetOwner())->InvokeRenderObjectCallback();
    }
    size_t Count(const BehaviourList& list) const
    {
        size_t count = 0;
        for (BehaviourListNode* node = list.Front(); node != nullptr; node = list.After(*node))
            ++count;
        return count;
    }

    BehaviourList renderObjects;
    std::vector<Filter> filters;
};

// The GUI manager as far as script components see it: its script list and the GUI pass.
class RecordingGUIHost final : public ScriptGUIHost
{
public:
    // Hands out the same address for any behaviour, so it serves as a token for "has a state" and
    // cannot tell two GUI scripts apart.
    void* CreateGUIState(ScriptBehaviour&) override
    {
        ++statesMade;
        return &stateStorage;
    }
    void DestroyGUIState(void* state) override
    {
        // Catches a state pointer that did not come from CreateGUIState.
        EXPECT_EQ(state, &stateStorage);
        std::erase(guiScripts, state);
        ++statesFreed;
    }
    void AddGUIScript(void* state) override
    {
        // Adding a state again keeps one entry, so the list size says whether a script is in and
        // not how often it was added.
        if (std::find(guiScripts.begin(), guiScripts.end(), state) == guiScripts.end())
            guiScripts.push_back(state);
    }
    void RemoveGUIScript(void* state) override { std::erase(guiScripts, state); }
    // The pass markers go into the same log as the managed methods, so one joined string shows how
    // they interleave.
    void BeginGUIPass(void* state) override { Log().push_back(state == &stateStorage ? "|begin pass" : "|no state"); }
    void EndGUIPass() override { Log().push_back("|end pass"); }
    void AbortGUIPass() override { Log().push_back("|abort pass"); }
    bool IsCurrentEventUsed() override { return eventUsed; }

    std::vector<void*> guiScripts;
    // Its address is the state; the value is not read.
    int stateStorage = 0;
    int statesMade = 0;
    int statesFreed = 0;
    // Set by a test to choose what the host answers about the current event, which decides DoGUI's
    // result after a normal pass.
    bool eventUsed = false;
};

class ScriptRenderTest : public ScriptBehaviourTest
{
protected:
    void RegisterFixtureClasses() override
    {
        // Needed before the tests can produce a CameraStandIn.
        RegisterClassCallbacks(CameraStandIn::kClassID, &CameraStandIn::RegisterClass, nullptr, nullptr, nullptr);
    }
    void SetUp() override
    {
        // These flags are static and outlive a test, and the GUI pass test leaves s_Throw set, so
        // they are cleared before anything else runs.
        Painter::s_Throw = false;
        EngineGUIUtility::s_Handled = false;
        ScriptBehaviourTest::SetUp();
    }

    // The hosts are declared before the two installers. They are therefore constructed first and
    // destroyed last, and the global pointers do not refer to a dead host.
    RecordingHost host;
    RecordingGUIHost gui;
    ScopedInstall<ScriptBehaviourHost> m_InstallHost{gScriptBehaviourHost, &host};
    ScopedInstall<ScriptGUIHost> m_InstallGUIHost{gScriptGUIHost, &gui};
};

TEST_F(ScriptRenderTest, EnabledBehavioursJoinTheRenderObjectAndGUIListsAndTheCameraFilters)
{
    GameObject* gameObject = nullptr;
    ScriptBehaviour* painter = AddScript(Painter::StaticClass(), &gameObject);
    EXPECT_EQ(host.Count(host.renderObjects), 1u);
    EXPECT_EQ(gui.guiScripts.size(), 1u);
    EXPECT_TRUE(host.filters.empty()) << "no camera on the game object";
    AddScript(Recorder::StaticClass());
    EXPECT_EQ(host.Count(host.renderObjects), 1u) << "a script without the methods joins neither list";
    EXPECT_EQ(gui.guiScripts.size(), 1u);

    // The filter is entered when the behaviour is enabled. The camera is added while the painter
    // is off, so that switching it on again finds the camera.
    painter->SetEnabled(false);
    auto* camera = Produce<CameraStandIn>();
    gameObject->AddComponentInternal(camera);
    painter->SetEnabled(true);
    ASSERT_EQ(host.filters.size(), 1u);
    EXPECT_EQ(host.filters[0].camera, camera);
    EXPECT_EQ(host.filters[0].behaviour, painter);
    EXPECT_TRUE(host.filters[0].opaque) << "OnRenderImage carries ImageEffectOpaque";
    EXPECT_FALSE(host.filters[0].transformsToLDR);

    TakeLog();
    // The painter is passed twice, also in place of the source image, and the destination is null.
    // "self null" in the log shows both image arguments arriving in order.
    host.filters[0].callback(painter, painter, nullptr);
    EXPECT_EQ(Joined(TakeLog()), "Start OnRenderImage self null") << "the start methods run first";
    host.RenderObjects();
    EXPECT_EQ(Joined(TakeLog()), "OnRenderObject");

    // Deactivating the game object takes the painter out of all three lists, although its own
    // enabled flag is untouched. Reactivating brings it back.
    gameObject->SetActive(false);
    EXPECT_TRUE(host.filters.empty());
    EXPECT_EQ(host.Count(host.renderObjects), 0u);
    EXPECT_EQ(gui.guiScripts.size(), 0u);
    gameObject->SetActive(true);
    EXPECT_EQ(host.filters.size(), 1u);
    DestroyComponent(painter);
    EXPECT_EQ(host.Count(host.renderObjects), 0u);
    EXPECT_EQ(gui.guiScripts.size(), 0u);
}

TEST_F(ScriptRenderTest, AGUIPassRunsOnGUIBetweenTheManagedBeginAndEndCalls)
{
    ScriptBehaviour* painter = AddScript(Painter::StaticClass());
    TakeLog();
    EXPECT_TRUE(painter->GetUseGUILayout());
    gui.eventUsed = true;
    EXPECT_TRUE(painter->DoGUI(7, 3));
    // DoGUI(7, 3) reaches BeginGUI as "3 7", the second argument first, and EndGUI gets the 7
    // alone. The true result follows eventUsed, as the false one below does.
    EXPECT_EQ(Joined(TakeLog()), "Start |begin pass BeginGUI 3 7 OnGUI EndGUI 7 |end pass");
    EXPECT_EQ(gui.statesMade, 1);
    gui.eventUsed = false;
    EXPECT_FALSE(painter->DoGUI(0, 0));
    EXPECT_EQ(gui.statesMade, 1) << "the layout cache is made once";
    TakeLog();

    Painter::s_Throw = true;
    EngineGUIUtility::s_Handled = true;
    gui.eventUsed = true;
    EXPECT_TRUE(painter->DoGUI(1, 0)) << "a handled exception answers as without one";
    // After an exception the closing calls change on both sides: EndGUIFromException replaces
    // EndGUI, and the host's abort replaces its normal end.
    EXPECT_EQ(Joined(TakeLog()), "|begin pass BeginGUI 0 1 OnGUI EndGUIFromException |abort pass");
    EXPECT_EQ(Reports().CountReports("bad layout"), 0);
    EngineGUIUtility::s_Handled = false;
    // False although eventUsed is still true: an unhandled exception overrides the host's answer.
    EXPECT_FALSE(painter->DoGUI(1, 0));
    EXPECT_EQ(Reports().LinesContaining("bad layout"), 1) << "an unhandled one is logged";

    ScriptBehaviour* recorder = AddScript(Recorder::StaticClass());
    TakeLog();
    // eventUsed is still true here as well, so the false comes from the absent OnGUI. Not even the
    // host's pass markers are logged.
    EXPECT_FALSE(recorder->DoGUI(0, 0));
    EXPECT_EQ(Joined(TakeLog()), "") << "without OnGUI nothing is called";

    DestroyComponent(painter);
    // The state belongs to the behaviour and is freed with it.
    EXPECT_EQ(gui.statesFreed, 1);
}

TEST_F(ScriptRenderTest, WithoutAHostScriptsJoinNoRenderListAndGetNoGUIPass)
{
    // Null is installed before the script is added, so the script is enabled with no host in
    // place.
    ScopedInstall<ScriptBehaviourHost> none(gScriptBehaviourHost, nullptr);
    ScopedInstall<ScriptGUIHost> noGUI(gScriptGUIHost, nullptr);
    ScriptBehaviour* painter = AddScript(Painter::StaticClass());
    // The fixture's hosts still exist and can be inspected; they must have seen nothing of the new
    // script.
    EXPECT_EQ(host.Count(host.renderObjects), 0u);
    EXPECT_TRUE(gui.guiScripts.empty());
    EXPECT_FALSE(painter->DoGUI(0, 0));
    // Without a GUI host there is nobody to make a state, so callers have to expect null.
    EXPECT_EQ(painter->GetOrCreateGUIState(), nullptr);
}
}  // namespace
