#pragma once

// Object operations that need the scripting layer: components found by script, tag names from scripts,
// and the script of a copied script component.

#include "Runtime/Scripting/ScriptingApi.h"

namespace Vorna { class Component; }
using Vorna::Component;
class Object;
namespace Vorna { class GameObject; }
using Vorna::GameObject;
class ScriptAsset;

// For a class other than ScriptBehaviour, the first component derived from it (the script is ignored).
// For ScriptBehaviour, the first script component whose managed instance is of the script's class or
// derives from it; null without a script or when the script has no class. Components without a managed
// instance are passed over.
Component* GetComponentWithScript(GameObject& gameObject, int classID, const ScriptAsset* script);

// The tag number of a tag name from a script (null reads as the empty name); a name the tag manager
// does not know raises VornaException "Tag: <name> is not defined!".
int TagFromStringOrThrow(ScriptingStringPtr name);

// Gives a copied script component the script of the one it copies (the same script asset when that is
// valid, else an instance built from the original's script class). Both are script components; cloning
// calls it through its slot.
void CopyScriptOfClone(Object& clone, Object& original);

// The script asset instance ID of a script component; level loading calls it through its slot.
int ScriptOfScriptComponent(Object& scriptComponent);
// The execution order of a script component's script (0 without one); the awake queue orders script
// components by it through its slot.
int ScriptExecutionOrderOf(Object& scriptComponent);
