#pragma once

#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Scripting/ScriptingApi.h"

// The window function of a managed delegate, for the managed DoWindow call: holds the delegate, the skin
// and the style object (the owner of the window's native style record) until the window releases its
// script references. Running it invokes "CallWindowDelegate" of the managed GUI class with the
// delegate, the window's ID, the skin, the force-rectangle flag, the window's width and height and the
// style. An exception goes to "EndGUIFromException" of GUIUtility and is logged when that does not
// take it. Without the managed method nothing runs.
GUIWindow::Function MakeManagedWindowFunction(ScriptingObjectPtr function, ScriptingObjectPtr skin,
                                              ScriptingObjectPtr style);
