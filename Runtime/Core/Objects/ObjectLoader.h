#pragma once

#include "Runtime/Core/Utilities/InstallSlot.h"

class Object;

// What the object model asks of the persistent manager, which sits above the core and installs itself
// at start-up. Until then (and in tests) a neutral loader answers: nothing can be loaded, every
// reference converts to (0, 0) and back to instance ID 0.
class ObjectLoader
{
public:
    virtual ~ObjectLoader() {}

    // Loads the object of a positive instance ID on the main thread; null when it cannot be had.
    virtual Object* ReadObject(int instanceID) { return nullptr; }
    // The same from any thread.
    virtual Object* ReadObjectThreadSafe(int instanceID) { return nullptr; }
    virtual bool IsObjectAvailable(int instanceID) { return false; }
    // The (file ID, path ID) of an instance ID, relative to the file being written.
    virtual void InstanceIDToSerializedReference(int instanceID, int& fileID, int& pathID)
    {
        fileID = 0;
        pathID = 0;
    }
    // The instance ID of a (file ID, path ID), relative to the file being read.
    virtual void SerializedReferenceToInstanceID(int fileID, int pathID, int& instanceID) { instanceID = 0; }
    // Detaches a persistent object from its file before it is destroyed.
    virtual void MakeObjectUnpersistent(int instanceID, int mode) {}
};

// The persistent manager installs itself here; the neutral loader answers until then.
extern InstallSlot<ObjectLoader> gObjectLoader;
