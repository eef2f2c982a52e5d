#pragma once

#include "Runtime/Core/Objects/Object.h"

// The base of GameObject, Component and NamedObject. Adds nothing to Object.
class EditorExtension : public Object
{
public:
    static constexpr int kClassID = kClassIDEditorExtension;
    static const char* GetClassStringStatic() { return "EditorExtension"; }

    explicit EditorExtension(MemoryLabel label) : Object(label) {}
    ~EditorExtension() override {}
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
};
