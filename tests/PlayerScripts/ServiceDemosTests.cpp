// The services area's demonstration behaviours on the player's own frame: the toolkit demo's handlers
// counted through the toolkit's events, the service facade's single instance, and the text-entry panel,
// which mirrors the on-screen keyboard's text into an input field and reads it back on submit.

#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIModule.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Network/Toolkit/NativeToolkit.h"
#include "Scripts/Network/Toolkit/ServiceDemos.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Graphics/Image.h"
#include "Scripts/UI/Graphics/Text.h"
#include "Scripts/UI/InputModules/StandaloneInputModule.h"
#include "Scripts/UI/InputModules/TouchInputModule.h"
#include "Scripts/UI/Rendering/CanvasUpdateQueue.h"
#include "Scripts/UI/UIAssembly.h"
#include "Scripts/UI/Widgets/InputField.h"
#include "tests/PlayerScripts/PlayerFrameTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ProgramOwningGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace servicedemotests
{
namespace VE = VornaEngine;
namespace UIL = VornaEngine::UI;
using GameNet::NativeToolkit;

// A null string comes out as "<null>", so a failed comparison can print it and it stays distinct
// from an empty string.
std::string U(dorvan::String* text)
{
    return text != nullptr ? dorvan::ToUtf8(text) : "<null>";
}

// The toolkit's events, the facade, the current event system, the open keyboard, the selectables
// and the canvas queues are all reached through statics, which outlive a test. The fixture
// therefore resets them by hand, and a new static used by these classes needs its own line in
// TearDown.
class ServiceDemosTest : public PlayerFrameTest
{
protected:
    void RegisterFixtureClasses() override
    {
        PlayerFrameTest::RegisterFixtureClasses();
        UIL::RegisterUIClasses();
        RegisterTextureClasses();
        RegisterShaderClasses();
    }
    std::vector<std::string> AssemblyNames() const override
    {
        return {"VornaEngine.dll", "", "Game.dll", "Assembly-CSharp.dll", "VornaEngine.UI.dll"};
    }
    // The base set-up comes first because the script assets below are made through its manager.
    // The device is installed before a test can create its first canvas renderer or image.
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        SetGfxDevice(&m_Device);
        // A class gets a script asset only when the manager finds none for it, so classes the base
        // fixture has already covered are not given a second one.
        for (dorvan::Class* klass : {UIL::Text::StaticClass(), UIL::InputField::StaticClass(), UIL::EventSystem::StaticClass(),
                                     UIL::Image::StaticClass(), UIL::StandaloneInputModule::StaticClass(), UIL::TouchInputModule::StaticClass(),
                                     GameNet::ToolkitDemo::StaticClass(), GameNet::ServiceFacade::StaticClass(),
                                     GameNet::TextEntryPanel::StaticClass(), NativeToolkit::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        UIL::CanvasUpdateQueue* queue = UIL::CanvasUpdateQueue::get_Instance();
        queue->layoutQueue->Clear();
        queue->graphicQueue->Clear();
        UIL::Selectable::ActiveSelectables()->Clear();
        UIL::InputField::activeKeyboard = nullptr;
    }
    // The statics are let go while the player is still up, then the base takes the player down,
    // and the device goes last. It has to be uninstalled here because m_Device is a member and
    // dies with the fixture, which would leave the global pointer dangling.
    void TearDown() override
    {
        // A handler left in one of these static events would be called by the next test's
        // RaiseToolkitEvents, on a demo from a finished test.
        NativeToolkit::s_OnImagePicked = nullptr;
        NativeToolkit::s_OnCameraImageTaken = nullptr;
        NativeToolkit::s_OnContactPicked = nullptr;
        NativeToolkit::s_OnImageStored = nullptr;
        NativeToolkit::s_OnScreenshotStored = nullptr;
        NativeToolkit::s_Instance = nullptr;
        NativeToolkit::s_GameObject = nullptr;
        GameNet::ServiceFacade::s_Instance = nullptr;
        UIL::EventSystem::SetCurrent(nullptr);
        UIL::Selectable::ActiveSelectables()->Clear();
        UIL::InputField::activeKeyboard = nullptr;
        UIL::CanvasUpdateQueue* queue = UIL::CanvasUpdateQueue::get_Instance();
        queue->layoutQueue->Clear();
        queue->graphicQueue->Clear();
        PlayerFrameTest::TearDown();
        SetGfxDevice(nullptr);
    }

    // Builds the object natively, with its rect transform and canvas renderer in place before it
    // is activated, then hands back the managed wrapper so that tests can add script components to
    // it.
    VE::GameObject* MakeUI(const char* name)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        AddComponentWithScriptClass(*gameObject, ::RectTransform::kClassID);
        AddComponentWithScriptClass(*gameObject, UI::CanvasRenderer::kClassID);
        gameObject->Activate();
        return dorvan::Cast<VE::GameObject>(static_cast<dorvan::Object*>(GetOrCreateScriptingWrapper(gameObject)));
    }
    template<class T>
    static T* Add(VE::GameObject* gameObject)
    {
        return dorvan::Cast<T>(gameObject->AddComponent(VE::TypeOf<T>()));
    }
    // Counts live native game objects by exact name. Tests use it to see both creation and
    // destruction, since a count of 0 after a frame shows the object is gone without touching a
    // pointer to it.
    size_t ObjectsNamed(const std::string& wanted)
    {
        std::vector<Object*> objects;
        FindObjectsOfClass(kClassIDGameObject, &objects, false);
        return static_cast<size_t>(std::count_if(objects.begin(), objects.end(), [&](Object* object) {
            return static_cast<GameObject*>(object)->GetName() == wanted;
        }));
    }

    ProgramOwningGfxDevice m_Device;
};

// Counts line breaks, not lines of text: a last line without a break adds nothing, and a null text
// gives 0. With one break written per handled event, five events give 5.
int ConsoleLines(UIL::Text* console)
{
    const std::string text = U(console->get_text());
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The five toolkit events the demo listens to, each raised once.
void RaiseToolkitEvents()
{
    dorvan::String* path = dorvan::NewStringUtf8("/pictures/farm.png");
    // An event without subscribers is a null delegate, which is the state after the demo is
    // disabled, so each one is checked before it is invoked.
    if (NativeToolkit::s_OnScreenshotStored != nullptr)
        NativeToolkit::s_OnScreenshotStored->Invoke(path);
    if (NativeToolkit::s_OnImageStored != nullptr)
        NativeToolkit::s_OnImageStored->Invoke(path);
    // The picture itself is null here and in the camera event below; the handlers have just the
    // path to work with.
    if (NativeToolkit::s_OnImagePicked != nullptr)
        NativeToolkit::s_OnImagePicked->Invoke(nullptr, path);
    if (NativeToolkit::s_OnCameraImageTaken != nullptr)
        NativeToolkit::s_OnCameraImageTaken->Invoke(nullptr, path);
    if (NativeToolkit::s_OnContactPicked != nullptr)
        NativeToolkit::s_OnContactPicked->Invoke(dorvan::NewStringUtf8("Ann"), dorvan::NewStringUtf8("555"), dorvan::NewStringUtf8("ann@farm"));
}

// The console's line count stands for the number of subscribed handlers: 5 while enabled, 0 once
// disabled, and 10 after two further subscriptions.
TEST_F(ServiceDemosTest, TheToolkitDemoHoldsItsFiveHandlersOnlyWhileEnabled)
{
    VE::GameObject* holder = MakeUI("demo");
    UIL::Text* console = Add<UIL::Text>(holder);
    GameNet::ToolkitDemo* demo = Add<GameNet::ToolkitDemo>(holder);
    demo->console = console;
    RaiseToolkitEvents();
    EXPECT_EQ(5, ConsoleLines(console)) << U(console->get_text());
    EXPECT_NE(std::string::npos, U(console->get_text()).find("Contact: Ann 555 ann@farm"));
    EXPECT_EQ("/pictures/farm.png", U(demo->lastPicturePath)) << "the picked picture's path is kept";

    demo->SetEnabled(false);
    // The five lines from the first round are wiped, so whatever is counted next comes from the
    // second round alone.
    console->set_text(dorvan::NewStringUtf8(""));
    RaiseToolkitEvents();
    EXPECT_EQ(0, ConsoleLines(console)) << "exactly its own five handlers are gone";

    // OnEnable is called directly because it must run twice with no disabling in between. The
    // console is still empty from the step before, so the 10 lines are two rounds of five
    // handlers.
    demo->OnEnable();
    demo->OnEnable();  // twice without disabling: each handler twice
    RaiseToolkitEvents();
    EXPECT_EQ(10, ConsoleLines(console));
}

TEST_F(ServiceDemosTest, TheServiceFacadeIsOneInstance)
{
    // The capture must exist before the first get_Instance, or lines logged while the facade is
    // being made would be missed by the count below.
    ConsoleCapture console;
    GameNet::ServiceFacade* facade = GameNet::ServiceFacade::get_Instance();
    ASSERT_NE(nullptr, facade);
    EXPECT_EQ(1u, ObjectsNamed(GameNet::ServiceFacade::kCreatedObjectName));
    // The same pointer together with an unchanged object count shows that the second access
    // neither replaced the facade nor left a spare object behind.
    EXPECT_EQ(facade, GameNet::ServiceFacade::get_Instance());
    EXPECT_EQ(1u, ObjectsNamed(GameNet::ServiceFacade::kCreatedObjectName));
    EXPECT_EQ(2, console.LinesContaining("The game's scripts are in the assembly Assembly-CSharp")) << console.Text();
    // A second facade destroys its game object when it wakes.
    VE::GameObject* other = VE::GameObject::New(dorvan::NewStringUtf8("Another facade"));
    Add<GameNet::ServiceFacade>(other);
    // The count is taken after a frame, which gives the second facade's waking and the destruction
    // of its object time to complete.
    Frame();
    EXPECT_EQ(0u, ObjectsNamed("Another facade"));
    EXPECT_EQ(facade, GameNet::ServiceFacade::get_Instance());
    // The toolkit's facade operations reach the one facade and do nothing.
    NativeToolkit::FacadeSendValue(dorvan::NewStringUtf8("42"), nullptr);
    NativeToolkit::FacadeSignOut();
    EXPECT_EQ(1u, ObjectsNamed(GameNet::ServiceFacade::kCreatedObjectName));
}

// The panel writes the keyboard's text into the field every frame and reads the field's text on submit.
TEST_F(ServiceDemosTest, TheTextEntryPanelMirrorsTheKeyboardIntoTheInputField)
{
    VE::GameObject* events = MakeUI("events");
    // The event system has to be current before the panel's first frame, because Start makes one
    // of its own when it finds none.
    UIL::EventSystem::SetCurrent(Add<UIL::EventSystem>(events));
    VE::GameObject* panelObject = MakeUI("panel");
    UIL::Image* image = Add<UIL::Image>(panelObject);
    VE::GameObject* fieldObject = MakeUI("field");
    UIL::InputField* field = Add<UIL::InputField>(fieldObject);
    GameNet::TextEntryPanel* panel = Add<GameNet::TextEntryPanel>(panelObject);
    // The references are set between adding the panel and the first frame, so they are in place
    // when Start runs.
    panel->inputField = field;
    panel->image = image;
    Frame();  // Start: an event system exists, so none is made; the keyboard opens
    EXPECT_EQ(0u, ObjectsNamed(GameNet::TextEntryPanel::kEventsObjectName));
    EXPECT_EQ(nullptr, image->get_sprite()) << "no facade picture: the image stays as it was";
    ASSERT_NE(nullptr, panel->keyboard);
    m_Host.RunUntilIdle();  // the keyboard comes up
    // Typing waits until the host has gone idle with the keyboard up. The second idle run lets the
    // typed text arrive, and the frame after it copies the text into the field.
    m_Host.TypeText("barn");
    m_Host.RunUntilIdle();
    Frame();
    EXPECT_EQ("barn", U(field->get_text()));
    panel->OnSubmit();
    Frame();
    EXPECT_EQ(0u, ObjectsNamed("panel")) << "the panel closes itself";
    EXPECT_EQ(1u, ObjectsNamed("events")) << "and leaves the event system it did not make";
}

// The counterpart of the previous test: no event system is set, so Start must make one, and the
// panel then owns it. The input field and the image are left unassigned, so opening and cancelling
// have to work without them.
TEST_F(ServiceDemosTest, ATextEntryPanelWithoutAnEventSystemMakesOneAndTakesItAlongWhenClosed)
{
    VE::GameObject* panelObject = MakeUI("panel");
    GameNet::TextEntryPanel* panel = Add<GameNet::TextEntryPanel>(panelObject);
    Frame();
    EXPECT_EQ(1u, ObjectsNamed(GameNet::TextEntryPanel::kEventsObjectName));
    ASSERT_NE(nullptr, panel->createdEvents);
    // The made object must carry both input modules, for mouse and keyboard as well as for touch.
    EXPECT_NE(nullptr, panel->createdEvents->GetComponent(VE::TypeOf<UIL::StandaloneInputModule>()));
    EXPECT_NE(nullptr, panel->createdEvents->GetComponent(VE::TypeOf<UIL::TouchInputModule>()));
    // Cancelling removes two objects, the panel's own and the event system it made; both are
    // checked after a frame.
    panel->OnCancel();
    Frame();
    EXPECT_EQ(0u, ObjectsNamed(GameNet::TextEntryPanel::kEventsObjectName));
    EXPECT_EQ(0u, ObjectsNamed("panel"));
}
}  // namespace servicedemotests
