#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace Vorna { class Component; }
using Vorna::Component;
namespace Vorna { class GameObject; }
using Vorna::GameObject;

// Adding components to game objects under the rules of ComponentRequirements.h. Every refusal leaves
// the game object unchanged: all checks run before the first component is created, and the reasons
// go into the caller's error text (nothing is logged here).

// One class of an add request, with the managed script class (opaque here) for a script component.
struct ComponentAddRequest
{
    int classID;
    void* scriptClass;
};

// The rules of script components, which the scripting layer installs. Without it a script component
// is added with no script checks and no script.
class IScriptComponentRules
{
public:
    virtual ~IScriptComponentRules() = default;
    // The script's kind and the one-per-game-object marking of its type; false with the refusal in error.
    virtual bool CheckScript(GameObject& gameObject, void* scriptClass, std::string& error) = 0;
    // The managed classes the script requires, in order.
    virtual std::vector<void*> GetRequiredClasses(void* scriptClass) = 0;
    // Whether a pending request or a component of the game object is of the required class (or derives
    // from it).
    virtual bool IsRequirementMet(GameObject& gameObject, void* requiredClass,
                                  const std::vector<ComponentAddRequest>& pending) = 0;
    // The request that adds the required class; false when nothing can stand for it (it is skipped).
    virtual bool RequestForClass(void* requiredClass, ComponentAddRequest& request) = 0;
    // Gives a new script component the script of the class; false when the component is gone afterwards.
    virtual bool BindScript(Component& component, void* scriptClass) = 0;
    // The script class registered under the class name; null when there is none.
    virtual void* FindScriptClassByName(const char* className) = 0;
};
extern InstallSlot<IScriptComponentRules> gScriptComponentRules;

// Adds a component of the class (with its script class for a script component), first creating the
// components it requires (recursively, required ones first). Null on refusal or when the requested
// component could not be created.
Component* AddComponent(GameObject& gameObject, int classID, void* scriptClass, std::string& error);
Component* AddComponent(GameObject& gameObject, int classID, std::string& error);
// The same by class name, a native class or else a script class; a leading "VornaEngine." is dropped.
Component* AddComponentByName(GameObject& gameObject, const char* className, std::string& error);
// Adds each class by name and logs every failure as an error.
void AddComponentsByName(GameObject& gameObject, std::initializer_list<const char*> classNames);

// A new, active game object with the named components; returned even when some of them fail.
GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<const char*> classNames);
// The same with hide flags, activated only when activate is set.
GameObject* CreateGameObjectWithFlags(const char* name, bool activate, int hideFlags,
                                      std::initializer_list<const char*> classNames);
