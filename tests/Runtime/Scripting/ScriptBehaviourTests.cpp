#include "Runtime/Scripting/ScriptMethodCache.h"
#include "tests/Runtime/Scripting/ScriptBehaviourTestSupport.h"

#include <functional>
#include <string>
#include <vector>

using namespace scriptingtest;

namespace
{
using Log = std::vector<std::string>;

std::string Joined(const Log& log)
{
    std::string text;
    for (const std::string& entry : log)
        text += (text.empty() ? "" : " ") + entry;
    return text;
}

TEST_F(ScriptBehaviourTest, CallbacksRunInTheirOrderFromAddingToTheFrames)
{
    ScriptBehaviour* behaviour = AddScript(Recorder::StaticClass());
    EXPECT_EQ(Joined(TakeLog()), "ctor Awake OnEnable");
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()), "Start |fixed FixedUpdate |update Update |late LateUpdate |end");
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()), "|fixed FixedUpdate |update Update |late LateUpdate |end");
    behaviour->SetEnabled(false);
    RunFrame();
    EXPECT_EQ(Joined(TakeLog()), "OnDisable |fixed |update |late |end");
    behaviour->SetEnabled(true);
    EXPECT_EQ(Joined(TakeLog()), "OnEnable") << "Awake and Start run once per behaviour";
    DestroyComponent(behaviour);
    EXPECT_EQ(Joined(TakeLog()), "OnDisable OnDestroy");
    EXPECT_TRUE(Reports().Reports().empty()) << Reports().Text();
}

struct Scenario
{
    const char* callback;  // the callback whose entry runs the action
    const char* action;    // "disable", "destroy", "deactivate" or "throw"
    const char* expected;  // the log of adding the script and two frames
};

TEST_F(ScriptBehaviourTest, ScenarioTableOfActionsInsideEachCallback)
{
    const Scenario scenarios[] = {
        {"Awake", "disable", "ctor Awake OnDisable |fixed |update |late |end |fixed |update |late |end"},
        {"Awake", "destroy", "ctor Awake OnDisable OnDestroy |fixed |update |late |end |fixed |update |late |end"},
        {"Awake", "throw", "ctor Awake OnDisable |fixed |update |late |end |fixed |update |late |end"},
        {"OnEnable", "disable", "ctor Awake OnEnable OnDisable |fixed |update |late |end |fixed |update |late |end"},
        {"OnEnable", "destroy", "ctor Awake OnEnable OnDisable OnDestroy |fixed |update |late |end |fixed |update |late |end"},
        {"Start", "disable",
         "ctor Awake OnEnable Start OnDisable |fixed |update |late |end |fixed |update |late |end"},
        {"Start", "destroy", "ctor Awake OnEnable Start OnDisable OnDestroy |fixed |update |late |end |fixed |update |late |end"},
        {"Update", "disable",
         "ctor Awake OnEnable Start |fixed FixedUpdate |update Update OnDisable |late |end |fixed |update |late |end"},
        {"Update", "destroy",
         "ctor Awake OnEnable Start |fixed FixedUpdate |update Update OnDisable OnDestroy |late |end |fixed |update |late |end"},
        {"Update", "deactivate",
         "ctor Awake OnEnable Start |fixed FixedUpdate |update Update OnDisable |late |end |fixed |update |late |end"},
    };
    for (const Scenario& scenario : scenarios)
    {
        const std::string action = scenario.action;
        Actions().clear();
        Actions()[scenario.callback] = [action](ScriptBehaviour& behaviour) {
            if (action == "disable")
                behaviour.SetEnabled(false);
            else if (action == "destroy")
                DestroyComponent(&behaviour);
            else if (action == "deactivate")
                behaviour.GetGameObjectPtr()->SetActive(false);
            else
                dorvan::Raise<dorvan::InvalidOperationException>("from the script");
        };
        AddScript(Recorder::StaticClass());
        RunFrame();
        RunFrame();
        EXPECT_EQ(Joined(TakeLog()), scenario.expected) << scenario.callback << " " << scenario.action;
        // Leave no behaviour of this scenario in the lists for the next one.
        std::vector<::Object*> behaviours;
        FindObjectsOfClass(ScriptBehaviour::kClassID, &behaviours, false);
        for (::Object* object : behaviours)
            DestroyComponent(static_cast<ScriptBehaviour*>(object));
        TakeLog();
    }
}
}  // namespace
