#pragma once

#include "Runtime/Core/Utilities/DynamicArray.h"

#include <cstdint>

class Object;

// An object's serialized state through memory, on the calling thread.

// Replaces the buffer's content with the object's serialized state.
void WriteObjectToMemory(Object& object, DynamicArray<uint8_t>& buffer, uint32_t flags);
// Reads the buffer into the object's fields. Consuming fewer bytes than the buffer holds is accepted;
// running past its end is reported (and the missing fields read as zeros).
void ReadObjectFromMemory(Object& object, DynamicArray<uint8_t>& buffer, uint32_t flags);
// Copies the source's state into the destination of the same class, in cloning form, then after-loads
// the destination. A class mismatch (or, for script components, a layout mismatch) is reported and
// leaves the destination untouched.
void CopySerialized(Object& source, Object& destination);
