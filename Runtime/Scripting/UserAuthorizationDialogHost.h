#pragma once

// The user-authorization dialog's game object: named "UserAuthorizationDialog", hide flags 1, with a
// Transform and the managed "VornaEngine.UserAuthorizationDialog" script component. Installed when the
// scripting runtime starts.
class UserAuthorizationDialogHost;
UserAuthorizationDialogHost& GetScriptingUserAuthorizationDialogHost();
