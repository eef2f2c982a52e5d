/*
 * Tracks one authorization request at a time. Request records the kinds and the callback,
 * ShowDialog creates or finds the dialog through the installed host, and SetResult settles the
 * request and calls back. The next ShowDialog then removes the leftover dialog. All of it shares
 * one unlocked state object.
 */
#include "Runtime/Core/Utilities/UserAuthorizationState.h"

#include "Runtime/Core/Utilities/LogAssert.h"

constinit InstallSlot<UserAuthorizationDialogHost> gUserAuthorizationDialogHost;

bool UserAuthorizationState::HasAuthorization(int kinds) const
{
    kinds &= kAllKinds;
    // Every kind asked for must be granted: with 1 granted, asking for 3 leaves 1 and answers
    // false.
    return kinds != 0 && (m_GrantedKinds & kinds) == kinds;
}

bool UserAuthorizationState::Request(int kinds, AnsweredFunction* answered, void* userData)
{
    kinds &= kAllKinds;
    if (kinds == 0 || m_PendingKinds != 0)
        return false;
    m_PendingKinds = kinds;
    m_Answered = answered;
    m_AnsweredData = userData;
    return true;
}

void UserAuthorizationState::SetResult(bool granted)
{
    if (m_PendingKinds == 0)
        return;
    if (granted && !m_AcceptingGrant)
    {
        ReportWarning("A user authorization is granted only by the user's answer in its dialog; the grant is ignored",
                      __LINE__);
        return;
    }
    if (granted)
        m_GrantedKinds |= m_PendingKinds;
    // The request is cleared before the callback runs, so the callback may place a new one without
    // it being wiped here.
    m_PendingKinds = 0;
    AnsweredFunction* answered = m_Answered;
    void* userData = m_AnsweredData;
    m_Answered = nullptr;
    m_AnsweredData = nullptr;
    if (answered != nullptr)
        answered(userData);
}

ScriptBehaviour* UserAuthorizationState::ShowDialog()
{
    UserAuthorizationDialogHost* host = gUserAuthorizationDialogHost.Get();
    if (m_PendingKinds == 0)
    {
        if (m_Dialog != 0 && host != nullptr)
            host->DestroyDialog(m_Dialog);
        m_Dialog = 0;
        return nullptr;
    }
    // Without a host the request stays pending, unlike a failed CreateDialog, which refuses it.
    if (host == nullptr)
        return nullptr;
    if (m_Dialog == 0)
    {
        m_Dialog = host->CreateDialog();
        if (m_Dialog == 0)
        {
            // Nobody can be asked: the request is refused rather than left waiting.
            ReportError("The user authorization dialog could not be shown; the request is refused", __LINE__);
            SetResult(false);
            return nullptr;
        }
    }
    ScriptBehaviour* dialog = host->FindDialog(m_Dialog);
    if (dialog == nullptr)
    {
        // Destroyed by someone else while the request was open: that answers nothing, so it is refused.
        m_Dialog = 0;
        SetResult(false);
    }
    // Null when the request was just refused; one placed by its callback gets a dialog on the next
    // call.
    return dialog;
}

// Destroys the dialog before the assignment forgets its ID. A pending request is dropped without
// calling its callback.
void UserAuthorizationState::Reset()
{
    if (m_Dialog != 0)
        if (UserAuthorizationDialogHost* host = gUserAuthorizationDialogHost.Get())
            host->DestroyDialog(m_Dialog);
    *this = UserAuthorizationState();
}

UserAuthorizationState& GetUserAuthorizationState()
{
    static UserAuthorizationState state;
    return state;
}
