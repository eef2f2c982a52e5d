#pragma once

// The application's user-authorization state: the kinds of authorization granted (every kind from the
// start) and the kinds of a pending request. Nothing in the player places a request, so nothing is
// pending and no dialog is made; were a request pending, its dialog object would exist, the GUI dispatch
// would send its events to it alone, and only the user's press in it would grant. Main thread only.

#include "Runtime/Core/Utilities/InstallSlot.h"

class ScriptBehaviour;

// The scripting layer's side of the dialog: it makes the dialog's game object, finds its script
// component and destroys it again.
class UserAuthorizationDialogHost
{
public:
    virtual ~UserAuthorizationDialogHost() = default;
    // The instance ID of a new dialog game object, or 0 when it could not be made (reported there).
    virtual int CreateDialog() = 0;
    // The dialog's script component; null when the game object or the component is gone.
    virtual ScriptBehaviour* FindDialog(int instanceID) = 0;
    // Destroys the dialog game object when it still exists.
    virtual void DestroyDialog(int instanceID) = 0;
};
extern InstallSlot<UserAuthorizationDialogHost> gUserAuthorizationDialogHost;

class UserAuthorizationState
{
public:
    enum { kAllKinds = 3 };
    // Runs once when the request is answered (or refused without asking), on the main thread.
    using AnsweredFunction = void(void* userData);

    int GetGrantedKinds() const { return m_GrantedKinds; }
    int GetPendingKinds() const { return m_PendingKinds; }
    bool HasAuthorization(int kinds) const;

    // Places a request for the kinds (bits of kAllKinds), which waits for the user's answer in the
    // dialog. No managed call reaches it. Refused (false, nothing placed, answered not called) for no
    // valid kind or while another request is pending.
    bool Request(int kinds, AnsweredFunction* answered, void* userData);
    // Settles the pending request: when granted, its kinds are added to the granted ones. The waiting
    // operation is answered. Nothing pending: nothing happens. A grant counts only while the dialog
    // handles the user's input (see SetAcceptingGrant); any other grant is ignored with a warning and
    // the request stays open. A refusal counts at any time.
    void SetResult(bool granted);
    // Set by the GUI dispatch while it hands an input event to the dialog alone.
    void SetAcceptingGrant(bool accepting) { m_AcceptingGrant = accepting; }
    // Called by the GUI event dispatch for every event: the dialog's script component while a request is
    // pending (made once), null otherwise (a dialog left over is destroyed).
    ScriptBehaviour* ShowDialog();

    // Back to the state of a fresh process.
    void Reset();

private:
    int m_GrantedKinds = kAllKinds;
    int m_PendingKinds = 0;
    bool m_AcceptingGrant = false;
    AnsweredFunction* m_Answered = nullptr;
    void* m_AnsweredData = nullptr;
    int m_Dialog = 0;
};

UserAuthorizationState& GetUserAuthorizationState();
