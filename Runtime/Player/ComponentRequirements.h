#pragma once

#include <string>
#include <vector>

namespace Vorna { class Component; }
using Vorna::Component;
class Object;

// Which native component classes may stand together on one game object: the requirement table (a
// class needs another on the same game object), the conflict table (two classes exclude each other)
// and the classes of which one game object may hold several. The tables are filled on the first
// lookup from the classes registered at that moment, so every class registers before the first
// component is added. Main thread only.

// The classes the class requires, ascending; empty when none.
const std::vector<int>& FindComponentRequirements(int classID);
// The classes the class conflicts with, ascending; empty when none.
const std::vector<int>& FindConflictingComponents(int classID);
// Whether one game object may hold several components of exactly this class.
bool DoesComponentAllowMultipleInclusion(int classID);

// Fills the tables (once per creation of the containers).
void InitComponentRequirements();
// One row: under the class and every registered class derived from it. A row that names an
// unregistered class is skipped.
void RegisterComponentRequirement(const char* className, const char* requiredClassName);
void RegisterComponentConflict(const char* className, const char* conflictingClassName);

// The containers, made empty by the engine's start-up callback and freed by its shutdown callback.
void CreateComponentRequirementTables();
void DestroyComponentRequirementTables();

// Whether the component may be removed from its game object; otherwise the reason is in error.
bool CanRemoveComponent(Component& component, std::string& error);
// The name of an object in removal messages: its class name.
std::string GetComponentDisplayName(const Object& object);
