/*
 * Keeps the three names that identify a managed class and turns them into a counted reference to
 * that class's method cache, through which the class and kind queries go. Loading or creation
 * fills in the names first; FindClassAndRebuild then looks the class up and swaps the cache. Until
 * that has happened GetClass gives null and GetScriptType the not-initialized kind. A cache
 * acquired here is released by the next rebuild or by the destructor.
 */
#include "Runtime/Scripting/ScriptAsset.h"

#include "Runtime/Core/Files/PathNames.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Scripting/DorvanManager.h"
#include "Runtime/Scripting/ScriptMethodCache.h"
#include "Runtime/Serialize/ObjectAwakeQueue.h"

ScriptAsset::~ScriptAsset()
{
    if (m_Cache != nullptr)
        m_Cache->Release();
}

void ScriptAsset::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ScriptAsset::RegisterClass, nullptr, nullptr, nullptr);
}

void ScriptAsset::RegisterClass()
{
    RegisterClassAfterBase<ScriptAsset, TextAsset>(&ProduceObjectOfClass<ScriptAsset>, false);
}

IMPLEMENT_OBJECT_TRANSFER(ScriptAsset)

template<class TransferFunction>
void ScriptAsset::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", 16);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", 16);
    transfer.Transfer(m_ClassName, "m_ClassName", 16);
    transfer.Transfer(m_Namespace, "m_Namespace", 16);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", 16);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
}

void ScriptAsset::PostLoad(int awakeMode)
{
    TextAsset::PostLoad(awakeMode);
    // With bit 2 set PostLoadThreaded has already built the cache: mode 3 (3 & 2 = 2) skips the
    // lookup, mode 1 (1 & 2 = 0) runs it.
    if ((awakeMode & 2) == 0)
        FindClassAndRebuild();
}

void ScriptAsset::PostLoadThreaded()
{
    FindClassAndRebuild();
}

std::string ScriptAsset::GetScriptFullClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

ScriptingClassPtr ScriptAsset::GetClass() const
{
    return m_Cache != nullptr ? m_Cache->GetClass() : nullptr;
}

int ScriptAsset::GetScriptType() const
{
    return m_Cache != nullptr ? m_Cache->GetScriptType() : kScriptTypeNotInitialized;
}

void ScriptAsset::FindClassAndRebuild()
{
    RebuildFromClass(
        ScriptingClassFromName(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str()));
}

void ScriptAsset::RebuildFromClass(ScriptingClassPtr klass)
{
    ScriptMethodCache* previous = m_Cache;
    // Acquired before the old one is released, so that rebuilding for the same class does not drop
    // the last reference to a shared cache in between.
    m_Cache = AcquireScriptMethodCache(klass, GetInstanceID());
    if (previous != nullptr)
        previous->Release();
}

void ScriptAsset::Init(const std::string& text, const std::string& className, const std::string& nameSpace,
                       const std::string& assemblyName, bool isEditorScript)
{
    SetScriptText(text);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_PropertiesHash = 0;
    m_IsEditorScript = isEditorScript;
    if (DorvanManager* manager = GetDorvanManager())
        manager->RegisterScriptAsset(*this);
}

void ScriptAsset::InitFromClass(ScriptingClassPtr klass)
{
    // The extension is stored with the name because FindClassAndRebuild hands this very string to
    // the class lookup.
    Init("", ScriptingClassGetName(klass), ScriptingClassGetNamespace(klass),
         AppendPathNameExtension(ScriptingClassGetAssemblyName(klass), "dll"), false);
}

ScriptAsset* CreateScriptAssetForClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    Object* object = ProduceObject(ScriptAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    ScriptAsset* script = dynamic_cast<ScriptAsset*>(object);
    if (script == nullptr)
        return nullptr;
    script->ResetToDefaults();
    script->InitFromClass(klass);
    // Must follow InitFromClass, whose names the lookup in PostLoad uses.
    script->PostLoad(kInstantiateOrReplaceAwake);
    return script;
}
