/*
 * Hands the module system two callbacks: one registers the networking engine classes, the other
 * adds the table of native functions that managed code calls. A new engine class here needs its
 * own line in the first.
 */
#include "Runtime/Networking/NetworkingClasses.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkInternalCalls.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"

void RegisterNetworkingClasses()
{
    NetworkManager::AddToClassRegistry();
    NetworkView::AddToClassRegistry();
    MasterServerInterface::AddToClassRegistry();
}

namespace
{
void RegisterNetworkingManagedCalls()
{
    AddModuleInternalCalls(kNetworkInternalCalls);
}
}  // namespace

void InstallNetworkingModule()
{
    RegisterModule({&RegisterNetworkingClasses, &RegisterNetworkingManagedCalls});
}
