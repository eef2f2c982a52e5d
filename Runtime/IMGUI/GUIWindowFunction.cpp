/*
 * Wraps a managed window delegate as a native window function. Garbage-collector handles keep the
 * delegate, skin and style reachable while a copy of that function exists. Running it passes them
 * to the managed GUI class with the window's current values, and an exception is offered to
 * GUIUtility before it is logged.
 */
#include "Runtime/IMGUI/GUIWindowFunction.h"

#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <memory>

namespace
{
// The garbage-collector handles of one window's script references; freed with the last copy of the
// window function.
class ManagedWindowReferences
{
public:
    ManagedWindowReferences(ScriptingObjectPtr function, ScriptingObjectPtr skin, ScriptingObjectPtr style)
        : m_Function(Hold(function)), m_Skin(Hold(skin)), m_Style(Hold(style))
    {
    }
    ~ManagedWindowReferences()
    {
        // Hold gives 0 for a null object, so those entries have nothing to free.
        for (ScriptingGCHandle handle : {m_Function, m_Skin, m_Style})
            if (handle != 0)
                ScriptingGCHandleFree(handle);
    }
    // A copy would free the same handles a second time.
    ManagedWindowReferences(const ManagedWindowReferences&) = delete;
    ManagedWindowReferences& operator=(const ManagedWindowReferences&) = delete;

    void Run(const GUIWindow& window) const
    {
        const DorvanManager* manager = GetDorvanManager();
        if (manager == nullptr)
            return;
        ScriptingInvocation call(manager->GetCommonScriptingClasses().guiCallWindowDelegate);
        if (call.method.IsNull())
            return;
        // Arguments are matched by position, so these calls must keep the order of the managed
        // method's parameters.
        call.arguments.AddObject(Target(m_Function));
        call.arguments.AddInt(window.id);
        call.arguments.AddObject(Target(m_Skin));
        call.arguments.AddBoolean(window.forceRect);
        call.arguments.AddFloat(window.rect.width);
        call.arguments.AddFloat(window.rect.height);
        call.arguments.AddObject(Target(m_Style));
        // Keeps the invocation from logging by itself; the code below decides whether the
        // exception is logged.
        call.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
        if (exception == nullptr)
            return;
        ScriptingInvocation fromException(ScriptingFindMethodInClass("VornaEngine.dll", "VornaEngine", "GUIUtility",
                                                                     "EndGUIFromException", kScriptingMethodStaticOnly));
        fromException.arguments.AddObject(exception);
        // The null test comes first, so a missing handler is not invoked and the exception counts
        // as unhandled.
        const bool handled = !fromException.method.IsNull() && fromException.InvokeReturnsBool();
        if (!handled)
            LogScriptingException(exception, 0, "");
    }

private:
    static ScriptingGCHandle Hold(ScriptingObjectPtr object)
    {
        return object != nullptr ? ScriptingGCHandleNew(object) : 0;
    }
    static ScriptingObjectPtr Target(ScriptingGCHandle handle)
    {
        return handle != 0 ? ScriptingGCHandleGetTarget(handle) : nullptr;
    }

    ScriptingGCHandle m_Function;
    ScriptingGCHandle m_Skin;
    ScriptingGCHandle m_Style;
};
}  // namespace

GUIWindow::Function MakeManagedWindowFunction(ScriptingObjectPtr function, ScriptingObjectPtr skin,
                                              ScriptingObjectPtr style)
{
    // std::function needs a copyable callable, and the references are not copyable. Sharing them
    // lets GUIWindow::OnGUI run a copy whose handles outlive a release of the window's own
    // function.
    auto references = std::make_shared<const ManagedWindowReferences>(function, skin, style);
    return [references](GUIWindow& window) { references->Run(window); };
}
