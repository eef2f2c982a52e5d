/*
 * Shows debug text on screen during play. Log keeps the latest lines in a static list and makes
 * sure an overlay object exists, whose OnGUI draws them; outside play the text goes to the
 * engine's log instead. While the list is empty and the raycast flag is set, OnGUI names the
 * object under the pointer. List and flag are static, so they outlast the overlay object, which
 * CreateInstance makes anew once it is no longer alive.
 */
#include "Scripts/Kit/Drawing/KiruDebugOverlay.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Application/Application.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/IMGUI/GUILayoutUtility.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Tools/KiruTools.h"
#include "Scripts/Kit/Tools/ObjectText.h"

#include <string>

namespace Kiru
{
bool KiruDebugOverlay::s_DebugRaycast = false;
BufferList<dorvan::String*>* KiruDebugOverlay::s_Lines = nullptr;
KiruDebugOverlay* KiruDebugOverlay::s_Instance = nullptr;

BufferList<dorvan::String*>* KiruDebugOverlay::GetLines()
{
    if (s_Lines == nullptr)
        s_Lines = BufferList<dorvan::String*>::New();
    return s_Lines;
}

// Outside play the call is ignored and the flag keeps its value. Turning the flag off leaves the
// overlay object, which may still have lines to draw.
void KiruDebugOverlay::SetDebugRaycast(bool value)
{
    if (!VornaEngine::Application::GetIsPlaying())
        return;
    s_DebugRaycast = value;
    if (value)
        CreateInstance();
}

void KiruDebugOverlay::CreateInstance()
{
    if (VornaEngine::Object::IsAlive(s_Instance))
        return;
    VornaEngine::GameObject* go = VornaEngine::GameObject::New(dorvan::NewStringUtf8("_Kiru Debug"));
    s_Instance = go->AddComponent<KiruDebugOverlay>();
    // Without this a level load would destroy the overlay, and nothing would be drawn until the
    // next Log or SetDebugRaycast(true).
    VornaEngine::Object::DontDestroyOnLoad(go);
}

void KiruDebugOverlay::Log(dorvan::String* text)
{
    if (!VornaEngine::Application::GetIsPlaying())
    {
        VornaEngine::Debug::Log(text);
        return;
    }
    BufferList<dorvan::String*>* lines = GetLines();
    // The oldest line goes before the new one is added, so the list stays within kMaxLines.
    if (lines->count >= kMaxLines)
        lines->RemoveAt(0);
    lines->Add(text);
    CreateInstance();
}

// Joins the texts into one line: objects whose texts are 3 and ok give "3, ok". A null element
// fails the check before anything is logged, and an empty array logs an empty line.
void KiruDebugOverlay::Log(dorvan::Array<dorvan::Object*>* objects)
{
    std::u16string text;
    const size_t count = dorvan::NullCheck(objects)->Length();
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
            text += u", ";
        text += KitObjectText(dorvan::NullCheck((*objects)[i]));
    }
    Log(dorvan::NewString(text));
}

void KiruDebugOverlay::Clear()
{
    GetLines()->Clear();
}

// Draws a flat red rectangle over the x and y extent, at the z of the centre; the depth of the
// bounds plays no part. It uses Debug::DrawLine, so it needs no overlay object.
void KiruDebugOverlay::DrawBounds(VornaEngine::Bounds b)
{
    const VornaEngine::Vector3 c = b.center;
    const VornaEngine::Vector3 lo = b.min();
    const VornaEngine::Vector3 hi = b.max();
    const VornaEngine::Color red(1.0f, 0.0f, 0.0f, 1.0f);
    VornaEngine::Debug::DrawLine(VornaEngine::Vector3(lo.x, lo.y, c.z), VornaEngine::Vector3(hi.x, lo.y, c.z), red);
    VornaEngine::Debug::DrawLine(VornaEngine::Vector3(lo.x, lo.y, c.z), VornaEngine::Vector3(lo.x, hi.y, c.z), red);
    VornaEngine::Debug::DrawLine(VornaEngine::Vector3(hi.x, lo.y, c.z), VornaEngine::Vector3(hi.x, hi.y, c.z), red);
    VornaEngine::Debug::DrawLine(VornaEngine::Vector3(lo.x, hi.y, c.z), VornaEngine::Vector3(hi.x, hi.y, c.z), red);
}

void KiruDebugOverlay::OnGUI()
{
    BufferList<dorvan::String*>* lines = GetLines();
    if (lines->count > 0)
    {
        for (int32_t i = 0; i < lines->count; ++i)
            VornaEngine::GUILayout::Label((*lines)[i], nullptr);
        // Lines take precedence: the hovered path is not drawn until Clear empties the list.
        return;
    }
    VornaEngine::GameObject* hovered = UICamera::mouseHoverTarget;
    if (s_DebugRaycast && VornaEngine::Object::IsAlive(hovered) && VornaEngine::Application::GetIsPlaying())
    {
        dorvan::String* path = dorvan::Replace(KiruTools::GetHierarchy(hovered), dorvan::NewStringUtf8("\""),
                                               dorvan::NewStringUtf8(""));
        VornaEngine::GUILayout::Label(dorvan::Concat(dorvan::NewStringUtf8("Hovered: "), path), nullptr);
    }
}

DORVAN_DEFINE_CLASS(KiruDebugOverlay, "", "KiruDebugOverlay", kKitAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.StaticField("debugRaycastFlag", &KiruDebugOverlay::s_DebugRaycast, dorvan::kFieldPrivate);
    c.StaticField("lines", &KiruDebugOverlay::s_Lines, dorvan::kFieldPrivate);
    c.StaticField("instance", &KiruDebugOverlay::s_Instance, dorvan::kFieldPrivate);
    c.Method<&KiruDebugOverlay::GetDebugRaycast>("get_debugRaycast");
    c.Method<&KiruDebugOverlay::SetDebugRaycast>("set_debugRaycast");
    c.Method<&KiruDebugOverlay::CreateInstance>("CreateInstance");
    // Log is overloaded, so each cast selects the function whose address is registered; both go
    // under the same name.
    c.Method<static_cast<void (*)(dorvan::String*)>(&KiruDebugOverlay::Log)>("Log");
    c.Method<static_cast<void (*)(dorvan::Array<dorvan::Object*>*)>(&KiruDebugOverlay::Log)>("Log");
    c.Method<&KiruDebugOverlay::Clear>("Clear");
    c.Method<&KiruDebugOverlay::DrawBounds>("DrawBounds");
    c.Method<&KiruDebugOverlay::OnGUI>("OnGUI", dorvan::kMethodPrivate);
}
}  // namespace Kiru
