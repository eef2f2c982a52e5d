/*
 * Carries requests from static methods to the iOS plug-in and brings its answers back through
 * instance methods, with static slots as the link between the two. A request first ensures the
 * component exists, since the answer is addressed to its game object, then stores its callback if
 * it takes one, and only then calls native code behind the platform test. The answer later reaches
 * a message method, which reads a slot or starts a coroutine task. Pictures are saved by tasks
 * too, with RaiseStored for their result, while location goes straight to the engine's own
 * service.
 */
#include "Scripts/Network/Toolkit/NativeToolkit.h"

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Engine/Rendering/Drawables.h"
#include "Scripts/Network/Json/JsonStreamCodec.h"
#include "Scripts/Network/Toolkit/NativeToolkitTasks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace GameNet
{
using dorvan::String;
using VornaEngine::Texture2D;

// These slots are static, so handlers outlive the component: if the game object is destroyed and
// built again, the subscriptions are still in place. Each slot also has its StaticField entry in
// the class definition at the end, and a new slot needs one as well.
NativeToolkit* NativeToolkit::s_Instance = nullptr;
VornaEngine::GameObject* NativeToolkit::s_GameObject = nullptr;
NativeToolkit::TextureHandler* NativeToolkit::s_OnScreenshotCaptured = nullptr;
NativeToolkit::TextHandler* NativeToolkit::s_OnScreenshotStored = nullptr;
NativeToolkit::TextHandler* NativeToolkit::s_OnImageStored = nullptr;
NativeToolkit::ImageHandler* NativeToolkit::s_OnImagePicked = nullptr;
NativeToolkit::DialogCallback* NativeToolkit::s_DialogCallback = nullptr;
NativeToolkit::TextHandler* NativeToolkit::s_RateCallback = nullptr;
NativeToolkit::ImageHandler* NativeToolkit::s_OnCameraImageTaken = nullptr;
NativeToolkit::ContactHandler* NativeToolkit::s_OnContactPicked = nullptr;

namespace
{
// A managed text as the plug-in takes it: UTF-8 that lives for the call; null reads as empty there.
class ToolkitUtf8
{
public:
    explicit ToolkitUtf8(const String* text) : m_Text(dorvan::ToUtf8(text)) {}
    // The pointer is valid only while this object lives. Used as a temporary inside a call's
    // argument list, the object is destroyed after the full expression, so the text outlasts the
    // native call but not the statement. Storing the result of Get() from a temporary would leave
    // a dangling pointer.
    const char* Get() const { return m_Text.c_str(); }

private:
    std::string m_Text;
};

void ToolkitLog(const std::string& text)
{
    VornaEngine::Debug::Log(dorvan::NewStringUtf8(text));
}

// Every operation that calls the plug-in or stores a callback makes sure the component exists (it
// receives the plug-in's answers) and that it is the only one.
NativeToolkit* EnsureToolkit()
{
    NativeToolkit* instance = NativeToolkit::get_Instance();
    instance->DestroyDuplicate();
    return instance;
}

// Reads one member as text whatever its type. A missing or null member gives an empty string, a
// string is returned as it is, and anything else comes back as its JSON text, so a phone number
// sent as the number 42 still arrives as the text 42.
String* MemberText(dorvan::Dictionary<String*, dorvan::Object*>* object, const char* name)
{
    dorvan::Object* value = nullptr;
    if (!object->TryGetValue(dorvan::NewStringUtf8(name), value) || !value)
        return dorvan::NewStringUtf8("");
    if (auto* text = dorvan::As<String>(value))
        return text;
    return JsonStreamCodec::Serialize(value);
}
}  // namespace

// --- Life cycle

NativeToolkit* NativeToolkit::get_Instance()
{
    // A plain null test is not enough: the engine may have destroyed the object while the pointer
    // still holds its old value. In that case a new pair of game object and component replaces the
    // old one.
    if (!VornaEngine::Object::IsAlive(s_Instance))
    {
        // The name matters, because the plug-in finds its receiver by it.
        VornaEngine::GameObject* gameObject = VornaEngine::GameObject::New(dorvan::NewStringUtf8(kObjectName));
        s_GameObject = gameObject;
        s_Instance = dorvan::Cast<NativeToolkit>(gameObject->AddComponent(dorvan::GetReflectionType(StaticClass())));
    }
    return s_Instance;
}

// Meant to be called on any instance: the recorded one is left alone, and another one loses its
// whole game object, not just the component. With no live recorded instance nothing is destroyed,
// and this one is not adopted in its place.
void NativeToolkit::DestroyDuplicate()
{
    if (VornaEngine::Object::IsAlive(s_Instance) && s_Instance != this)
        VornaEngine::Object::Destroy(GetGameObject());
}

// --- Events

#define VORNA_TOOLKIT_EVENT(Name, Slot, Type)                         \
    void NativeToolkit::add_##Name(Type* handler)                     \
    {                                                                 \
        Slot = dorvan::Combine(Slot, handler);                        \
    }                                                                 \
    void NativeToolkit::remove_##Name(Type* handler)                  \
    {                                                                 \
        Slot = dorvan::Remove(Slot, handler);                         \
    }
// Combine and Remove return the resulting delegate instead of changing the old one, hence the
// assignment back to the slot. An empty slot is null, which is why it is tested before Invoke. The
// last two events share their slots with the dialog and rating operations, which assign rather
// than combine, so a handler added there lasts only until the next such operation replaces it.
VORNA_TOOLKIT_EVENT(OnScreenshotCaptured, s_OnScreenshotCaptured, TextureHandler)
VORNA_TOOLKIT_EVENT(OnScreenshotStored, s_OnScreenshotStored, TextHandler)
VORNA_TOOLKIT_EVENT(OnImageStored, s_OnImageStored, TextHandler)
VORNA_TOOLKIT_EVENT(OnImagePicked, s_OnImagePicked, ImageHandler)
VORNA_TOOLKIT_EVENT(OnCameraImageTaken, s_OnCameraImageTaken, ImageHandler)
VORNA_TOOLKIT_EVENT(OnContactPicked, s_OnContactPicked, ContactHandler)
VORNA_TOOLKIT_EVENT(OnDialogComplete, s_DialogCallback, DialogCallback)
VORNA_TOOLKIT_EVENT(OnRateComplete, s_RateCallback, TextHandler)
#undef VORNA_TOOLKIT_EVENT

// --- Operations

bool NativeToolkit::IsIPhonePlatform()
{
    return VornaEngine::Application::GetPlatform() == VornaEngine::Application::kPlatformIPhonePlayer;
}

// False means only that the user has location turned off. True means the service is running or has
// just been asked to start, so a position may not be available yet.
bool NativeToolkit::StartLocation()
{
    VornaEngine::LocationService* location = VornaEngine::Input::GetLocation();
    if (!location->GetIsEnabledByUser())
    {
        ToolkitLog("NativeToolkit: location services are not enabled by the user");
        return false;
    }
    // Any other status, including one where a start is still under way, leads to a new Start call.
    if (location->GetStatus() == VornaEngine::LocationServiceStatus::Running)
        return true;
    ToolkitLog("NativeToolkit: starting the location service");
    location->Start(10.0f, 1.0f);
    return true;
}

// Gives 0 when the user has location turned off, which the value alone does not distinguish from a
// real longitude of 0. It does not start the service; StartLocation has to come first.
float NativeToolkit::GetLongitude()
{
    VornaEngine::LocationService* location = VornaEngine::Input::GetLocation();
    return location->GetIsEnabledByUser() ? location->GetLastData().GetLongitude() : 0.0f;
}

float NativeToolkit::GetLatitude()
{
    VornaEngine::LocationService* location = VornaEngine::Input::GetLocation();
    return location->GetIsEnabledByUser() ? location->GetLastData().GetLatitude() : 0.0f;
}

// Null both off iOS and when the plug-in has no answer, so callers must handle null.
String* NativeToolkit::GetCountryCode()
{
    EnsureToolkit();
    if (!IsIPhonePlatform())
        return nullptr;
    // Built once, on the first pass, and kept for later calls. The text names the native function
    // and the template argument gives its signature, so both have to match the plug-in; the same
    // holds for the other calls below.
    static dorvan::InternalCall<char*()> s_Call("GameNet.NativeToolkit::getLocale");
    char* code = s_Call();
    if (!code)
        return nullptr;
    // The managed string has to be made before the native buffer is released. The buffer is handed
    // over to this method and freed with std::free, so the plug-in must allocate it with malloc or
    // a relative.
    String* text = dorvan::NewStringUtf8(code);
    std::free(code);
    return text;
}

// False also covers every platform other than iOS.
bool NativeToolkit::WasLaunchedFromNotification()
{
    EnsureToolkit();
    if (!IsIPhonePlatform())
        return false;
    static dorvan::InternalCall<bool()> s_Call("GameNet.NativeToolkit::wasLaunchedFromNotification");
    return s_Call();
}

// Returns without a picture; the plug-in's answer arrives later in OnPickImage. Off iOS nothing is
// asked, so no answer follows.
void NativeToolkit::PickImage()
{
    EnsureToolkit();
    static dorvan::InternalCall<void()> s_Call("GameNet.NativeToolkit::pickImage");
    if (IsIPhonePlatform())
        s_Call();
}

void NativeToolkit::TakeCameraShot()
{
    EnsureToolkit();
    static dorvan::InternalCall<void()> s_Call("GameNet.NativeToolkit::openCamera");
    if (IsIPhonePlatform())
        s_Call();
}

void NativeToolkit::PickContact()
{
    EnsureToolkit();
    static dorvan::InternalCall<void()> s_Call("GameNet.NativeToolkit::pickContact");
    if (IsIPhonePlatform())
        s_Call();
}

// The plug-in takes the three recipients first and the texts after them, unlike this method's own
// order. All six are plain character pointers, so the compiler would not notice a swap.
void NativeToolkit::SendEmail(String* subject, String* body, String* attachmentPath, String* to, String* cc, String* bcc)
{
    EnsureToolkit();
    static dorvan::InternalCall<void(const char*, const char*, const char*, const char*, const char*, const char*)> s_Call(
        "GameNet.NativeToolkit::sendEmail");
    if (IsIPhonePlatform())
        s_Call(ToolkitUtf8(to).Get(), ToolkitUtf8(cc).Get(), ToolkitUtf8(bcc).Get(), ToolkitUtf8(subject).Get(),
               ToolkitUtf8(body).Get(), ToolkitUtf8(attachmentPath).Get());
}

void NativeToolkit::ShowAlert(String* title, String* message, DialogCallback* callback, String* button)
{
    EnsureToolkit();
    // Stored before the native call, so that the slot is ready when OnDialogPress runs. Alerts and
    // confirmations share this one slot: a second dialog takes over the first one's callback, and
    // a null callback clears it.
    s_DialogCallback = callback;
    static dorvan::InternalCall<void(const char*, const char*, const char*)> s_Call("GameNet.NativeToolkit::showAlert");
    if (IsIPhonePlatform())
        s_Call(ToolkitUtf8(title).Get(), ToolkitUtf8(message).Get(), ToolkitUtf8(button).Get());
}

void NativeToolkit::ShowConfirm(String* title, String* message, DialogCallback* callback, String* yesText, String* noText)
{
    EnsureToolkit();
    s_DialogCallback = callback;
    static dorvan::InternalCall<void(const char*, const char*, const char*, const char*)> s_Call(
        "GameNet.NativeToolkit::showConfirm");
    if (IsIPhonePlatform())
        s_Call(ToolkitUtf8(title).Get(), ToolkitUtf8(message).Get(), ToolkitUtf8(yesText).Get(), ToolkitUtf8(noText).Get());
}

void NativeToolkit::ScheduleLocalNotification(String* title, String* message, int32_t identifier, int32_t delayMinutes,
                                              String* sound)
{
    EnsureToolkit();
    static dorvan::InternalCall<void(const char*, const char*, const char*, int32_t, const char*)> s_Call(
        "GameNet.NativeToolkit::scheduleLocalNotification");
    // The identifier travels as decimal text, 7 as "7". ClearLocalNotification converts it the
    // same way, and the two must stay alike for a notification to be found again.
    if (IsIPhonePlatform())
        s_Call(std::to_string(identifier).c_str(), ToolkitUtf8(title).Get(), ToolkitUtf8(message).Get(), delayMinutes,
               ToolkitUtf8(sound).Get());
}

void NativeToolkit::ClearLocalNotification(int32_t identifier)
{
    EnsureToolkit();
    static dorvan::InternalCall<void(const char*)> s_Call("GameNet.NativeToolkit::clearLocalNotification");
    if (IsIPhonePlatform())
        s_Call(std::to_string(identifier).c_str());
}

void NativeToolkit::ClearAllLocalNotifications()
{
    EnsureToolkit();
    static dorvan::InternalCall<void()> s_Call("GameNet.NativeToolkit::clearAllLocalNotifications");
    if (IsIPhonePlatform())
        s_Call();
}

void NativeToolkit::RateApp(String* title, String* message, String* first, String* second, String* third,
                            String* applicationID, TextHandler* callback)
{
    EnsureToolkit();
    s_RateCallback = callback;
    static dorvan::InternalCall<void(const char*, const char*, const char*, const char*, const char*, const char*)> s_Call(
        "GameNet.NativeToolkit::rateApp");
    // Without an application ID the plug-in is not called, yet the callback is already stored by
    // then and replaces the previous one.
    if (IsIPhonePlatform() && !dorvan::IsNullOrEmpty(applicationID))
        s_Call(ToolkitUtf8(title).Get(), ToolkitUtf8(message).Get(), ToolkitUtf8(first).Get(), ToolkitUtf8(second).Get(),
               ToolkitUtf8(third).Get(), ToolkitUtf8(applicationID).Get());
}

// Makes the native call without a platform test or EnsureToolkit, so the caller must have checked
// IsIPhonePlatform first.
int32_t NativeToolkit::SaveImageToCameraRoll(String* path)
{
    static dorvan::InternalCall<int32_t(const char*)> s_Call("GameNet.NativeToolkit::saveImageToCameraRoll");
    return s_Call(ToolkitUtf8(path).Get());
}

// Only the screenshot kind goes to the screenshot event; any other value counts as an image.
void NativeToolkit::RaiseStored(int32_t pictureKind, String* text)
{
    TextHandler* handler = pictureKind == kToolkitPictureScreenshot ? s_OnScreenshotStored : s_OnImageStored;
    if (handler)
        handler->Invoke(text);
}

void NativeToolkit::SaveScreenshot(String* fileName, String*, String* fileType, VornaEngine::Rect screenArea)
{
    ToolkitLog("NativeToolkit: saving a screenshot as " + dorvan::ToUtf8(fileName));
    // A rectangle of four zeros stands for the whole screen: on a 1920 x 1080 screen it becomes
    // (0, 0, 1920, 1080). One nonzero value is enough to keep the area as given, so (0, 0, 200, 0)
    // is not widened.
    if (screenArea.x == 0.0f && screenArea.y == 0.0f && screenArea.width == 0.0f && screenArea.height == 0.0f)
        screenArea = VornaEngine::Rect(0.0f, 0.0f, static_cast<float>(VornaEngine::Screen::GetWidth()),
                                       static_cast<float>(VornaEngine::Screen::GetHeight()));
    get_Instance()->StartCoroutine(ToolkitCaptureTask::New(fileName, fileType, screenArea));
}

void NativeToolkit::SaveImage(Texture2D* texture, String* fileName, String* fileType)
{
    ToolkitLog("NativeToolkit: saving an image as " + dorvan::ToUtf8(fileName));
    NativeToolkit* toolkit = EnsureToolkit();
    const char* extension = nullptr;
    // Encoding happens here, before the coroutine starts, so the task works on finished bytes and
    // no longer needs the texture. The call also sets the extension, which the next line appends;
    // fileName should therefore come without one.
    dorvan::Array<uint8_t>* bytes = ToolkitEncode(texture, fileType, &extension);
    String* path = ToolkitPersistentPath(dorvan::NewStringUtf8(dorvan::ToUtf8(fileName) + extension));
    toolkit->StartCoroutine(ToolkitSaveTask::New(bytes, path, kToolkitPictureImage));
}

Texture2D* NativeToolkit::LoadImageFromFile(String* path)
{
    // Tested first because the plug-in's path and its cancel word share one parameter. A null path
    // reads as empty text, does not match, and raises in the null check that follows.
    if (dorvan::ToUtf8(path) == kCancelled)
        return nullptr;
    dorvan::NullCheck(path);
    auto* texture = dorvan::New<Texture2D>();
    texture->CtorWithFormat(1024, 1024, VornaEngine::TextureFormat::RGB24, false);
    const std::string file = dorvan::ToUtf8(path);
    std::ifstream input(file, std::ios::binary);
    if (!input)
        dorvan::Raise<dorvan::SystemException>(("Could not read the file \"" + file + "\": " + std::strerror(errno)).c_str());
    // Stream buffer iterators over a binary stream copy every byte unchanged; formatted reading
    // would skip bytes that look like white space and spoil the picture. The extra parentheses
    // keep the line from being parsed as a function declaration.
    const std::vector<char> content((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    auto* bytes = dorvan::NewArrayOf<uint8_t>(content.size());
    std::memcpy(bytes->Data(), content.data(), content.size());
    texture->LoadImage(bytes);
    return texture;
}

// --- The plug-in's answers

void NativeToolkit::OnPickImage(String* path)
{
    // The flag tells the task where the picture came from: false for the picker, true for the
    // camera.
    StartCoroutine(ToolkitImageTask::New(path, false));
}

void NativeToolkit::OnCameraFinished(String* path)
{
    StartCoroutine(ToolkitImageTask::New(path, true));
}

void NativeToolkit::OnPickContactFinished(String* json)
{
    // A text that is not an object leaves no dictionary: the null reference raises, as documented.
    auto* contact = dorvan::As<dorvan::Dictionary<String*, dorvan::Object*>>(JsonStreamCodec::Deserialize(json));
    // Checked before looking for a listener, so a malformed answer raises even when nobody has
    // subscribed.
    dorvan::NullCheck(contact);
    String* name = MemberText(contact, "name");
    String* number = MemberText(contact, "number");
    String* email = MemberText(contact, "email");
    // The order is name, number, email; all three are strings, so handlers depend on it.
    if (s_OnContactPicked)
        s_OnContactPicked->Invoke(name, number, email);
}

// Matches the answer exactly: "Yes" gives true, "No" gives false, and anything else, such as "yes"
// or null, calls nobody. The callback stays in its slot afterwards.
void NativeToolkit::OnDialogPress(String* answer)
{
    if (!s_DialogCallback)
        return;
    const std::string text = dorvan::ToUtf8(answer);
    if (text == "Yes")
        s_DialogCallback->Invoke(true);
    else if (text == "No")
        s_DialogCallback->Invoke(false);
}

void NativeToolkit::OnRatePress(String* answer)
{
    if (s_RateCallback)
        s_RateCallback->Invoke(answer);
}

DORVAN_DEFINE_CLASS(NativeToolkit, "GameNet", "NativeToolkit", "Assembly-CSharp", VornaEngine::ScriptBehaviour)
{
    // The texts are the managed names and need not equal the C++ ones, as with "instance" for
    // s_Instance.
    c.StaticField("instance", &NativeToolkit::s_Instance, dorvan::kFieldPrivate);
    c.StaticField("go", &NativeToolkit::s_GameObject, dorvan::kFieldPrivate);
    c.StaticField("OnScreenshotCaptured", &NativeToolkit::s_OnScreenshotCaptured, dorvan::kFieldPrivate);
    c.StaticField("OnScreenshotStored", &NativeToolkit::s_OnScreenshotStored, dorvan::kFieldPrivate);
    c.StaticField("OnImageStored", &NativeToolkit::s_OnImageStored, dorvan::kFieldPrivate);
    c.StaticField("OnImagePicked", &NativeToolkit::s_OnImagePicked, dorvan::kFieldPrivate);
    c.StaticField("OnDialogComplete", &NativeToolkit::s_DialogCallback, dorvan::kFieldPrivate);
    c.StaticField("OnRateComplete", &NativeToolkit::s_RateCallback, dorvan::kFieldPrivate);
    c.StaticField("OnCameraImageTaken", &NativeToolkit::s_OnCameraImageTaken, dorvan::kFieldPrivate);
    c.StaticField("OnContactPicked", &NativeToolkit::s_OnContactPicked, dorvan::kFieldPrivate);
    // The first five are the message methods. The plug-in addresses them by name, so a change to
    // one of these texts has to be made on the native side too.
    c.Method<&NativeToolkit::OnPickImage>("OnPickImage");
    c.Method<&NativeToolkit::OnCameraFinished>("OnCameraFinished");
    c.Method<&NativeToolkit::OnPickContactFinished>("OnPickContactFinished");
    c.Method<&NativeToolkit::OnDialogPress>("OnDialogPress");
    c.Method<&NativeToolkit::OnRatePress>("OnRatePress");
    c.Method<&NativeToolkit::StartLocation>("StartLocation");
    c.Method<&NativeToolkit::GetCountryCode>("GetCountryCode");
    c.Method<&NativeToolkit::PickImage>("PickImage");
    c.Method<&NativeToolkit::TakeCameraShot>("TakeCameraShot");
    c.Method<&NativeToolkit::PickContact>("PickContact");
    c.Method<&NativeToolkit::LoadImageFromFile>("LoadImageFromFile");
    c.Method<&NativeToolkit::get_Instance>("get_Instance");
    c.Method<&NativeToolkit::DestroyDuplicate>("DestroyDuplicate");
    c.Method<&NativeToolkit::GetLongitude>("GetLongitude");
    c.Method<&NativeToolkit::GetLatitude>("GetLatitude");
    c.Method<&NativeToolkit::WasLaunchedFromNotification>("WasLaunchedFromNotification");
    c.Method<&NativeToolkit::SendEmail>("SendEmail");
    c.Method<&NativeToolkit::ShowAlert>("ShowAlert");
    c.Method<&NativeToolkit::ShowConfirm>("ShowConfirm");
    c.Method<&NativeToolkit::ScheduleLocalNotification>("ScheduleLocalNotification");
    c.Method<&NativeToolkit::ClearLocalNotification>("ClearLocalNotification");
    c.Method<&NativeToolkit::ClearAllLocalNotifications>("ClearAllLocalNotifications");
    c.Method<&NativeToolkit::RateApp>("RateApp");
    c.Method<&NativeToolkit::SaveScreenshot>("SaveScreenshot");
    c.Method<&NativeToolkit::SaveImage>("SaveImage");
    c.Method<&NativeToolkit::add_OnScreenshotCaptured>("add_OnScreenshotCaptured");
    c.Method<&NativeToolkit::remove_OnScreenshotCaptured>("remove_OnScreenshotCaptured");
    c.Method<&NativeToolkit::add_OnScreenshotStored>("add_OnScreenshotStored");
    c.Method<&NativeToolkit::remove_OnScreenshotStored>("remove_OnScreenshotStored");
    c.Method<&NativeToolkit::add_OnImageStored>("add_OnImageStored");
    c.Method<&NativeToolkit::remove_OnImageStored>("remove_OnImageStored");
    c.Method<&NativeToolkit::add_OnImagePicked>("add_OnImagePicked");
    c.Method<&NativeToolkit::remove_OnImagePicked>("remove_OnImagePicked");
    c.Method<&NativeToolkit::add_OnCameraImageTaken>("add_OnCameraImageTaken");
    c.Method<&NativeToolkit::remove_OnCameraImageTaken>("remove_OnCameraImageTaken");
    c.Method<&NativeToolkit::add_OnContactPicked>("add_OnContactPicked");
    c.Method<&NativeToolkit::remove_OnContactPicked>("remove_OnContactPicked");
    c.Method<&NativeToolkit::add_OnDialogComplete>("add_OnDialogComplete");
    c.Method<&NativeToolkit::remove_OnDialogComplete>("remove_OnDialogComplete");
    c.Method<&NativeToolkit::add_OnRateComplete>("add_OnRateComplete");
    c.Method<&NativeToolkit::remove_OnRateComplete>("remove_OnRateComplete");
}
}  // namespace GameNet
