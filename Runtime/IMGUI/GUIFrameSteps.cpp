/*
 * Fits the GUI into the player loop: InstallGUIFrameSteps puts three functions on the loop's
 * hooks, which hand queued input events to the GUI manager, pass the mouse state to scripts and
 * repaint the GUI.
 */
#include "Runtime/IMGUI/GUIFrameSteps.h"

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

void ProcessGUIInputEvents()
{
    GetGUIManager().ProcessInputEvents(GetGUIEventQueue());
}

void SendMouseEventsToScripts()
{
    const DorvanManager* manager = GetDorvanManager();
    if (manager == nullptr)
        return;
    ScriptingInvocation invocation(manager->GetCommonScriptingClasses().sendMouseEventsDoSendMouseEvents);
    // When the scripting classes hold no such method, the step quietly does nothing, just as it
    // does without a manager.
    if (invocation.method.IsNull())
        return;
    invocation.arguments.AddInt(GetGUIManager().GetMouseUsed() ? 1 : 0);
    // Cameras that render into a texture never take the pointer.
    invocation.arguments.AddInt(1);
    invocation.InvokeChecked();
}

void RepaintGUI()
{
    GetGUIManager().Repaint();
}

void InstallGUIFrameSteps()
{
    gPlayerLoopHooks.ProcessGUIInputEvents.Install(&ProcessGUIInputEvents);
    gPlayerLoopHooks.SendMouseEventsToScripts.Install(&SendMouseEventsToScripts);
    gPlayerLoopHooks.RepaintGUI.Install(&RepaintGUI);
}
