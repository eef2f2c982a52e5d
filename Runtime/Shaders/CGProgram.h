#pragma once

// A stored shader-program text: a text asset with a class of its own, so that files holding such objects
// load. Its two extra strings are never stored.

#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/ShadersClassList.h"

#include <string>

class CGProgram : public TextAsset
{
public:
    VORNA_ENGINE_CLASS(CGProgram)

    explicit CGProgram(MemoryLabel label) : TextAsset(label) {}
    ~CGProgram() override {}
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    // Empty unless set at run time.
    const std::string& GetDeclaredName() const { return m_DeclaredName; }
    const std::string& GetScriptClassName() const override { return m_DeclaredName; }

private:
    std::string m_ProgramName;
    std::string m_DeclaredName;
};
