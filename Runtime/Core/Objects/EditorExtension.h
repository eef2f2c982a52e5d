#pragma once

#include "Runtime/Core/Objects/Object.h"

// The base of GameObject, Component and NamedObject. Adds nothing to Object.
class EditorExtension : public Object
{
public:
    VORNA_ENGINE_CLASS(EditorExtension)

    explicit EditorExtension(MemoryLabel label) : Object(label) {}
    ~EditorExtension() override {}
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
};
