#pragma once

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Utilities/InstallSlot.h"

#include <cstdint>
#include <utility>
#include <vector>

class Object;

// Copies of engine objects. A game object, or a component on one, is copied with all its components and
// descendants; references between the copied objects are redirected to the copies, references to
// anything else are kept. Field values travel through each class's own serialized form (cloning flags),
// so the hierarchy links are built here and never read from the source. Main thread only.

// (source instance ID, clone instance ID), sorted by source ID once the copies exist. It must live until
// the copies are awoken.
typedef std::pair<int32_t, int32_t> CloneRemapEntry;
typedef std::vector<CloneRemapEntry, StlLabelAllocator<CloneRemapEntry, kMemTempAlloc>> CloneRemapTable;

// The copy, named with "(Clone)" appended and awoken; null when the copy of the object could not be made.
Object* CloneObject(Object& object);
// The same, placed at the world position and rotation before anything is awoken.
Object* InstantiateObject(Object& object, const Vector3f& position, const Quaternionf& rotation);

// The steps, for callers that do their own work between copying and awaking.
// Produces and fills every copy into the table and returns the copy of the object; no naming, no awaking.
Object* CloneObjectImpl(Object& object, CloneRemapTable& remap);
// CloneObjectImpl, then naming and placing; no awaking.
Object* InstantiateObjectImpl(Object& object, const Vector3f& position, const Quaternionf& rotation,
                              CloneRemapTable& remap);
// Clears the copies' hide flags and awakes them in the awake queue's order (mode: created by code).
void AwakeClonedObjects(const CloneRemapTable& remap);
// A new, empty object of the source's class (for a script component, with the source's script); null
// when the class cannot be produced.
Object* ProduceClone(Object& source);

// Gives a new script component the script of the one it copies. The scripting layer installs it; until
// then a copied script component keeps no script.
using CopyScriptFromOriginalFunction = void(Object& clone, Object& original);
extern InstallSlot<CopyScriptFromOriginalFunction> gCopyScriptFromOriginal;
