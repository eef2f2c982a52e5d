// A script component's saved managed fields written by the builder: a scene whose "Switch" holds the UI
// library's event trigger with two entries (a click renames the "Lamp" object, a press turns on the
// lamp's script component, which starts off), played by the player's start and loop in a child process, where events
// dispatched to the switch call the saved listeners. And the errors of such descriptions.

#include "Program/EngineModules.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingStartup.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/UI/EventSystem/EventData.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventTrigger.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/BundleTestSupport.h"
#include "tests/tools/databuilder/PlayerProcessSupport.h"

#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace triggerscene
{
namespace UI = VornaEngine::UI;


// The scene: the trigger's entries name their event kinds by number (4 click, 2 press) and their
// listeners' receivers by the builder's reference names, with a fixed string and a fixed bool argument.
const char* const kTriggerScene = R"({
  "managers": { "DorvanManager": { "m_AssemblyNames": ["VornaEngine.dll", "VornaEngine.UI.dll", "VornaSample.dll"] } },
  "scenes": [ { "name": "Switches",
    "assets": [
      { "class": "ScriptAsset", "name": "EventTrigger",
        "fields": { "m_ClassName": "EventTrigger", "m_Namespace": "VornaEngine.UI", "m_AssemblyName": "VornaEngine.UI.dll" } },
      { "class": "ScriptAsset", "name": "Spinner",
        "fields": { "m_ClassName": "Spinner", "m_Namespace": "VornaSample", "m_AssemblyName": "VornaSample.dll" } } ],
    "objects": [
      { "name": "Lamp", "components": [ { "class": "Transform" },
                                        { "class": "ScriptBehaviour", "fields": { "m_Script": "Spinner", "m_Enabled": 0 } } ] },
      { "name": "Switch", "components": [ { "class": "Transform" },
        { "class": "ScriptBehaviour", "fields": { "m_Script": "EventTrigger", "entries": [
          { "eventType": 4, "action": { "m_SavedListeners": { "m_Entries": [
              { "m_Receiver": "Lamp", "m_Function": "set_name", "m_ListenerMode": 5,
                "m_ArgumentValues": { "m_StringValue": "Lamp lit" }, "m_State": 2 } ] } } },
          { "eventType": 2, "action": { "m_SavedListeners": { "m_Entries": [
              { "m_Receiver": "Lamp:ScriptBehaviour", "m_Function": "set_enabled", "m_ListenerMode": 6,
                "m_ArgumentValues": { "m_BoolValue": true }, "m_State": 2 } ] } } } ] } } ] } ] } ]
})";


GameObject* LiveGameObject(const std::string& name)
{
    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, &gameObjects, false);
    for (Object* object : gameObjects)
        if (object->GetName() == name)
            return static_cast<GameObject*>(object);
    return nullptr;
}

// The lamp's name and whether its script is on.
void PrintLamp(const char* when)
{
    GameObject* lamp = LiveGameObject("Lamp");
    if (lamp == nullptr)
        lamp = LiveGameObject("Lamp lit");
    auto* script = lamp != nullptr ? static_cast<ScriptBehaviour*>(lamp->FindComponentDerivedFrom(ScriptBehaviour::kClassID)) : nullptr;
    std::fprintf(stderr, "%s: lamp '%s', script %s\n", when, lamp != nullptr ? lamp->GetName() : "missing",
                 script == nullptr ? "missing" : script->GetEnabled() ? "on" : "off");
}

// The player's start and a frame on the bundle, then the switch's trigger as loaded and two events
// dispatched to the switch.
[[noreturn]] void PlayAndDispatch(const std::string& bundle)
{
    static RecordingPlayerServices services;
    if (!StartPlayerEngine(bundle, services))
        std::exit(1);
    PlayerLoadFirstLevel();
    PlayerLoop(true, true);

    GameObject* switchObject = LiveGameObject("Switch");
    auto* component = switchObject != nullptr
                          ? static_cast<ScriptBehaviour*>(switchObject->FindComponentDerivedFrom(ScriptBehaviour::kClassID))
                          : nullptr;
    auto* instance = component != nullptr ? static_cast<dorvan::Object*>(component->GetInstance()) : nullptr;
    auto* trigger = instance != nullptr ? dorvan::Cast<UI::EventTrigger>(instance) : nullptr;
    if (trigger == nullptr || trigger->get_entries() == nullptr)
    {
        std::fprintf(stderr, "no event trigger with entries on the switch\n");
        std::exit(2);
    }
    std::string kinds;
    for (int32_t i = 0; i < trigger->get_entries()->Count(); ++i)
        kinds += " " + std::to_string(static_cast<int>((*trigger->get_entries())[i]->eventType));
    std::fprintf(stderr, "trigger entries:%s\n", kinds.c_str());

    auto* target = dorvan::Cast<VornaEngine::GameObject>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(switchObject)));
    PrintLamp("loaded");
    UI::EventDispatch::Execute<UI::IPointerClickReceiver>(target, UI::PointerEventInfo::New(nullptr),
                                                          &UI::EventDispatch::pointerClickCall);
    PrintLamp("clicked");
    UI::EventDispatch::Execute<UI::IPointerDownReceiver>(target, UI::PointerEventInfo::New(nullptr),
                                                         &UI::EventDispatch::pointerDownCall);
    PrintLamp("pressed");
    // The engine's threads (jobs, loading, audio) still run: leave without static destructors pulling the
    // engine down under them, which this test does not check.
    std::fflush(stderr);
    std::_Exit(0);
}

// Builds the description and plays its scene: the saved listeners run on the dispatched events.
void ExpectTheSavedListenersRun(const std::string& description)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const SceneRun built = BuildSceneBundle(folder, description, bundle);
    ASSERT_EQ(0, built.exitCode) << built.output;
    EXPECT_EQ("", built.output);
    EXPECT_EXIT(PlayAndDispatch(bundle), testing::ExitedWithCode(0),
                "trigger entries: 4 2\n"
                "loaded: lamp 'Lamp', script off\n"
                "clicked: lamp 'Lamp lit', script off\n"
                "pressed: lamp 'Lamp lit', script on\n$");
}

TEST(EventTriggerSceneDeathTest, SavedListenersOfABuiltSceneRunOnDispatchedEvents)
{
    ExpectTheSavedListenersRun(kTriggerScene);
}

// Entries and saved listeners described under the fields' former names ("m_Delegates", "eventID",
// "callback", "m_PersistentListeners", "m_Listeners") fill the renamed fields: the scene plays as with the
// current names.
TEST(EventTriggerSceneDeathTest, ADescriptionUnderTheFieldsFormerNamesBuildsTheSameScene)
{
    std::string description = kTriggerScene;
    for (const auto& [current, former] : {std::pair<std::string, std::string>{"\"entries\"", "\"m_Delegates\""},
                                          std::pair<std::string, std::string>{"\"eventType\"", "\"eventID\""},
                                          std::pair<std::string, std::string>{"\"action\"", "\"callback\""},
                                          std::pair<std::string, std::string>{"\"m_SavedListeners\"", "\"m_PersistentListeners\""},
                                          std::pair<std::string, std::string>{"\"m_Entries\"", "\"m_Listeners\""}})
    {
        ASSERT_NE(std::string::npos, description.find(current)) << current;
        for (size_t at = description.find(current); at != std::string::npos; at = description.find(current, at))
            description.replace(at, current.size(), former);
    }
    ExpectTheSavedListenersRun(description);
}

TEST(EventTriggerScene, ScriptFieldErrorsNameTheValue)
{
    TemporaryFolder folder;
    const std::string bundle = folder.PathTo("bundle");
    const std::string kTrigger = "scenes[0].objects[1].components[1]";
    struct Case
    {
        std::string from;
        std::string to;
        std::string error;
    };
    const Case cases[] = {
        {"\"eventType\": 4", "\"eventType\": \"click\"",
         kTrigger + ".fields.entries[0].eventType: expected an integer (int)"},
        {"\"m_Function\": \"set_name\"", "\"m_Function\": 3",
         kTrigger + ".fields.entries[0].action.m_SavedListeners.m_Entries[0].m_Function: expected a string"},
        {"\"m_BoolValue\": true", "\"m_BoolValue\": 1",
         kTrigger + ".fields.entries[1].action.m_SavedListeners.m_Entries[0].m_ArgumentValues.m_BoolValue: "
                    "expected true or false"},
        {"\"m_Receiver\": \"Lamp\"", "\"m_Receiver\": \"Lantern\"",
         kTrigger + ".fields.entries[0].action.m_SavedListeners.m_Entries[0].m_Receiver: unknown reference 'Lantern'"},
        {"\"entries\"", "\"entrie\"", kTrigger + ".fields: unknown field 'entrie' of ScriptBehaviour (fields: m_GameObject, m_Enabled, "
                                         "m_Script, m_Name, entries)"},
        {"\"m_ClassName\": \"EventTrigger\"", "\"m_ClassName\": \"EventTriger\"",
         kTrigger + ".fields.m_Script: the script's class VornaEngine.UI.EventTriger is not in assembly "
                    "'VornaEngine.UI.dll' of the scripting manager's assemblies"},
        {"\"VornaEngine.UI.dll\", ", "",
         kTrigger + ".fields.m_Script: the script's class VornaEngine.UI.EventTrigger is not in assembly "
                    "'VornaEngine.UI.dll' of the scripting manager's assemblies"},
    };
    const std::string scene = kTriggerScene;
    for (const Case& c : cases)
    {
        std::string description = scene;
        ASSERT_NE(std::string::npos, description.find(c.from)) << c.from;
        description.replace(description.find(c.from), c.from.size(), c.to);
        const SceneRun run = BuildSceneBundle(folder, description, bundle);
        EXPECT_EQ(1, run.exitCode) << c.error;
        EXPECT_EQ("databuilder: " + folder.PathTo("scene.json") + ": " + c.error + "\n", run.output);
    }
    EXPECT_FALSE(std::filesystem::exists(bundle));
}
}  // namespace triggerscene
