#pragma once

// The game's one door to device services the engine does not offer (pickers, contacts, mail, dialogs,
// rating, local notifications, the country code, location) and to storing pictures (screenshots and
// textures, into the persistent data folder and the photo album). Operations are static; most call the
// native toolkit plug-in, and only where the engine reports the iOS platform. The plug-in answers by
// message to the game object "NativeToolkit", which carries this component: its message methods turn
// the answers into the events and callbacks below. All on the main thread.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Objects/EngineObject.h"

namespace VornaEngine
{
class GameObject;
class Texture2D;
}  // namespace VornaEngine

namespace GameNet
{
class NativeToolkit : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(NativeToolkit)
public:
    using TextureHandler = dorvan::DelegateOf<void(VornaEngine::Texture2D*)>;
    using TextHandler = dorvan::DelegateOf<void(dorvan::String*)>;
    using ImageHandler = dorvan::DelegateOf<void(VornaEngine::Texture2D*, dorvan::String*)>;
    using DialogCallback = dorvan::DelegateOf<void(bool)>;
    using ContactHandler = dorvan::DelegateOf<void(dorvan::String*, dorvan::String*, dorvan::String*)>;

    static constexpr const char* kObjectName = "NativeToolkit";
    static constexpr const char* kCancelled = "Cancelled";
    // The file type that selects PNG; any other selects JPEG at quality 75.
    static constexpr const char* kPngType = "png";
    static constexpr const char* kAccessDeniedText = "Photo album access denied";
    static constexpr const char* kTimeoutText = "Timed out saving to the photo album";
    // The start of the error a save raises when its file cannot be written.
    static constexpr const char* kWriteFailedText = "Could not write the picture: ";
    // Plug-in calls of one save before it gives up, and the pause between them in seconds.
    static constexpr int32_t kMaxSaveAttempts = 30;
    static constexpr float kSaveRetrySeconds = 0.5f;

    static NativeToolkit* s_Instance;
    static VornaEngine::GameObject* s_GameObject;
    static TextureHandler* s_OnScreenshotCaptured;
    static TextHandler* s_OnScreenshotStored;
    static TextHandler* s_OnImageStored;
    static ImageHandler* s_OnImagePicked;
    static DialogCallback* s_DialogCallback;
    static TextHandler* s_RateCallback;
    static ImageHandler* s_OnCameraImageTaken;
    static ContactHandler* s_OnContactPicked;

    // Life cycle.
    static NativeToolkit* get_Instance();
    void DestroyDuplicate();

    // Events.
    static void add_OnScreenshotCaptured(TextureHandler* handler);
    static void remove_OnScreenshotCaptured(TextureHandler* handler);
    static void add_OnScreenshotStored(TextHandler* handler);
    static void remove_OnScreenshotStored(TextHandler* handler);
    static void add_OnImageStored(TextHandler* handler);
    static void remove_OnImageStored(TextHandler* handler);
    static void add_OnImagePicked(ImageHandler* handler);
    static void remove_OnImagePicked(ImageHandler* handler);
    static void add_OnCameraImageTaken(ImageHandler* handler);
    static void remove_OnCameraImageTaken(ImageHandler* handler);
    static void add_OnContactPicked(ContactHandler* handler);
    static void remove_OnContactPicked(ContactHandler* handler);
    static void add_OnDialogComplete(DialogCallback* callback);
    static void remove_OnDialogComplete(DialogCallback* callback);
    static void add_OnRateComplete(TextHandler* callback);
    static void remove_OnRateComplete(TextHandler* callback);

    // Operations.
    static bool StartLocation();
    static float GetLongitude();
    static float GetLatitude();
    static dorvan::String* GetCountryCode();
    static bool WasLaunchedFromNotification();
    static void PickImage();
    static void TakeCameraShot();
    static void PickContact();
    static void SendEmail(dorvan::String* subject, dorvan::String* body, dorvan::String* attachmentPath,
                          dorvan::String* to, dorvan::String* cc, dorvan::String* bcc);
    static void ShowAlert(dorvan::String* title, dorvan::String* message, DialogCallback* callback, dorvan::String* button);
    static void ShowConfirm(dorvan::String* title, dorvan::String* message, DialogCallback* callback,
                            dorvan::String* yesText, dorvan::String* noText);
    static void ScheduleLocalNotification(dorvan::String* title, dorvan::String* message, int32_t identifier,
                                          int32_t delayMinutes, dorvan::String* sound);
    static void ClearLocalNotification(int32_t identifier);
    static void ClearAllLocalNotifications();
    static void RateApp(dorvan::String* title, dorvan::String* message, dorvan::String* first, dorvan::String* second,
                        dorvan::String* third, dorvan::String* applicationID, TextHandler* callback);
    static void SaveScreenshot(dorvan::String* fileName, dorvan::String* albumName, dorvan::String* fileType,
                               VornaEngine::Rect screenArea);
    static void SaveImage(VornaEngine::Texture2D* texture, dorvan::String* fileName, dorvan::String* fileType);
    // A 1024 x 1024 RGB24 texture holding the file's picture; null for "Cancelled". A file that cannot be
    // read raises SystemException naming the file.
    // The service facade's operations, each through the one toolkit and the one facade (ServiceDemos.h).
    static void FacadeSignIn(dorvan::DelegateOf<void()>* callback);
    static void FacadeFetchProfile(dorvan::DelegateOf<void(dorvan::Dictionary<dorvan::String*, dorvan::String*>*)>* callback);
    static void FacadeShare(dorvan::String* title, dorvan::String* text, dorvan::String* link, dorvan::String* picture,
                            dorvan::String* caption, dorvan::DelegateOf<void(dorvan::Dictionary<dorvan::String*, dorvan::String*>*)>* callback);
    static void FacadeSendValue(dorvan::String* value, dorvan::DelegateOf<void(dorvan::Dictionary<dorvan::String*, dorvan::String*>*)>* callback);
    static void FacadeInvite(dorvan::String* message, dorvan::String* title, int32_t count, VornaEngine::Vector2 area,
                             dorvan::DelegateOf<void(dorvan::Dictionary<dorvan::String*, dorvan::String*>*)>* callback);
    static void FacadeFetchPicture(dorvan::DelegateOf<void(VornaEngine::Texture2D*)>* callback);
    static void FacadeFetchFriends(dorvan::DelegateOf<void(dorvan::Dictionary<dorvan::String*, dorvan::String*>*)>* callback);
    static void FacadeSignOut();
    static VornaEngine::Texture2D* LoadImageFromFile(dorvan::String* path);

    // The plug-in's answers.
    void OnPickImage(dorvan::String* path);
    void OnCameraFinished(dorvan::String* path);
    void OnPickContactFinished(dorvan::String* json);
    void OnDialogPress(dorvan::String* answer);
    void OnRatePress(dorvan::String* answer);

    // For the tasks.
    static bool IsIPhonePlatform();
    static int32_t SaveImageToCameraRoll(dorvan::String* path);
    static void RaiseStored(int32_t pictureKind, dorvan::String* text);
};
}  // namespace GameNet
