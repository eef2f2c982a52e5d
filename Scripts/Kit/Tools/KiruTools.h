#pragma once

// The kit's static tools: interface sounds, small files and the copy buffer, hierarchy walks, names and calls
// by name, cameras, small values, and the operations on widgets (colliders, depths, new widgets and
// interface roots). The declarations stand in groups by subject, each group's definitions in the .cpp
// file it names. Main thread only, inside engine callbacks.

#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Vector.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Objects/GameObject.h"

#include <cstdint>

namespace VornaEngine
{
class AudioClip;
class AudioListener;
class AudioSource;
class BoxCollider;
class BoxCollider2D;
class Camera;
}  // namespace VornaEngine

namespace Kiru
{
class UICamera;
class UIElement;
class UIPanel;
class UISpriteAtlas;
class UISpriteWidget;

class KiruTools : public dorvan::Object
{
    DORVAN_CLASS(KiruTools)
public:
    using GameObject = VornaEngine::GameObject;
    using Transform = VornaEngine::Transform;
    using Vector3 = VornaEngine::Vector3;

    // Interface sounds, through the engine's mixer at the volume kept in the player preferences
    // (KiruToolsSound.cpp).
    // The player preference that holds the interface sound volume.
    static constexpr const char* kSoundVolumeKey = "Sound";
    static float GetSoundVolume();
    static void SetSoundVolume(float volume);
    // Plays once through the kept (or a found, or a new) listener's object; none when silent
    // (volume × sound volume not above 0.01), without a clip or without a usable listener.
    static VornaEngine::AudioSource* PlaySound(VornaEngine::AudioClip* clip, float volume = 1.0f, float pitch = 1.0f);

    // What the kit keeps outside the scene: small files in the persistent data folder and the system copy
    // buffer (KiruToolsStorage.cpp).
    static bool GetFileAccess();
    // File names are joined to the persistent data folder as given. Save answers false, with an error,
    // when the file cannot be created or written.
    static bool Save(dorvan::String* fileName, dorvan::Array<uint8_t>* bytes);
    static dorvan::Array<uint8_t>* Load(dorvan::String* fileName);
    // The system copy buffer, through a fresh text-editing state: a paste reads it; a content holding the
    // text, focused (which selects a single line whole) and copied writes it.
    static dorvan::String* GetClipboard();
    static void SetClipboard(dorvan::String* text);

    // The hierarchy: activation, parents and roots, layers, new children and destruction
    // (KiruToolsHierarchy.cpp).
    static bool GetActive(VornaEngine::Behaviour* behaviour);
    static bool GetActive(GameObject* gameObject);
    [[deprecated("Use KiruTools.GetActive instead")]] static bool IsActive(VornaEngine::Behaviour* behaviour)
    {
        return GetActive(behaviour);
    }
    static void SetActiveSelf(GameObject* gameObject, bool state);
    static void Activate(Transform* transform, bool compatibilityMode = false);
    static void Deactivate(Transform* transform);
    static void SetActiveChildren(GameObject* gameObject, bool state);
    static GameObject* GetRoot(GameObject* gameObject);
    static bool IsChild(Transform* parent, Transform* child);
    static void SetLayer(GameObject* gameObject, int32_t layer);
    static void SetChildLayer(Transform* transform, int32_t layer);
    template<class T>
    static T* FindInParents(GameObject* gameObject)
    {
        return dorvan::As<T>(FindInParents(gameObject, T::StaticClass()));
    }
    template<class T>
    static T* FindInParents(Transform* transform)
    {
        return dorvan::As<T>(FindInParents(transform, T::StaticClass()));
    }
    static VornaEngine::Component* FindInParents(GameObject* gameObject, dorvan::Class* klass);
    static VornaEngine::Component* FindInParents(Transform* transform, dorvan::Class* klass);
    template<class T>
    static T* AddMissingComponent(GameObject* gameObject)
    {
        T* component = dorvan::NullCheck(gameObject)->GetComponent<T>();
        if (!VornaEngine::Object::IsAlive(component))
            component = gameObject->AddComponent<T>();
        return component;
    }
    static GameObject* AddChild(GameObject* parent, bool undo = true);
    static GameObject* AddChild(GameObject* parent, GameObject* prefab);
    template<class T>
    static T* AddChild(GameObject* parent, bool undo = true)
    {
        GameObject* child = AddChild(parent, undo);
        child->SetName(GetTypeName<T>());
        return child->AddComponent<T>();
    }
    static void Destroy(VornaEngine::Object* object);
    static void DestroyImmediate(VornaEngine::Object* object);

    // Names (an object's path in the hierarchy, class and method names) and calls made by name
    // (KiruToolsNames.cpp).
    static dorvan::String* GetHierarchy(GameObject* gameObject);
    static dorvan::String* GetTypeName(VornaEngine::Object* object);
    static dorvan::String* GetTypeName(dorvan::Class* klass);
    template<class T>
    static dorvan::String* GetTypeName()
    {
        return GetTypeName(T::StaticClass());
    }
    static dorvan::String* GetFuncName(dorvan::Object* object, dorvan::String* method);
    static void Broadcast(dorvan::String* methodName, dorvan::Object* argument = nullptr);
    // Runs the parameterless instance method of the name, public or not, on every component of the
    // class on the object (ExecuteAll: and on its children, depth first).
    static void Execute(GameObject* gameObject, dorvan::Class* componentClass, dorvan::String* methodName);
    static void ExecuteAll(GameObject* root, dorvan::Class* componentClass, dorvan::String* methodName);
    template<class T>
    static void Execute(GameObject* gameObject, dorvan::String* methodName)
    {
        Execute(gameObject, T::StaticClass(), methodName);
    }
    template<class T>
    static void ExecuteAll(GameObject* root, dorvan::String* methodName)
    {
        ExecuteAll(root, T::StaticClass(), methodName);
    }
    // A callback that does nothing, for hooks that must be set.
    static void EmptyHook(VornaEngine::Object*) {}

    // Cameras: the camera that renders a layer, the screen's size, a camera's view sides and corners
    // (KiruToolsCameras.cpp).
    // The camera that draws the layer: the event cameras first, then the main camera, then all cameras.
    static VornaEngine::Camera* FindCameraForLayer(int32_t layer);
    static VornaEngine::Vector2 GetScreenSize();
    // Middles of the view's left, top, right and bottom edges at the depth (the middle of the clip
    // range when depth is NaN), in the space of relativeTo when it is alive. The result is one shared
    // array, overwritten by the next call.
    static dorvan::Array<Vector3>* GetSides(VornaEngine::Camera* camera, float depth, Transform* relativeTo);
    static dorvan::Array<Vector3>* GetSides(VornaEngine::Camera* camera);
    // Bottom-left, top-left, top-right and bottom-right corners; the same shared array.
    static dorvan::Array<Vector3>* GetWorldCorners(VornaEngine::Camera* camera, float depth, Transform* relativeTo);
    static dorvan::Array<Vector3>* GetWorldCorners(VornaEngine::Camera* camera);

    // Small values: a random integer range, rounding, premultiplied colours and the obsolete colour-text
    // calls (KiruToolsValues.cpp).
    static int32_t RandomRange(int32_t min, int32_t max);
    static Vector3 Round(Vector3 value);
    static VornaEngine::Color ApplyPremultipliedAlpha(VornaEngine::Color color);
    [[deprecated("Use KiruText.EncodeColor instead")]] static dorvan::String* EncodeColor(VornaEngine::Color color);
    [[deprecated("Use KiruText.ParseColor instead")]] static VornaEngine::Color ParseColor(dorvan::String* text,
                                                                                         int32_t offset);
    [[deprecated("Use KiruText.StripSymbols instead")]] static dorvan::String* StripSymbols(dorvan::String* text);

    // Colliders fitted to widgets, for the event camera's hit tests (KiruToolsColliders.cpp).
    // Gives the object a trigger box collider fitted to its widget (or to the widgets under it), unless it
    // has a collider already; a box it has is refitted.
    static void AddWidgetCollider(GameObject* gameObject, bool considerInactive = false);
    // Fits the object's 3D box collider, else its 2D one, to its widget: the drawn part for a 3D box,
    // the whole rectangle for a 2D one; without a widget, the bounds of the widgets under it.
    static void UpdateWidgetCollider(GameObject* gameObject, bool considerInactive = false);
    static void UpdateWidgetCollider(VornaEngine::BoxCollider* box, bool considerInactive = false);
    static void UpdateWidgetCollider(VornaEngine::BoxCollider2D* box, bool considerInactive = false);

    // Depths of widgets and panels (KiruToolsDepths.cpp). A widget's raycast depth is its own depth plus
    // 1000 times its panel's.
    static int32_t CalculateRaycastDepth(GameObject* gameObject);
    // One more than the highest widget depth on the object and its active children (0 without widgets);
    // with the flag, widgets on other objects that carry a collider are left out.
    static int32_t CalculateNextDepth(GameObject* gameObject, bool ignoreChildrenWithColliders = false);
    // Renumbers depths to consecutive integers from 0 in sorted order, keeping ties.
    static void NormalizeWidgetDepths(dorvan::Array<UIElement*>* list);
    static void NormalizeWidgetDepths(GameObject* gameObject);
    // Renumbers every loaded widget, then every loaded panel.
    static void NormalizeDepths();
    static void NormalizeWidgetDepths();
    static void NormalizePanelDepths();
    // Adds the adjustment to the panels on and under the object when it is a panel (result 1), else to the
    // widgets on and under it that belong to its panel (result 2); 0 when neither applies.
    static int32_t AdjustDepth(GameObject* gameObject, int32_t adjustment);
    static void BringForward(GameObject* gameObject);
    static void PushBack(GameObject* gameObject);

    // Widgets, panels and interface roots (KiruToolsWidgets.cpp).
    // Activation together with the widgets' panel links.
    static void SetActive(GameObject* gameObject, bool state, bool compatibilityMode = true);
    static void CallCreatePanel(Transform* transform);
    static void MarkParentAsChanged(GameObject* gameObject);
    // A 100 × 100 child widget one depth above everything under the object, on the object's layer.
    template<class T>
    static T* AddWidget(GameObject* gameObject)
    {
        const int32_t depth = CalculateNextDepth(gameObject);
        T* w = AddChild<T>(gameObject);
        PlaceNewWidget(w, gameObject, depth);
        return w;
    }
    static UISpriteWidget* AddSprite(GameObject* gameObject, UISpriteAtlas* atlas, dorvan::String* spriteName);
    // The layers an interface root is put on, tried in order, and the names of new roots.
    static constexpr const char* kInterfaceLayerName = "Kit UI";
    static constexpr const char* kFallbackInterfaceLayerName = "UI";
    static constexpr const char* kRootName2D = "Kit Root (2D)";
    static constexpr const char* kRootName3D = "Kit Root (3D)";
    // Finds or builds an interface root (root scaler, camera with event camera, panel) and returns the
    // panel the transform ends up under.
    static UIPanel* CreateUI(Transform* transform, bool advanced3D, int32_t layer = -1);
    static UIPanel* CreateUI(bool advanced3D, int32_t layer = -1) { return CreateUI(nullptr, advanced3D, layer); }
    // Widgets size themselves to their sprites and transforms round to whole units, recursively.
    static void MakePixelPerfect(Transform* transform);
    // Runs the widgets' and panels' start, update and late-update steps at once under the root.
    static void RunNamedMethodsNow(GameObject* root);

    // The statics the runtime registers as the class's fields (KiruTools.cpp).
    static VornaEngine::AudioListener* s_AudioListener;
    static bool s_SoundVolumeLoaded;
    static float s_GlobalSoundVolume;
    static dorvan::Array<Vector3>* s_SharedSides;

private:
    static void PlaceNewWidget(UIElement* widget, GameObject* parent, int32_t depth);
    static dorvan::Array<Vector3>* ViewPoints(VornaEngine::Camera* camera, float depth, Transform* relativeTo, bool corners);
};
}  // namespace Kiru
