#pragma once

// The legacy networking's engine classes: the network manager (global manager 13) and network views.
void RegisterNetworkingClasses();
void InstallNetworkingModule();
