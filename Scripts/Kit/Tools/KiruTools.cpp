/*
 * Holds the static state of KiruTools and describes the class to the runtime under fixed names.
 * The variables get their starting values first; the class table then registers each of them by
 * address and ties method names to C++ functions. Some names occur more than once, with the
 * parameter types telling the overloads apart, and a few entries lead to KiruText instead of
 * KiruTools. No tool is called here, only its address is taken, so a changed signature or a new
 * overload has to be matched in this table.
 */
#include "Scripts/Kit/Tools/KiruTools.h"

#include "Scripts/Engine/Audio/Audio.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/Elements/UIElement.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Text/KiruText.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"

// KiruTools' statics and its class as the runtime sees it; the tools themselves are in the KiruTools*.cpp
// files of this folder, one subject each.

namespace Kiru
{
VornaEngine::AudioListener* KiruTools::s_AudioListener = nullptr;
bool KiruTools::s_SoundVolumeLoaded = false;
// The number alone could not tell a starting value from a loaded one that happens to be 1, which
// is what a separate flag can do.
float KiruTools::s_GlobalSoundVolume = 1.0f;
// Starts as null, so an array has to be created before anything is written through it.
dorvan::Array<VornaEngine::Vector3>* KiruTools::s_SharedSides = nullptr;

DORVAN_DEFINE_CLASS(KiruTools, "", "KiruTools", kKitAssemblyName, dorvan::Object)
{
    // Abstract and sealed together are how the .NET type system marks a static class: it can be
    // neither instantiated nor derived from.
    c.Flags(dorvan::kTypeAbstract | dorvan::kTypeSealed);
    // The names are plain strings, independent of the C++ identifiers. Renaming a variable leaves
    // its registered name as it was, so code that looks it up by name is unaffected.
    c.StaticField("audioListener", &KiruTools::s_AudioListener, dorvan::kFieldPrivate);
    c.StaticField("soundVolumeLoaded", &KiruTools::s_SoundVolumeLoaded, dorvan::kFieldPrivate);
    c.StaticField("globalSoundVolume", &KiruTools::s_GlobalSoundVolume, dorvan::kFieldPrivate);
    c.StaticField("sharedSides", &KiruTools::s_SharedSides, dorvan::kFieldPrivate);
    // The get_ and set_ prefixes follow the .NET naming of property accessors, so this pair forms
    // one property, soundVolume. A getter entered without a setter, such as get_fileAccess, makes
    // a read-only one.
    c.Method<&KiruTools::GetSoundVolume>("get_soundVolume");
    c.Method<&KiruTools::SetSoundVolume>("set_soundVolume");
    c.Method<&KiruTools::PlaySound>("PlaySound");
    c.Method<&KiruTools::Save>("Save");
    c.Method<&KiruTools::Load>("Load");
    c.Method<&KiruTools::RandomRange>("RandomRange");
    c.Method<&KiruTools::GetClipboard>("get_clipboard");
    c.Method<&KiruTools::SetClipboard>("set_clipboard");
    c.Method<&KiruTools::GetFileAccess>("get_fileAccess");
    using Behaviour = VornaEngine::Behaviour;
    using Camera = VornaEngine::Camera;
    using Sides = dorvan::Array<Vector3>*;
    // An overloaded function has no single address, so the cast picks the form meant. Both entries
    // share one name and differ only in their parameter type.
    c.Method<static_cast<bool (*)(Behaviour*)>(&KiruTools::GetActive)>("GetActive");
    c.Method<static_cast<bool (*)(GameObject*)>(&KiruTools::GetActive)>("GetActive");
    // The obsolete name answers as its replacement does.
    c.Method<static_cast<bool (*)(Behaviour*)>(&KiruTools::GetActive)>("IsActive");
    // Entries without a cast rely on the function having one form; adding an overload in C++ makes
    // the address ambiguous and calls for a cast here.
    c.Method<&KiruTools::SetActiveSelf>("SetActiveSelf");
    c.Method<&KiruTools::Activate>("Activate");
    c.Method<&KiruTools::Deactivate>("Deactivate");
    c.Method<&KiruTools::SetActiveChildren>("SetActiveChildren");
    c.Method<&KiruTools::GetRoot>("GetRoot");
    c.Method<&KiruTools::IsChild>("IsChild");
    c.Method<&KiruTools::SetLayer>("SetLayer");
    c.Method<&KiruTools::SetChildLayer>("SetChildLayer");
    c.Method<static_cast<GameObject* (*)(GameObject*, bool)>(&KiruTools::AddChild)>("AddChild");
    c.Method<static_cast<GameObject* (*)(GameObject*, GameObject*)>(&KiruTools::AddChild)>("AddChild");
    c.Method<&KiruTools::Destroy>("Destroy");
    c.Method<&KiruTools::DestroyImmediate>("DestroyImmediate");
    c.Method<&KiruTools::GetHierarchy>("GetHierarchy");
    c.Method<static_cast<dorvan::String* (*)(VornaEngine::Object*)>(&KiruTools::GetTypeName)>("GetTypeName");
    c.Method<&KiruTools::GetFuncName>("GetFuncName");
    c.Method<&KiruTools::Broadcast>("Broadcast");
    c.Method<&KiruTools::FindCameraForLayer>("FindCameraForLayer");
    c.Method<&KiruTools::GetScreenSize>("get_screenSize");
    // Default arguments are not part of a function pointer's type, so the short camera-only form
    // needs an entry of its own.
    c.Method<static_cast<Sides (*)(Camera*, float, Transform*)>(&KiruTools::GetSides)>("GetSides");
    c.Method<static_cast<Sides (*)(Camera*)>(&KiruTools::GetSides)>("GetSides");
    c.Method<static_cast<Sides (*)(Camera*, float, Transform*)>(&KiruTools::GetWorldCorners)>("GetWorldCorners");
    c.Method<static_cast<Sides (*)(Camera*)>(&KiruTools::GetWorldCorners)>("GetWorldCorners");
    c.Method<&KiruTools::Round>("Round");
    c.Method<&KiruTools::ApplyPremultipliedAlpha>("ApplyPremultipliedAlpha");
    c.Method<&KiruTools::EmptyHook>("EmptyHook");
    // The obsolete colour-text calls answer as the text engine's calls they forward to.
    c.Method<&KiruText::EncodeColor24>("EncodeColor");
    // The registered name lacks the 24 of the C++ function. There is no wrapper in between, so
    // changing the KiruText signature also changes what this name offers.
    c.Method<&KiruText::ParseColor24>("ParseColor");
    c.Method<&KiruText::StripSymbols>("StripSymbols");
    c.Method<static_cast<void (*)(GameObject*, bool)>(&KiruTools::AddWidgetCollider)>("AddWidgetCollider");
    c.Method<static_cast<void (*)(GameObject*, bool)>(&KiruTools::UpdateWidgetCollider)>("UpdateWidgetCollider");
    // One name covers three targets: a game object, a 3D box collider and a 2D one. The 2D and 3D
    // colliders are separate types, hence the separate entries.
    c.Method<static_cast<void (*)(VornaEngine::BoxCollider*, bool)>(&KiruTools::UpdateWidgetCollider)>(
        "UpdateWidgetCollider");
    c.Method<static_cast<void (*)(VornaEngine::BoxCollider2D*, bool)>(&KiruTools::UpdateWidgetCollider)>(
        "UpdateWidgetCollider");
    c.Method<&KiruTools::CalculateRaycastDepth>("CalculateRaycastDepth");
    c.Method<&KiruTools::CalculateNextDepth>("CalculateNextDepth");
    // Three forms share this name: a given array of widgets, a game object, or no argument at all.
    c.Method<static_cast<void (*)(dorvan::Array<UIElement*>*)>(&KiruTools::NormalizeWidgetDepths)>(
        "NormalizeWidgetDepths");
    c.Method<static_cast<void (*)(GameObject*)>(&KiruTools::NormalizeWidgetDepths)>("NormalizeWidgetDepths");
    c.Method<static_cast<void (*)()>(&KiruTools::NormalizeWidgetDepths)>("NormalizeWidgetDepths");
    c.Method<&KiruTools::NormalizeDepths>("NormalizeDepths");
    c.Method<&KiruTools::NormalizePanelDepths>("NormalizePanelDepths");
    c.Method<&KiruTools::AdjustDepth>("AdjustDepth");
    c.Method<&KiruTools::BringForward>("BringForward");
    c.Method<&KiruTools::PushBack>("PushBack");
    c.Method<&KiruTools::SetActive>("SetActive");
    c.Method<&KiruTools::CallCreatePanel>("CallCreatePanel");
    c.Method<&KiruTools::MarkParentAsChanged>("MarkParentAsChanged");
    c.Method<&KiruTools::AddSprite>("AddSprite");
    // The two forms differ only in the leading transform; the flag and the integer are the same in
    // both.
    c.Method<static_cast<UIPanel* (*)(Transform*, bool, int32_t)>(&KiruTools::CreateUI)>("CreateUI");
    c.Method<static_cast<UIPanel* (*)(bool, int32_t)>(&KiruTools::CreateUI)>("CreateUI");
    c.Method<&KiruTools::MakePixelPerfect>("MakePixelPerfect");
    c.Method<&KiruTools::RunNamedMethodsNow>("RunNamedMethodsNow");
}
}  // namespace Kiru
