#pragma once

// The slots live at the bottom of the tree, so that the platform stand-ins use the same mechanism.
#include "Platform/Base/InstallSlot.h"
