#pragma once

// The application's user-authorization state: the kinds of authorization the user granted and the kinds
// of a pending request. Nothing in this player places a request, so no request operation or dialog
// object ever exists: the pending kinds stay 0 and every kind stays granted. Main thread only.

class ScriptBehaviour;

class UserAuthorizationState
{
public:
    enum { kAllKinds = 3 };

    int GetGrantedKinds() const { return m_GrantedKinds; }
    int GetPendingKinds() const { return m_PendingKinds; }

    // Settles the pending request: when granted, its kinds are added to the granted ones.
    void SetResult(bool granted);
    // Called by the GUI event dispatch every frame: the dialog's script component while a request is
    // pending. With no request there is no dialog, so this answers null.
    ScriptBehaviour* ShowDialog();

private:
    int m_GrantedKinds = kAllKinds;
    int m_PendingKinds = 0;
};

UserAuthorizationState& GetUserAuthorizationState();
