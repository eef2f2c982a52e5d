#pragma once

// An asset that holds a text or a block of bytes from the project (configuration text, data files that
// scripts read) with the path of the file it was made from. The base of the script asset and of the
// shader assets, which inherit its text and its two text operations.

#include "Runtime/Player/NamedObject.h"
#include "Runtime/Scripting/ScriptingClassList.h"

#include <string>

class TextAsset : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(TextAsset)

    explicit TextAsset(MemoryLabel label) : NamedObject(label) {}
    ~TextAsset() override {}
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    // "m_Name", then the text and the path, each a length and its bytes padded to 4.
    DECLARE_OBJECT_TRANSFER()

    // Replaces the text; it may hold zero bytes. Answers true.
    virtual bool SetScriptText(const std::string& text);
    // Replaces the text; the shader asset also builds it again and answers whether it runs here.
    virtual bool ReplaceScript(const std::string& text) { return SetScriptText(text); }
    // The name the asset's text declares: one shared empty string for a plain text; the script asset's
    // class name, the shader's declared name.
    virtual const std::string& GetScriptClassName() const;

    const std::string& GetScriptText() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& pathName) { m_PathName = pathName; }

private:
    std::string m_PathName;
    std::string m_Script;
};
