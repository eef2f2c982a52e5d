/*
 * Creates, finds and destroys the game object that carries the dialog's script component. Callers
 * hold just an instance ID, which CreateDialog hands out and the other two methods resolve afresh
 * on each call, so an ID that no longer resolves gives null or does nothing. An ID of 0 means that
 * creation failed.
 */
#include "Runtime/Scripting/UserAuthorizationDialogHost.h"

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/UserAuthorizationState.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptBehaviour.h"

#include <string>

namespace
{
constexpr const char* kDialogObjectName = "UserAuthorizationDialog";
constexpr int kDialogHideFlags = 1;

class ScriptingDialogHost final : public UserAuthorizationDialogHost
{
public:
    int CreateDialog() override
    {
        // Looked up before the object is made, so a missing class leaves nothing to clean up.
        ScriptingClassPtr klass = FindClassInAssemblies("VornaEngine", kDialogObjectName);
        if (klass == nullptr)
        {
            ReportError("The managed class VornaEngine.UserAuthorizationDialog is not loaded", __LINE__);
            return 0;
        }
        GameObject* gameObject = CreateGameObjectWithFlags(kDialogObjectName, true, kDialogHideFlags, {"Transform"});
        if (gameObject == nullptr)
            return 0;
        const int instanceID = gameObject->GetInstanceID();
        std::string error;
        if (AddComponent(*gameObject, ScriptBehaviour::kClassID, klass, error) == nullptr)
        {
            ReportError(("The user authorization dialog could not be made: " + error).c_str(), __LINE__);
            // The object already exists at this point; returning 0 without destroying it would
            // leave the caller no ID to remove it by.
            DestroyDialog(instanceID);
            return 0;
        }
        return instanceID;
    }

    ScriptBehaviour* FindDialog(int instanceID) override
    {
        GameObject* gameObject = PPtr<GameObject>::Resolve(instanceID);
        if (gameObject == nullptr)
            return nullptr;
        // The first component with exactly this class ID wins, and that test is what makes the
        // downcast valid.
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            if (gameObject->GetComponentClassIDAtIndex(i) == ScriptBehaviour::kClassID)
                return static_cast<ScriptBehaviour*>(gameObject->GetComponentAtIndex(i));
        return nullptr;
    }

    void DestroyDialog(int instanceID) override
    {
        if (GameObject* gameObject = PPtr<GameObject>::Resolve(instanceID))
            DestroyObjectImmediate(gameObject);
    }
};
}  // namespace

UserAuthorizationDialogHost& GetScriptingUserAuthorizationDialogHost()
{
    // Constructed on the first call and shared by later ones, so the returned reference outlives
    // the call.
    static ScriptingDialogHost host;
    return host;
}
