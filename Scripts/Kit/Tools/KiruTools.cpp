#include "Scripts/Kit/Tools/KiruTools.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/IMGUI/GUIStyle.h"
#include "Scripts/Engine/IMGUI/TextEditState.h"
#include "Scripts/Engine/Objects/Transform.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruMathUtil.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <filesystem>
#include <vector>

namespace Kiru
{
using VornaEngine::Behaviour;
using VornaEngine::Camera;
using VornaEngine::Component;
using EngineObject = VornaEngine::Object;

VornaEngine::AudioListener* KiruTools::s_AudioListener = nullptr;
bool KiruTools::s_SoundVolumeLoaded = false;
float KiruTools::s_GlobalSoundVolume = 1.0f;
dorvan::Array<VornaEngine::Vector3>* KiruTools::s_SharedSides = nullptr;

namespace
{
constexpr const char* kMissingObjectName = "Null";
constexpr const char* kHierarchySeparator = "\\";
constexpr const char* kPathSeparator = "/";
constexpr const char* kKitClassPrefix = "UI";
constexpr const char* kEngineNamespacePrefix = "VornaEngine.";

dorvan::String* Text(const std::string& text)
{
    return dorvan::NewStringUtf8(text);
}

void LogError(const std::string& message)
{
    VornaEngine::Debug::LogLevel2(Text(message));
}

// A name for a file directly inside the data folder: no separator, no parent step, not empty.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

std::string DataFilePath(dorvan::String* fileName)
{
    return dorvan::ToUtf8(VornaEngine::Application::GetPersistentDataPath()) + kPathSeparator + dorvan::ToUtf8(fileName);
}

// The name the caller gave, checked; false (with an error) when it would leave the data folder.
bool CheckFileName(dorvan::String* fileName)
{
    const std::string name = dorvan::ToUtf8(fileName);
    if (IsPlainFileName(name))
        return true;
    LogError("Refusing the file name \"" + name + "\": it must name a file inside the data folder.");
    return false;
}
}  // namespace

float KiruTools::GetSoundVolume()
{
    if (!s_SoundVolumeLoaded)
    {
        s_SoundVolumeLoaded = true;
        s_GlobalSoundVolume = VornaEngine::PlayerPrefs::GetFloat(Text(kSoundVolumeKey), 1.0f);
    }
    return s_GlobalSoundVolume;
}

void KiruTools::SetSoundVolume(float volume)
{
    if (volume == s_GlobalSoundVolume)
        return;
    s_SoundVolumeLoaded = true;
    s_GlobalSoundVolume = volume;
    VornaEngine::PlayerPrefs::SetFloat(Text(kSoundVolumeKey), volume);
}

VornaEngine::AudioSource* KiruTools::PlaySound(VornaEngine::AudioClip* clip, float volume, float pitch)
{
    volume *= GetSoundVolume();
    if (!EngineObject::IsAlive(clip) || !(volume > 0.01f))
        return nullptr;
    if (!EngineObject::IsAlive(s_AudioListener) || !GetActive(s_AudioListener))
    {
        s_AudioListener = nullptr;
        auto* listeners = EngineObject::FindObjectsOfType<VornaEngine::AudioListener>();
        if (listeners != nullptr)
            for (VornaEngine::AudioListener* listener : *listeners)
                if (GetActive(listener))
                {
                    s_AudioListener = listener;
                    break;
                }
    }
    if (!EngineObject::IsAlive(s_AudioListener))
    {
        Camera* camera = Camera::GetMain();
        if (!EngineObject::IsAlive(camera))
        {
            auto* cameras = EngineObject::FindObjectsOfType<Camera>();
            camera = cameras != nullptr && cameras->Length() > 0 ? (*cameras)[0] : nullptr;
        }
        if (EngineObject::IsAlive(camera))
            s_AudioListener = camera->GetGameObject()->AddComponent<VornaEngine::AudioListener>();
    }
    if (EngineObject::IsAlive(s_AudioListener) && s_AudioListener->GetEnabled() &&
        s_AudioListener->GetGameObject()->GetActiveInHierarchy())
    {
        GameObject* holder = s_AudioListener->GetGameObject();
        auto* source = holder->GetComponent<VornaEngine::AudioSource>();
        if (!EngineObject::IsAlive(source))
            source = holder->AddComponent<VornaEngine::AudioSource>();
        source->SetPitch(pitch);
        source->PlayOneShot(clip, volume);
        return source;
    }
    return nullptr;
}

bool KiruTools::GetFileAccess()
{
    const int32_t platform = VornaEngine::Application::GetPlatform();
    return platform != 3 && platform != 5;
}

bool KiruTools::Save(dorvan::String* fileName, dorvan::Array<uint8_t>* bytes)
{
    if (!GetFileAccess() || !CheckFileName(fileName))
        return false;
    const std::string path = DataFilePath(fileName);
    if (bytes == nullptr)
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return true;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
    {
        LogError("Could not create the file " + path);
        return false;
    }
    file.write(reinterpret_cast<const char*>(bytes->Data()), static_cast<std::streamsize>(bytes->Length()));
    file.close();
    if (!file)
    {
        LogError("Could not write the file " + path);
        return false;
    }
    return true;
}

dorvan::Array<uint8_t>* KiruTools::Load(dorvan::String* fileName)
{
    if (!GetFileAccess() || !CheckFileName(fileName))
        return nullptr;
    const std::string path = DataFilePath(fileName);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return nullptr;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    std::vector<char> content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return nullptr;
    auto* bytes = dorvan::NewArrayOf<uint8_t>(content.size());
    std::copy(content.begin(), content.end(), reinterpret_cast<char*>(bytes->Data()));
    return bytes;
}

int32_t KiruTools::RandomRange(int32_t min, int32_t max)
{
    if (min == max)
        return min;
    return VornaEngine::Random::Range(min, max + 1);
}

bool KiruTools::GetActive(Behaviour* behaviour)
{
    return EngineObject::IsAlive(behaviour) && behaviour->GetEnabled() && behaviour->GetGameObject()->GetActiveInHierarchy();
}

bool KiruTools::GetActive(GameObject* gameObject)
{
    return EngineObject::IsAlive(gameObject) && gameObject->GetActiveInHierarchy();
}

void KiruTools::SetActiveSelf(GameObject* gameObject, bool state)
{
    dorvan::NullCheck(gameObject)->SetActive(state);
}

void KiruTools::Activate(Transform* transform, bool compatibilityMode)
{
    SetActiveSelf(dorvan::NullCheck(transform)->GetGameObject(), true);
    if (!compatibilityMode)
        return;
    const int32_t children = transform->GetChildCount();
    for (int32_t i = 0; i < children; ++i)
        if (transform->GetChild(i)->GetGameObject()->GetActiveSelf())
            return;
    for (int32_t i = 0; i < children; ++i)
        Activate(transform->GetChild(i), true);
}

void KiruTools::Deactivate(Transform* transform)
{
    SetActiveSelf(dorvan::NullCheck(transform)->GetGameObject(), false);
}

void KiruTools::SetActiveChildren(GameObject* gameObject, bool state)
{
    Transform* transform = dorvan::NullCheck(gameObject)->GetTransform();
    const int32_t children = transform->GetChildCount();
    for (int32_t i = 0; i < children; ++i)
    {
        if (state)
            Activate(transform->GetChild(i));
        else
            Deactivate(transform->GetChild(i));
    }
}

dorvan::String* KiruTools::GetHierarchy(GameObject* gameObject)
{
    if (!EngineObject::IsAlive(gameObject))
        return Text("");
    std::string path = dorvan::ToUtf8(gameObject->GetName());
    for (Transform* parent = gameObject->GetTransform()->GetParent(); EngineObject::IsAlive(parent); parent = parent->GetParent())
        path = dorvan::ToUtf8(parent->GetName()) + kHierarchySeparator + path;
    return Text(path);
}

dorvan::String* KiruTools::GetTypeName(dorvan::Class* klass)
{
    std::string name = dorvan::NullCheck(klass)->FullName();
    const std::string kitPrefix = kKitClassPrefix;
    const std::string enginePrefix = kEngineNamespacePrefix;
    if (name.compare(0, kitPrefix.size(), kitPrefix) == 0)
        name.erase(0, 2);
    else if (name.compare(0, enginePrefix.size(), enginePrefix) == 0)
        name.erase(0, 12);
    return Text(name);
}

dorvan::String* KiruTools::GetTypeName(EngineObject* object)
{
    if (!EngineObject::IsAlive(object))
        return Text(kMissingObjectName);
    return GetTypeName(object->GetClass());
}

dorvan::String* KiruTools::GetFuncName(dorvan::Object* object, dorvan::String* method)
{
    VornaEngine::Object* engineObject = dorvan::As<VornaEngine::Object>(object);
    if (object == nullptr || (engineObject != nullptr && !EngineObject::IsAlive(engineObject)))
        return Text("<null>");
    std::string type = object->GetClass()->FullName();
    const size_t slash = type.rfind('/');
    if (slash != std::string::npos && slash > 0)
        type = type.substr(slash + 1);
    if (!dorvan::IsNullOrEmpty(method))
        type += kPathSeparator + dorvan::ToUtf8(method);
    return Text(type);
}

KiruTools::GameObject* KiruTools::GetRoot(GameObject* gameObject)
{
    Transform* transform = dorvan::NullCheck(gameObject)->GetTransform();
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
        transform = parent;
    return transform->GetGameObject();
}

bool KiruTools::IsChild(Transform* parent, Transform* child)
{
    if (!EngineObject::IsAlive(parent) || !EngineObject::IsAlive(child))
        return false;
    for (Transform* current = child; current != nullptr; current = current->GetParent())
        if (EngineObject::OpEquality(current, parent))
            return true;
    return false;
}

void KiruTools::SetLayer(GameObject* gameObject, int32_t layer)
{
    dorvan::NullCheck(gameObject)->SetLayer(layer);
    Transform* transform = gameObject->GetTransform();
    const int32_t children = transform->GetChildCount();
    for (int32_t i = 0; i < children; ++i)
        SetLayer(transform->GetChild(i)->GetGameObject(), layer);
}

void KiruTools::SetChildLayer(Transform* transform, int32_t layer)
{
    const int32_t children = dorvan::NullCheck(transform)->GetChildCount();
    for (int32_t i = 0; i < children; ++i)
    {
        Transform* child = transform->GetChild(i);
        child->GetGameObject()->SetLayer(layer);
        SetChildLayer(child, layer);
    }
}

Component* KiruTools::FindInParents(GameObject* gameObject, dorvan::Class* klass)
{
    if (!EngineObject::IsAlive(gameObject))
        return nullptr;
    Component* found = gameObject->GetComponent(dorvan::GetReflectionType(klass));
    if (EngineObject::IsAlive(found))
        return found;
    // A game object whose transform is gone (taken apart while it is destroyed, or read from a file without
    // one) has no parents to look in.
    Transform* transform = gameObject->GetTransform();
    if (!EngineObject::IsAlive(transform))
        return nullptr;
    for (Transform* parent = transform->GetParent(); EngineObject::IsAlive(parent); parent = parent->GetParent())
    {
        found = parent->GetGameObject()->GetComponent(dorvan::GetReflectionType(klass));
        if (EngineObject::IsAlive(found))
            return found;
    }
    return nullptr;
}

Component* KiruTools::FindInParents(Transform* transform, dorvan::Class* klass)
{
    if (!EngineObject::IsAlive(transform))
        return nullptr;
    return FindInParents(transform->GetGameObject(), klass);
}

KiruTools::GameObject* KiruTools::AddChild(GameObject* parent, bool)
{
    GameObject* child = GameObject::New(nullptr);
    if (EngineObject::IsAlive(parent))
    {
        Transform* transform = child->GetTransform();
        transform->SetParent(parent->GetTransform());
        transform->SetLocalPosition(Vector3(0.0f, 0.0f, 0.0f));
        transform->SetLocalRotation(VornaEngine::Quaternion::identity());
        transform->SetLocalScale(Vector3(1.0f, 1.0f, 1.0f));
        child->SetLayer(parent->GetLayer());
    }
    return child;
}

KiruTools::GameObject* KiruTools::AddChild(GameObject* parent, GameObject* prefab)
{
    GameObject* clone = dorvan::As<GameObject>(EngineObject::Clone(prefab));
    if (clone != nullptr && EngineObject::IsAlive(parent))
    {
        Transform* transform = clone->GetTransform();
        transform->SetParent(parent->GetTransform());
        transform->SetLocalPosition(Vector3(0.0f, 0.0f, 0.0f));
        transform->SetLocalRotation(VornaEngine::Quaternion::identity());
        transform->SetLocalScale(Vector3(1.0f, 1.0f, 1.0f));
        clone->SetLayer(parent->GetLayer());
    }
    return clone;
}

Camera* KiruTools::FindCameraForLayer(int32_t layer)
{
    const int32_t mask = static_cast<int32_t>(1u << (static_cast<uint32_t>(layer) & 31u));
    if (UICamera* eventCamera = UICamera::FindCameraForLayer(layer))
        return eventCamera->GetCachedCamera();
    Camera* main = Camera::GetMain();
    if (EngineObject::IsAlive(main) && (main->GetCullingMask() & mask) != 0)
        return main;
    const int32_t count = Camera::GetAllCamerasCount();
    if (count <= 0)
        return nullptr;
    auto* cameras = dorvan::NewArrayOf<Camera*>(static_cast<size_t>(count));
    const int32_t filled = Camera::GetAllCameras(cameras);
    for (int32_t i = 0; i < filled && i < count; ++i)
    {
        Camera* camera = (*cameras)[static_cast<size_t>(i)];
        if (EngineObject::IsAlive(camera) && camera->GetEnabled() && (camera->GetCullingMask() & mask) != 0)
            return camera;
    }
    return nullptr;
}

VornaEngine::Vector2 KiruTools::GetScreenSize()
{
    return VornaEngine::Vector2(static_cast<float>(VornaEngine::Screen::GetWidth()),
                                static_cast<float>(VornaEngine::Screen::GetHeight()));
}

dorvan::Array<VornaEngine::Vector3>* KiruTools::ViewPoints(Camera* camera, float depth, Transform* relativeTo, bool corners)
{
    dorvan::NullCheck(camera);
    if (std::isnan(depth))
        depth = (camera->GetNearClipPlane() + camera->GetFarClipPlane()) * 0.5f;
    if (s_SharedSides == nullptr)
        s_SharedSides = dorvan::NewArrayOf<Vector3>(4);
    Vector3* points = s_SharedSides->Data();
    if (camera->GetOrthographic())
    {
        const float size = camera->GetOrthographicSize();
        const VornaEngine::Rect rect = camera->GetRect();
        const VornaEngine::Vector2 screen = GetScreenSize();
        const float aspect = (screen.x / screen.y) * (rect.width / rect.height);
        const float x0 = -size * aspect, x1 = size * aspect, y0 = -size, y1 = size;
        const float sides[4][2] = {{x0, 0.0f}, {0.0f, y1}, {x1, 0.0f}, {0.0f, y0}};
        const float cornerPoints[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        Transform* transform = camera->GetTransform();
        const VornaEngine::Quaternion rotation = transform->GetRotation();
        const Vector3 position = transform->GetPosition();
        for (int i = 0; i < 4; ++i)
        {
            const float* xy = corners ? cornerPoints[i] : sides[i];
            points[i] = rotation * Vector3(xy[0], xy[1], depth) + position;
        }
    }
    else
    {
        const float sides[4][2] = {{0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.5f}, {0.5f, 0.0f}};
        const float cornerPoints[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        for (int i = 0; i < 4; ++i)
        {
            const float* uv = corners ? cornerPoints[i] : sides[i];
            points[i] = camera->ViewportToWorldPoint(Vector3(uv[0], uv[1], depth));
        }
    }
    if (EngineObject::IsAlive(relativeTo))
        for (int i = 0; i < 4; ++i)
            points[i] = relativeTo->InverseTransformPoint(points[i]);
    return s_SharedSides;
}

dorvan::Array<VornaEngine::Vector3>* KiruTools::GetSides(Camera* camera, float depth, Transform* relativeTo)
{
    return ViewPoints(camera, depth, relativeTo, false);
}

dorvan::Array<VornaEngine::Vector3>* KiruTools::GetSides(Camera* camera)
{
    return ViewPoints(camera, std::nanf(""), nullptr, false);
}

dorvan::Array<VornaEngine::Vector3>* KiruTools::GetWorldCorners(Camera* camera, float depth, Transform* relativeTo)
{
    return ViewPoints(camera, depth, relativeTo, true);
}

dorvan::Array<VornaEngine::Vector3>* KiruTools::GetWorldCorners(Camera* camera)
{
    return ViewPoints(camera, std::nanf(""), nullptr, true);
}

void KiruTools::Destroy(EngineObject* object)
{
    if (!EngineObject::IsAlive(object))
        return;
    if (VornaEngine::Application::GetIsPlaying())
    {
        if (GameObject* gameObject = dorvan::As<GameObject>(object))
            gameObject->GetTransform()->SetParent(nullptr);
        EngineObject::Destroy(object);
    }
    else
        EngineObject::DestroyImmediate(object);
}

void KiruTools::DestroyImmediate(EngineObject* object)
{
    if (!EngineObject::IsAlive(object))
        return;
    if (VornaEngine::Application::GetIsEditor())
        EngineObject::DestroyImmediate(object);
    else
        EngineObject::Destroy(object);
}

void KiruTools::Broadcast(dorvan::String* methodName, dorvan::Object* argument)
{
    auto* objects = EngineObject::FindObjectsOfType<GameObject>();
    if (objects == nullptr)
        return;
    for (GameObject* gameObject : *objects)
        if (EngineObject::IsAlive(gameObject))
            gameObject->SendMessage(methodName, argument, VornaEngine::SendMessageOptions::DontRequireReceiver);
}

void KiruTools::Execute(GameObject* gameObject, dorvan::Class* componentClass, dorvan::String* methodName)
{
    auto* found = dorvan::List<Component*>::New();
    dorvan::NullCheck(gameObject)->GetComponentsForListInternal(dorvan::GetReflectionType(componentClass),
                                                                VornaEngine::TypeOf<Component>(), false, true, false, found);
    const std::string name = dorvan::ToUtf8(methodName);
    for (Component* component : *found)
    {
        if (component == nullptr)
            continue;
        const dorvan::Method* method =
            dorvan::FindMethod(component->GetClass(), name.c_str(), 0, dorvan::kSearchInstanceOnly);
        if (method != nullptr)
            dorvan::Invoke(method, component, nullptr);
    }
}

void KiruTools::ExecuteAll(GameObject* root, dorvan::Class* componentClass, dorvan::String* methodName)
{
    Execute(root, componentClass, methodName);
    Transform* transform = root->GetTransform();
    const int32_t children = transform->GetChildCount();
    for (int32_t i = 0; i < children; ++i)
        ExecuteAll(transform->GetChild(i)->GetGameObject(), componentClass, methodName);
}

VornaEngine::Vector3 KiruTools::Round(Vector3 value)
{
    return Vector3(KiruMathUtil::RoundEven(value.x), KiruMathUtil::RoundEven(value.y), KiruMathUtil::RoundEven(value.z));
}

VornaEngine::Color KiruTools::ApplyPremultipliedAlpha(VornaEngine::Color color)
{
    if (color.a != 1.0f)
    {
        color.r *= color.a;
        color.g *= color.a;
        color.b *= color.a;
    }
    return color;
}

dorvan::String* KiruTools::GetClipboard()
{
    auto* editor = dorvan::New<VornaEngine::TextEditState>();
    editor->Ctor();
    editor->Paste();
    return editor->content->GetText();
}

void KiruTools::SetClipboard(dorvan::String* text)
{
    auto* editor = dorvan::New<VornaEngine::TextEditState>();
    editor->Ctor();
    // No text counts as empty: nothing is selected, so nothing is copied.
    editor->content = VornaEngine::GUIContent::New(text != nullptr ? text : dorvan::NewStringUtf8(""));
    editor->OnFocus();
    editor->Copy();
}

DORVAN_DEFINE_CLASS(KiruTools, "", "KiruTools", kKitAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeAbstract | dorvan::kTypeSealed);
    c.StaticField("mListener", &KiruTools::s_AudioListener, dorvan::kFieldPrivate);
    c.StaticField("mLoaded", &KiruTools::s_SoundVolumeLoaded, dorvan::kFieldPrivate);
    c.StaticField("mGlobalVolume", &KiruTools::s_GlobalSoundVolume, dorvan::kFieldPrivate);
    c.StaticField("mSides", &KiruTools::s_SharedSides, dorvan::kFieldPrivate);
    c.Method<&KiruTools::GetSoundVolume>("get_soundVolume");
    c.Method<&KiruTools::SetSoundVolume>("set_soundVolume");
    c.Method<&KiruTools::PlaySound>("PlaySound");
    c.Method<&KiruTools::Save>("Save");
    c.Method<&KiruTools::Load>("Load");
    c.Method<&KiruTools::RandomRange>("RandomRange");
    c.Method<&KiruTools::GetClipboard>("get_clipboard");
    c.Method<&KiruTools::SetClipboard>("set_clipboard");
}
}  // namespace Kiru
