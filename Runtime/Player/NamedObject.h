#pragma once

#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Player/InternedName.h"
#include "Runtime/Player/PlayerClassList.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// The base of every asset that carries a name (textures, meshes, materials, fonts, shaders, clips).
class NamedObject : public EditorExtension
{
public:
    VORNA_ENGINE_CLASS(NamedObject)

    explicit NamedObject(MemoryLabel label) : EditorExtension(label) {}
    ~NamedObject() override {}

    const char* GetName() const override { return m_Name.c_str(); }
    // Nothing happens (and nothing is allocated) when the text equals the current name.
    void SetName(const char* name) override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

private:
    InternedName m_Name;
};
