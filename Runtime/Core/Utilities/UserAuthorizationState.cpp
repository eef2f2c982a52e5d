#include "Runtime/Core/Utilities/UserAuthorizationState.h"

void UserAuthorizationState::SetResult(bool granted)
{
    if (granted)
        m_GrantedKinds |= m_PendingKinds;
    m_PendingKinds = 0;
}

ScriptBehaviour* UserAuthorizationState::ShowDialog()
{
    return nullptr;
}

UserAuthorizationState& GetUserAuthorizationState()
{
    static UserAuthorizationState state;
    return state;
}
