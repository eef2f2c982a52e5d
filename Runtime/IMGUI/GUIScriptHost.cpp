#include "Runtime/IMGUI/GUIScriptHost.h"

#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptGUIHost.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
constexpr int kScriptHostUsed = 12;
// The skin mode the engine passes to the managed BeginGUI: the game's skin.
constexpr int kGameSkinMode = 0;

// The managed layout keeps a tree per pass owner for the life of the process; a behaviour that is gone
// never asks for its tree again, so the tree goes with it.
void ForgetManagedLayoutCache(int instanceID)
{
    if (instanceID == 0 || GetDorvanManager() == nullptr)
        return;
    ScriptingInvocation call("VornaEngine.dll", "VornaEngine", "GUILayoutUtility", "RemoveLayoutCache");
    if (call.method.IsNull())
        return;
    call.arguments.AddInt(instanceID);
    call.InvokeNoExceptionOut();
}

// One behaviour as the GUI manager sees it; the behaviour owns it and frees it before itself.
class BehaviourGUIRecord final : public GUIScriptReceiver
{
public:
    // The instance ID is kept: the behaviour has lost it by the time it frees its record.
    explicit BehaviourGUIRecord(ScriptBehaviour& behaviour)
        : m_Behaviour(behaviour), m_InstanceID(behaviour.GetInstanceID())
    {
    }
    ~BehaviourGUIRecord() override
    {
        GetGUIManager().RemoveScript(*this);
        ForgetManagedLayoutCache(m_InstanceID);
    }

    bool UsesGUILayout() const override { return m_Behaviour.GetUseGUILayout(); }
    GUILayoutCache* GetGUILayoutCache() override { return &m_Cache; }
    bool DoGUI(bool layout) override { return m_Behaviour.DoGUI(layout ? 1 : 0, kGameSkinMode); }

private:
    ScriptBehaviour& m_Behaviour;
    int m_InstanceID;
    GUILayoutCache m_Cache;
};

class IMGUIScriptGUIHost final : public ScriptGUIHost
{
public:
    void* CreateGUIState(ScriptBehaviour& behaviour) override { return new BehaviourGUIRecord(behaviour); }
    void DestroyGUIState(void* state) override { delete static_cast<BehaviourGUIRecord*>(state); }
    void AddGUIScript(void* state) override
    {
        GetGUIManager().InsertScriptFirst(*static_cast<BehaviourGUIRecord*>(state));
    }
    void RemoveGUIScript(void* state) override
    {
        GetGUIManager().RemoveScript(*static_cast<BehaviourGUIRecord*>(state));
    }

    void BeginGUIPass(void* state) override
    {
        GUIState& gui = GetGUIState();
        if (InputEvent* event = gui.GetCurrentEvent())
            GetGUIClipState().BeginEvent(*event);
        gui.StartPass(state != nullptr ? static_cast<BehaviourGUIRecord*>(state)->GetGUILayoutCache() : nullptr);
    }
    void EndGUIPass() override
    {
        GUIState& gui = GetGUIState();
        gui.EndPass();
        if (InputEvent* event = gui.GetCurrentEvent())
            GetGUIClipState().EndEvent(*event);
    }
    void AbortGUIPass() override
    {
        GetGUIClipState().ResetToRoot();
        GetGUIState().EndPass();
    }
    bool IsCurrentEventUsed() override
    {
        const InputEvent* event = GetGUIState().GetCurrentEvent();
        return event != nullptr && event->type == kScriptHostUsed;
    }
};

IMGUIScriptGUIHost s_IMGUIScriptGUIHost;
}  // namespace

void InstallGUIScriptHost()
{
    gScriptGUIHost.Install(&s_IMGUIScriptGUIHost);
}

void UninstallGUIScriptHost()
{
    gScriptGUIHost.Install(nullptr);
}

GUIScriptReceiver* GetGUIScriptReceiver(ScriptBehaviour& behaviour)
{
    // Only this host's records are receivers.
    if (gScriptGUIHost.Get() != &s_IMGUIScriptGUIHost)
        return nullptr;
    return static_cast<BehaviourGUIRecord*>(behaviour.GetOrCreateGUIState());
}
