#pragma once

// Behaviours of the services area that no other game code calls: ToolkitDemo calls every native-toolkit
// operation from buttons and prints what comes back into a text element; ServiceFacade stands for a second
// platform service whose operations do nothing on this platform; ServiceFacadeDemo calls the facade from
// buttons; TextEntryPanel shows the facade's picture, opens the on-screen keyboard and mirrors the typed
// text into an input field. None of them changes game state.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
class GameObject;
class Sprite;
class Texture2D;
class TouchScreenKeyboard;
namespace UI
{
class Image;
class InputField;
class Text;
}  // namespace UI
}  // namespace VornaEngine

namespace GameNet
{
using ServiceCallback = dorvan::DelegateOf<void()>;
using ServiceMapCallback = dorvan::DelegateOf<void(dorvan::Dictionary<dorvan::String*, dorvan::String*>*)>;
using ServiceTextureCallback = dorvan::DelegateOf<void(VornaEngine::Texture2D*)>;

class ToolkitDemo : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ToolkitDemo)
public:
    static constexpr const char16_t* kPictureName = u"Farm picture";
    static constexpr const char16_t* kAlbumName = u"Farm";

    VornaEngine::UI::Text* console;
    VornaEngine::Texture2D* textureToSave;
    dorvan::String* lastPicturePath;

    void Ctor();
    void Start();
    void OnEnable();
    void OnDisable();

    // Buttons.
    void OnSaveScreenshot();
    void OnSaveImage();
    void OnPickImage();
    void OnCamera();
    void OnEmail();
    void OnContact();
    void OnAlert();
    void OnConfirm();
    void OnNotification();
    void OnClearNotifications();
    void OnLocation();
    void OnRate();

    // What the toolkit answers.
    void ScreenshotStored(dorvan::String* path);
    void ImageStored(dorvan::String* path);
    void ImagePicked(VornaEngine::Texture2D* texture, dorvan::String* path);
    void CameraImageTaken(VornaEngine::Texture2D* texture, dorvan::String* path);
    void ContactPicked(dorvan::String* name, dorvan::String* number, dorvan::String* email);
    void DialogFinished(bool answer);
    void RateFinished(dorvan::String* answer);

private:
    void Print(const char16_t* prefix, dorvan::String* value);
};

class ServiceFacade : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ServiceFacade)
public:
    static constexpr const char* kObjectName = "ServiceFacade";
    static constexpr const char* kCreatedObjectName = "Service Facade";
    // The two assemblies the game's scripts may live in, for the diagnostic of Instance.
    static constexpr const char* kGameAssemblies[2] = {"Assembly-CSharp", "Game"};

    static ServiceFacade* s_Instance;
    // What the text-entry panel reads; nothing sets them on this platform.
    VornaEngine::Texture2D* texture;
    dorvan::String* secondValue;

    static ServiceFacade* get_Instance();
    // A facade that is not the registered one destroys its game object.
    void DestroyDuplicate();

    // The service's operations: empty on this platform, so no callback ever runs.
    void SignIn(ServiceCallback*) {}
    void FetchProfile(ServiceMapCallback*) {}
    void Share(dorvan::String*, dorvan::String*, dorvan::String*, dorvan::String*, dorvan::String*, ServiceMapCallback*) {}
    void SendValue(dorvan::String*, ServiceMapCallback*) {}
    void Invite(dorvan::String*, dorvan::String*, int32_t, VornaEngine::Vector2, ServiceMapCallback*) {}
    void FetchPicture(ServiceTextureCallback*) {}
    void FetchFriends(ServiceMapCallback*) {}
    void SignOut() {}
};

class ServiceFacadeDemo : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ServiceFacadeDemo)
public:
    dorvan::String* value;
    VornaEngine::UI::Image* image;
    VornaEngine::UI::Text* firstText;
    VornaEngine::UI::Text* secondText;
    VornaEngine::Sprite* firstSprite;

    void OnSignIn();
    void OnProfile();
    void OnShare();
    void OnSendValue();
    void OnInvite();
    void OnPicture();
    void OnFriends();
    void OnSignOut();

    void SignedIn();
    void MapReceived(dorvan::Dictionary<dorvan::String*, dorvan::String*>* map);
    void ProfileReceived(dorvan::Dictionary<dorvan::String*, dorvan::String*>* map);
    void PictureReceived(VornaEngine::Texture2D* picture);
};

class TextEntryPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(TextEntryPanel)
public:
    static constexpr const char* kEventsObjectName = "Text Entry Events";

    VornaEngine::UI::InputField* inputField;
    VornaEngine::UI::Image* image;
    dorvan::String* secondValue;
    VornaEngine::Texture2D* texture;
    VornaEngine::GameObject* createdEvents;
    VornaEngine::TouchScreenKeyboard* keyboard;

    void Start();
    // While the keyboard is up, its text goes into the input field every frame.
    void Update();
    void OnSubmit();
    void OnCancel();
    void Close();
};

void RegisterServiceDemoClasses();
}  // namespace GameNet
