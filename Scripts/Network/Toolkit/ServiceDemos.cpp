/*
 * Drives NativeToolkit and ServiceFacade from user actions and prints, shows or logs what comes
 * back. ToolkitDemo starts toolkit operations and gets the answers through subscribed events or a
 * callback passed with the call. ServiceFacadeDemo goes through NativeToolkit's Facade methods,
 * which fetch the toolkit first and then the shared ServiceFacade, made on demand. TextEntryPanel
 * copies its values from that facade when it starts, mirrors the touch keyboard into its input
 * field and, on submit, sends the text straight to the facade.
 */
#include "Scripts/Network/Toolkit/ServiceDemos.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/Metadata.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Input/TouchScreenKeyboard.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Engine/Sprites/Sprite.h"
#include "Scripts/Network/Toolkit/NativeToolkit.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Graphics/Image.h"
#include "Scripts/UI/Graphics/Text.h"
#include "Scripts/UI/InputModules/StandaloneInputModule.h"
#include "Scripts/UI/InputModules/TouchInputModule.h"
#include "Scripts/UI/Widgets/InputField.h"

#include <string>

namespace GameNet
{
using dorvan::String;
using VornaEngine::Texture2D;

namespace
{
String* DemoText(const char16_t* text)
{
    return dorvan::NewString(std::u16string_view(text));
}

// Spelled as .NET prints a bool, with a capital first letter.
String* FlagText(bool value)
{
    return DemoText(value ? u"True" : u"False");
}

void DemoLog(String* text)
{
    VornaEngine::Debug::Log(text);
}

using StringMap = dorvan::Dictionary<String*, String*>;

// One line per entry: key, separator, value, in the order they were added.
void LogMap(const char16_t* heading, StringMap* map)
{
    // The heading is logged even when the map turns out to be null or empty, so the log still
    // shows that an answer came.
    if (heading != nullptr)
        DemoLog(DemoText(heading));
    // A map without a key array has nothing to list, and the loop below would read through the
    // null pointer.
    if (map == nullptr || map->m_Keys == nullptr)
        return;
    // m_Used counts slots, not live entries: a slot with hash -1 holds no entry and is skipped.
    // With three slots and the middle one free, m_Used is 3 and slots 0 and 2 are logged.
    for (int32_t i = 0; i < map->m_Used; ++i)
    {
        if ((*map->m_Hashes)[static_cast<size_t>(i)] == -1)
            continue;
        DemoLog(dorvan::Concat(dorvan::Concat((*map->m_Keys)[static_cast<size_t>(i)], DemoText(u" = ")), (*map->m_Values)[static_cast<size_t>(i)]));
    }
}
}  // namespace

// --- ToolkitDemo

void ToolkitDemo::Ctor()
{
    // Gives OnEmail a string to pass before a picture has been picked or taken.
    lastPicturePath = DemoText(u"");
}

// Appends one line to the console text, newline first, so earlier lines stay and the text grows
// with each call. With no live console the value is dropped, so the handlers can call this without
// a check of their own.
void ToolkitDemo::Print(const char16_t* prefix, String* value)
{
    if (!VornaEngine::Object::IsAlive(console))
        return;
    String* line = dorvan::Concat(dorvan::Concat(DemoText(u"\n"), DemoText(prefix)), value);
    console->set_text(dorvan::Concat(console->get_text(), line));
}

void ToolkitDemo::Start()
{
    // Location is started here so that OnLocation can ask for coordinates later; the flag printed
    // is StartLocation's own result.
    Print(u"Location started: ", FlagText(NativeToolkit::StartLocation()));
    Print(u"Country code: ", NativeToolkit::GetCountryCode());
    Print(u"Launched from a notification: ", FlagText(NativeToolkit::WasLaunchedFromNotification()));
}

// The events belong to NativeToolkit and not to this object, so what is added here stays until
// OnDisable removes it. A handler added here needs its matching line there.
void ToolkitDemo::OnEnable()
{
    NativeToolkit::add_OnScreenshotStored(NativeToolkit::TextHandler::Bind<&ToolkitDemo::ScreenshotStored>(this));
    NativeToolkit::add_OnImageStored(NativeToolkit::TextHandler::Bind<&ToolkitDemo::ImageStored>(this));
    NativeToolkit::add_OnImagePicked(NativeToolkit::ImageHandler::Bind<&ToolkitDemo::ImagePicked>(this));
    NativeToolkit::add_OnCameraImageTaken(NativeToolkit::ImageHandler::Bind<&ToolkitDemo::CameraImageTaken>(this));
    NativeToolkit::add_OnContactPicked(NativeToolkit::ContactHandler::Bind<&ToolkitDemo::ContactPicked>(this));
}

// Binds the same methods to the same object as OnEnable, since that pair is what identifies the
// handler to remove. A handler left behind would still be called while the component is disabled.
void ToolkitDemo::OnDisable()
{
    NativeToolkit::remove_OnScreenshotStored(NativeToolkit::TextHandler::Bind<&ToolkitDemo::ScreenshotStored>(this));
    NativeToolkit::remove_OnImageStored(NativeToolkit::TextHandler::Bind<&ToolkitDemo::ImageStored>(this));
    NativeToolkit::remove_OnImagePicked(NativeToolkit::ImageHandler::Bind<&ToolkitDemo::ImagePicked>(this));
    NativeToolkit::remove_OnCameraImageTaken(NativeToolkit::ImageHandler::Bind<&ToolkitDemo::CameraImageTaken>(this));
    NativeToolkit::remove_OnContactPicked(NativeToolkit::ContactHandler::Bind<&ToolkitDemo::ContactPicked>(this));
}

// Nothing is returned here; the outcome arrives later in ScreenshotStored, provided this component
// is still subscribed by then.
void ToolkitDemo::OnSaveScreenshot()
{
    NativeToolkit::SaveScreenshot(DemoText(u"Farm screenshot"), DemoText(kAlbumName), DemoText(u"png"),
                                  VornaEngine::Rect(0.0f, 0.0f, 0.0f, 0.0f));
}

void ToolkitDemo::OnSaveImage()
{
    NativeToolkit::SaveImage(textureToSave, DemoText(kPictureName), DemoText(u"png"));
    // A name is read only from a live texture; with an unset or destroyed one the message is still
    // printed, with a substitute for the name.
    String* name = VornaEngine::Object::IsAlive(textureToSave) ? textureToSave->GetName() : DemoText(u"");
    Print(u"Saving the texture ", dorvan::Concat(name, DemoText(u" to the album")));
}

void ToolkitDemo::OnPickImage()
{
    NativeToolkit::PickImage();
}

void ToolkitDemo::OnCamera()
{
    NativeToolkit::TakeCameraShot();
}

// Passes the path kept by ImagePicked or CameraImageTaken, whichever ran last.
void ToolkitDemo::OnEmail()
{
    NativeToolkit::SendEmail(DemoText(u"From the farm"), DemoText(u"A picture from the farm."), lastPicturePath, DemoText(u""),
                             DemoText(u""), DemoText(u""));
}

void ToolkitDemo::OnContact()
{
    NativeToolkit::PickContact();
}

// The callback goes with the call and not through an event, so OnDisable does not withdraw it.
// OnConfirm uses the same handler.
void ToolkitDemo::OnAlert()
{
    NativeToolkit::ShowAlert(DemoText(u"Farm"), DemoText(u"The harvest is in."), NativeToolkit::DialogCallback::Bind<&ToolkitDemo::DialogFinished>(this),
                             DemoText(u"OK"));
}

// The choice between the two buttons comes back to DialogFinished as one bool.
void ToolkitDemo::OnConfirm()
{
    NativeToolkit::ShowConfirm(DemoText(u"Farm"), DemoText(u"Sell the harvest?"),
                               NativeToolkit::DialogCallback::Bind<&ToolkitDemo::DialogFinished>(this), DemoText(u"Yes"), DemoText(u"No"));
}

void ToolkitDemo::OnNotification()
{
    NativeToolkit::ScheduleLocalNotification(DemoText(u"Farm"), DemoText(u"The crops are ripe."), 1, 0, DemoText(u"default"));
}

void ToolkitDemo::OnClearNotifications()
{
    NativeToolkit::ClearAllLocalNotifications();
}

void ToolkitDemo::OnLocation()
{
    Print(u"Longitude: ", dorvan::ToString(NativeToolkit::GetLongitude()));
    Print(u"Latitude: ", dorvan::ToString(NativeToolkit::GetLatitude()));
}

// RateFinished is bound for this one call, so it has no counterpart in OnEnable and OnDisable.
void ToolkitDemo::OnRate()
{
    NativeToolkit::RateApp(DemoText(u"Rate the farm"), DemoText(u"Do you like the farm?"), DemoText(u"Rate it"), DemoText(u"Later"),
                           DemoText(u"Never"), DemoText(u"farm.app"), NativeToolkit::TextHandler::Bind<&ToolkitDemo::RateFinished>(this));
}

// The argument is not necessarily a path: ToolkitSaveTask sends its access-denied or timeout text
// through the same event.
void ToolkitDemo::ScreenshotStored(String* path)
{
    Print(u"Screenshot stored: ", path);
}

// Gets the same kinds of text as ScreenshotStored, for pictures saved through OnSaveImage.
void ToolkitDemo::ImageStored(String* path)
{
    Print(u"Image stored: ", path);
}

// The demo needs only the path, and ToolkitImageTask leaves the texture to its handler, so it is
// destroyed here. Another subscriber to the same event must not hold on to that texture.
void ToolkitDemo::ImagePicked(Texture2D* texture, String* path)
{
    Print(u"Image picked: ", path);
    if (texture != nullptr)
        VornaEngine::Object::Destroy(texture);
    lastPicturePath = path;
}

// Does for the camera event what ImagePicked does for the picker, texture release included, and
// overwrites the same lastPicturePath.
void ToolkitDemo::CameraImageTaken(Texture2D* texture, String* path)
{
    Print(u"Camera picture: ", path);
    if (texture != nullptr)
        VornaEngine::Object::Destroy(texture);
    lastPicturePath = path;
}

// Joins the three parts with single spaces: A, B and C give "A B C" after the prefix.
void ToolkitDemo::ContactPicked(String* name, String* number, String* email)
{
    Print(u"Contact: ", dorvan::Concat(dorvan::Concat(dorvan::Concat(name, DemoText(u" ")), dorvan::Concat(number, DemoText(u" "))), email));
}

void ToolkitDemo::DialogFinished(bool answer)
{
    Print(u"Answer: ", FlagText(answer));
}

void ToolkitDemo::RateFinished(String* answer)
{
    Print(u"Rating: ", answer);
}

// --- ServiceFacade

ServiceFacade* ServiceFacade::s_Instance = nullptr;

// Makes the facade on first use, and again after the old one has been destroyed, because the test
// is for a live object and not just for a non-null pointer. An object named kObjectName is used as
// the holder if one is found; otherwise a new one is made under kCreatedObjectName.
ServiceFacade* ServiceFacade::get_Instance()
{
    if (!VornaEngine::Object::IsAlive(s_Instance))
    {
        VornaEngine::GameObject* holder = VornaEngine::GameObject::Find(dorvan::NewStringUtf8(kObjectName));
        if (holder == nullptr)
            holder = VornaEngine::GameObject::New(dorvan::NewStringUtf8(kCreatedObjectName));
        // s_Instance is assigned only after AddComponent returns. If Awake runs inside that call,
        // DestroyDuplicate finds no live instance and leaves the new component alone.
        s_Instance = dorvan::Cast<ServiceFacade>(holder->AddComponent(dorvan::GetReflectionType(StaticClass())));
    }
    // Diagnostic: the first loaded code assembly that is one of the game's, its full name cut at the first
    // '.' and then at the first ','.
    const char* found = nullptr;
    // This search is outside the creation branch, so it runs and logs one line on each call of
    // get_Instance.
    for (const dorvan::Image* image : dorvan::GetImages())
    {
        std::string name = image->assembly != nullptr ? image->assembly->name : image->name;
        // A name without the character stays whole, since substr reads npos as "to the end".
        // "Game, Version=1.2" is cut to "Game, Version=1" and then to "Game"; "Game.dll" is "Game"
        // after the first cut.
        name = name.substr(0, name.find('.'));
        name = name.substr(0, name.find(','));
        // found takes its pointer from the table and not from name, which ends with this round
        // while found is read after the loop.
        for (const char* gameAssembly : kGameAssemblies)
            if (name == gameAssembly)
                found = gameAssembly;
        if (found != nullptr)
            break;
    }
    if (found != nullptr)
        DemoLog(dorvan::NewStringUtf8(std::string("The game's scripts are in the assembly ") + found));
    else
        DemoLog(DemoText(u"None of the game's assemblies is loaded"));
    return s_Instance;
}

// Does nothing on the shared instance itself or while no instance is alive. A second facade is
// removed with its whole game object, so other components on that object go too.
void ServiceFacade::DestroyDuplicate()
{
    if (VornaEngine::Object::IsAlive(s_Instance) && s_Instance != this)
        VornaEngine::Object::Destroy(GetGameObject());
}

}  // namespace GameNet

// --- The toolkit's facade operations

namespace GameNet
{
namespace
{
// Common entry of the Facade methods below. The toolkit instance is fetched and its own duplicate
// check run before the facade is touched; get_Instance then makes the facade if needed, so callers
// never have to create it.
ServiceFacade* FacadeThroughToolkit()
{
    NativeToolkit::get_Instance()->DestroyDuplicate();
    return ServiceFacade::get_Instance();
}
}  // namespace

// The Facade methods return nothing themselves; where there is an answer, it comes through the
// callback, which is handed on as given.
void NativeToolkit::FacadeSignIn(dorvan::DelegateOf<void()>* callback)
{
    FacadeThroughToolkit()->SignIn(callback);
}
void NativeToolkit::FacadeFetchProfile(ServiceMapCallback* callback)
{
    FacadeThroughToolkit()->FetchProfile(callback);
}
void NativeToolkit::FacadeShare(String* title, String* text, String* link, String* picture, String* caption, ServiceMapCallback* callback)
{
    FacadeThroughToolkit()->Share(title, text, link, picture, caption, callback);
}
void NativeToolkit::FacadeSendValue(String* value, ServiceMapCallback* callback)
{
    FacadeThroughToolkit()->SendValue(value, callback);
}
void NativeToolkit::FacadeInvite(String* message, String* title, int32_t count, VornaEngine::Vector2 area, ServiceMapCallback* callback)
{
    FacadeThroughToolkit()->Invite(message, title, count, area, callback);
}
void NativeToolkit::FacadeFetchPicture(ServiceTextureCallback* callback)
{
    FacadeThroughToolkit()->FetchPicture(callback);
}
void NativeToolkit::FacadeFetchFriends(ServiceMapCallback* callback)
{
    FacadeThroughToolkit()->FetchFriends(callback);
}
// Takes no callback, so a caller that displays the signed-in state has to reset it itself, as
// ServiceFacadeDemo::OnSignOut does.
void NativeToolkit::FacadeSignOut()
{
    FacadeThroughToolkit()->SignOut();
}

// --- ServiceFacadeDemo

void ServiceFacadeDemo::OnSignIn()
{
    NativeToolkit::FacadeSignIn(ServiceCallback::Bind<&ServiceFacadeDemo::SignedIn>(this));
}
void ServiceFacadeDemo::OnProfile()
{
    NativeToolkit::FacadeFetchProfile(ServiceMapCallback::Bind<&ServiceFacadeDemo::ProfileReceived>(this));
}
void ServiceFacadeDemo::OnShare()
{
    NativeToolkit::FacadeShare(DemoText(u"My farm"), DemoText(u"Look at my farm"), DemoText(u"farm.link"), DemoText(u""),
                               DemoText(u"The farm"), ServiceMapCallback::Bind<&ServiceFacadeDemo::MapReceived>(this));
}
// Sends the field as it stands at the moment of the call; the methods of this class do not change
// it.
void ServiceFacadeDemo::OnSendValue()
{
    NativeToolkit::FacadeSendValue(value, ServiceMapCallback::Bind<&ServiceFacadeDemo::MapReceived>(this));
}
void ServiceFacadeDemo::OnInvite()
{
    NativeToolkit::FacadeInvite(DemoText(u"Come to my farm"), DemoText(u"Invitation"), 1, VornaEngine::Vector2(0.0f, 0.0f),
                                ServiceMapCallback::Bind<&ServiceFacadeDemo::MapReceived>(this));
}
void ServiceFacadeDemo::OnPicture()
{
    NativeToolkit::FacadeFetchPicture(ServiceTextureCallback::Bind<&ServiceFacadeDemo::PictureReceived>(this));
}
// Shares ProfileReceived with OnProfile, so a "name" entry in this answer also goes into
// firstText.
void ServiceFacadeDemo::OnFriends()
{
    NativeToolkit::FacadeFetchFriends(ServiceMapCallback::Bind<&ServiceFacadeDemo::ProfileReceived>(this));
}
// Resets the display at once, without waiting for an answer. The sprite put back is the one
// SignedIn remembered, so this relies on a sign-in having completed.
void ServiceFacadeDemo::OnSignOut()
{
    NativeToolkit::FacadeSignOut();
    if (VornaEngine::Object::IsAlive(firstText))
        firstText->set_text(DemoText(u"Signed out"));
    if (VornaEngine::Object::IsAlive(secondText))
        secondText->set_text(DemoText(u"No profile"));
    if (VornaEngine::Object::IsAlive(image))
        image->set_sprite(firstSprite);
}

// Remembers the sprite shown before PictureReceived replaces it, so that OnSignOut can put it
// back. The order matters: run after a picture has arrived, this would remember the picture
// instead.
void ServiceFacadeDemo::SignedIn()
{
    DemoLog(DemoText(u"Signed in to the service"));
    if (VornaEngine::Object::IsAlive(image))
        firstSprite = image->get_sprite();
}

// Serves sharing, sending and inviting, whose answers are only logged; the null heading makes the
// log start at the first entry.
void ServiceFacadeDemo::MapReceived(StringMap* map)
{
    LogMap(nullptr, map);
}

void ServiceFacadeDemo::ProfileReceived(StringMap* map)
{
    LogMap(u"Profile:", map);
    String* name = nullptr;
    // The map is tested before the lookup that goes through it. Without a "name" entry the label
    // keeps the text it has.
    if (map != nullptr && map->TryGetValue(DemoText(u"name"), name) && VornaEngine::Object::IsAlive(firstText))
        firstText->set_text(name);
}

// The sprite covers the whole picture with its pivot in the centre: 64 by 32 pixels give Rect(0,
// 0, 64, 32). Unlike in ToolkitDemo::ImagePicked the texture is not destroyed, because the sprite
// goes on drawing from it.
void ServiceFacadeDemo::PictureReceived(Texture2D* picture)
{
    if (picture == nullptr || !VornaEngine::Object::IsAlive(image))
        return;
    image->set_sprite(VornaEngine::Sprite::Create(picture, VornaEngine::Rect(0.0f, 0.0f, static_cast<float>(picture->get_width()),
                                                                            static_cast<float>(picture->get_height())),
                                                 VornaEngine::Vector2(0.5f, 0.5f)));
}

// --- TextEntryPanel

void TextEntryPanel::Start()
{
    using namespace VornaEngine;
    // UI input is dispatched by an event system, so one is made when none is found, with modules
    // for both pointer and touch input.
    if (Object::FindObjectOfType(dorvan::GetReflectionType(UI::EventSystem::StaticClass())) == nullptr)
    {
        GameObject* events = GameObject::New(dorvan::NewStringUtf8(kEventsObjectName));
        events->AddComponent(dorvan::GetReflectionType(UI::EventSystem::StaticClass()));
        events->AddComponent(dorvan::GetReflectionType(UI::StandaloneInputModule::StaticClass()));
        events->AddComponent(dorvan::GetReflectionType(UI::TouchInputModule::StaticClass()));
        // Remembered only when made here, so Close removes the panel's own object and leaves one
        // that was already in the scene.
        createdEvents = events;
    }
    // The values are copied once, so they must be on the facade before the panel starts; replacing
    // them there later does not reach the panel.
    ServiceFacade* facade = ServiceFacade::get_Instance();
    secondValue = facade->secondValue;
    texture = facade->texture;
    // Without a live texture the image keeps the sprite it already has.
    if (Object::IsAlive(texture) && Object::IsAlive(image))
        image->set_sprite(Sprite::Create(texture,
                                        Rect(0.0f, 0.0f, static_cast<float>(texture->get_width()), static_cast<float>(texture->get_height())),
                                        Vector2(0.5f, 0.5f)));
    keyboard = TouchScreenKeyboard::Open(DemoText(u""));
}

// Copies the keyboard's text over the field on each update while typing goes on, so text set on
// the field in the meantime is overwritten. Once the keyboard is done the copying stops and the
// field keeps its last text for OnSubmit.
void TextEntryPanel::Update()
{
    if (keyboard != nullptr && !keyboard->get_done() && VornaEngine::Object::IsAlive(inputField))
        inputField->set_text(keyboard->get_text());
}

// The text is read before Close, which destroys the object this panel sits on. The callback is
// null, so the panel hears nothing of the result, and it closes without waiting for one.
void TextEntryPanel::OnSubmit()
{
    ServiceFacade* facade = ServiceFacade::get_Instance();
    String* text = VornaEngine::Object::IsAlive(inputField) ? inputField->get_text() : DemoText(u"");
    facade->SendValue(text, nullptr);
    Close();
}

// Leaves without sending, with the same clean-up as OnSubmit.
void TextEntryPanel::OnCancel()
{
    Close();
}

void TextEntryPanel::Close()
{
    if (VornaEngine::Object::IsAlive(createdEvents))
        VornaEngine::Object::Destroy(createdEvents);
    // Drops the reference, so a second Close skips the events object.
    createdEvents = nullptr;
    VornaEngine::Object::Destroy(GetGameObject());
}

// The strings are the names by which the runtime knows these members. They do not follow a C++
// rename, so a method and its string have to be changed together, above all the engine messages
// Start, OnEnable and OnDisable.
DORVAN_DEFINE_CLASS(ToolkitDemo, "GameNet", "ToolkitDemo", "Assembly-CSharp", VornaEngine::ScriptBehaviour)
{
    c.Field("console", &ToolkitDemo::console, dorvan::kFieldPublic);
    c.Field("textureToSave", &ToolkitDemo::textureToSave, dorvan::kFieldPublic);
    c.Field("lastPicturePath", &ToolkitDemo::lastPicturePath, dorvan::kFieldPrivate);
    c.Constructor<&ToolkitDemo::Ctor>();
    c.Method<&ToolkitDemo::Start>("Start");
    c.Method<&ToolkitDemo::OnEnable>("OnEnable");
    c.Method<&ToolkitDemo::OnDisable>("OnDisable");
    c.Method<&ToolkitDemo::OnSaveScreenshot>("OnSaveScreenshot");
    c.Method<&ToolkitDemo::OnSaveImage>("OnSaveImage");
    c.Method<&ToolkitDemo::OnPickImage>("OnPickImage");
    c.Method<&ToolkitDemo::OnCamera>("OnCamera");
    c.Method<&ToolkitDemo::OnEmail>("OnEmail");
    c.Method<&ToolkitDemo::OnContact>("OnContact");
    c.Method<&ToolkitDemo::OnAlert>("OnAlert");
    c.Method<&ToolkitDemo::OnConfirm>("OnConfirm");
    c.Method<&ToolkitDemo::OnNotification>("OnNotification");
    c.Method<&ToolkitDemo::OnClearNotifications>("OnClearNotifications");
    c.Method<&ToolkitDemo::OnLocation>("OnLocation");
    c.Method<&ToolkitDemo::OnRate>("OnRate");
    c.Method<&ToolkitDemo::ScreenshotStored>("ScreenshotStored");
    c.Method<&ToolkitDemo::ImageStored>("ImageStored");
    c.Method<&ToolkitDemo::ImagePicked>("ImagePicked");
    c.Method<&ToolkitDemo::CameraImageTaken>("CameraImageTaken");
    c.Method<&ToolkitDemo::ContactPicked>("ContactPicked");
    c.Method<&ToolkitDemo::DialogFinished>("DialogFinished");
    c.Method<&ToolkitDemo::RateFinished>("RateFinished");
}

// The service operations are not registered here; the other classes reach them by direct C++
// calls.
DORVAN_DEFINE_CLASS(ServiceFacade, "GameNet", "ServiceFacade", "Assembly-CSharp", VornaEngine::ScriptBehaviour)
{
    c.StaticField("s_Instance", &ServiceFacade::s_Instance, dorvan::kFieldPrivate);
    c.Field("texture", &ServiceFacade::texture, dorvan::kFieldPublic);
    c.Field("secondValue", &ServiceFacade::secondValue, dorvan::kFieldPublic);
    // Registered under the engine's message name, so the duplicate check runs when the component
    // wakes although the C++ method is called differently.
    c.Method<&ServiceFacade::DestroyDuplicate>("Awake");
}

// The public fields are to be filled from outside, as no method here assigns them; firstSprite is
// the class's own and is set in SignedIn.
DORVAN_DEFINE_CLASS(ServiceFacadeDemo, "GameNet", "ServiceFacadeDemo", "Assembly-CSharp", VornaEngine::ScriptBehaviour)
{
    c.Field("value", &ServiceFacadeDemo::value, dorvan::kFieldPublic);
    c.Field("image", &ServiceFacadeDemo::image, dorvan::kFieldPublic);
    c.Field("firstText", &ServiceFacadeDemo::firstText, dorvan::kFieldPublic);
    c.Field("secondText", &ServiceFacadeDemo::secondText, dorvan::kFieldPublic);
    c.Field("firstSprite", &ServiceFacadeDemo::firstSprite, dorvan::kFieldPrivate);
    c.Method<&ServiceFacadeDemo::OnSignIn>("OnSignIn");
    c.Method<&ServiceFacadeDemo::OnProfile>("OnProfile");
    c.Method<&ServiceFacadeDemo::OnShare>("OnShare");
    c.Method<&ServiceFacadeDemo::OnSendValue>("OnSendValue");
    c.Method<&ServiceFacadeDemo::OnInvite>("OnInvite");
    c.Method<&ServiceFacadeDemo::OnPicture>("OnPicture");
    c.Method<&ServiceFacadeDemo::OnFriends>("OnFriends");
    c.Method<&ServiceFacadeDemo::OnSignOut>("OnSignOut");
    c.Method<&ServiceFacadeDemo::SignedIn>("SignedIn");
    c.Method<&ServiceFacadeDemo::MapReceived>("MapReceived");
    c.Method<&ServiceFacadeDemo::ProfileReceived>("ProfileReceived");
    c.Method<&ServiceFacadeDemo::PictureReceived>("PictureReceived");
}

// Close is not registered, so it is reached through OnSubmit and OnCancel.
DORVAN_DEFINE_CLASS(TextEntryPanel, "GameNet", "TextEntryPanel", "Assembly-CSharp", VornaEngine::ScriptBehaviour)
{
    c.Field("inputField", &TextEntryPanel::inputField, dorvan::kFieldPublic);
    c.Field("image", &TextEntryPanel::image, dorvan::kFieldPublic);
    c.Field("secondValue", &TextEntryPanel::secondValue, dorvan::kFieldPrivate);
    c.Field("texture", &TextEntryPanel::texture, dorvan::kFieldPrivate);
    c.Field("createdEvents", &TextEntryPanel::createdEvents, dorvan::kFieldPrivate);
    c.Field("keyboard", &TextEntryPanel::keyboard, dorvan::kFieldPrivate);
    c.Method<&TextEntryPanel::Start>("Start");
    c.Method<&TextEntryPanel::Update>("Update");
    c.Method<&TextEntryPanel::OnSubmit>("OnSubmit");
    c.Method<&TextEntryPanel::OnCancel>("OnCancel");
}

// Takes the StaticClass functions, not objects. A component class added to this file also needs an
// entry here, or this call does not make it known to the runtime.
void RegisterServiceDemoClasses()
{
    dorvan::RegisterClasses({&ToolkitDemo::StaticClass, &ServiceFacade::StaticClass, &ServiceFacadeDemo::StaticClass, &TextEntryPanel::StaticClass});
}
}  // namespace GameNet
