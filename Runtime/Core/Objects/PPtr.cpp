/*
 * Converts references between instance IDs and their stored pair. Outside serialized files, ID 42
 * becomes (42, 0) and reads back from fileID alone; otherwise the installed object loader
 * translates both ways.
 */
#include "Runtime/Core/Objects/PPtr.h"

#include "Runtime/Core/Objects/ObjectLoader.h"

SerializedPPtr InstanceIDToSerializedPPtr(int instanceID, bool serializedFile)
{
    SerializedPPtr reference = {instanceID, 0};
    if (serializedFile)
        gObjectLoader.Get()->InstanceIDToSerializedReference(instanceID, reference.fileID, reference.pathID);
    return reference;
}

int SerializedPPtrToInstanceID(SerializedPPtr reference, bool serializedFile)
{
    if (!serializedFile)
        return reference.fileID;
    int instanceID = 0;
    gObjectLoader.Get()->SerializedReferenceToInstanceID(reference.fileID, reference.pathID, instanceID);
    return instanceID;
}
