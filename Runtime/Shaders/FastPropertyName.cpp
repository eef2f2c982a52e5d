/*
 * Maps shader property names to integer ids and back through one process-wide table guarded by a
 * lock. Interning returns the id already held for a name, else the built-in id when the device
 * tables know it, else the next ordinary number. A clean-up empties the table and raises its
 * generation, which is how a kept name notices that its cached id is out of date and interns
 * again.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"

#include <zlib.h>

#include <cstring>

namespace
{
    const char kNoninit[] = "<noninit>";

    // Constructed on first use, so that static initialisers of any translation unit may intern names.
    PropertyNameTable& ProcessRegistry()
    {
        static PropertyNameTable registry;
        return registry;
    }
}

int32_t PropertyNameTable::Intern(const char* name)
{
    Mutex::AutoLock lock(m_Lock);
    if (!m_Table)
    {
        // Runs again after each clean-up, since Cleanup drops the built-in names together with the
        // table.
        InitBuiltinShaderParamNames();
        m_Table.emplace();
    }
    const auto found = m_Table->find(std::string_view(name));
    if (found != m_Table->end())
        return found->second;

    int32_t id;
    uint32_t builtinId;
    if (GetBuiltinPropertyId(name, builtinId))
        id = int32_t(builtinId);
    else if (m_NextOrdinaryId < m_OrdinaryIdLimit)
        id = m_NextOrdinaryId++;
    else
    {
        // The failed name is not stored, so each later attempt to intern it reports the error
        // again.
        ReportError("Too many shader property names: no id is left for a new name", __LINE__);
        return FastPropertyName::kNone;
    }
    // Built-in names and aliases are stored too, so their next interning ends at the find above.
    m_Table->emplace(Text(name), id);
    return id;
}

const char* PropertyNameTable::NameOf(int32_t id)
{
    if (id == FastPropertyName::kNone)
        return kNoninit;
    const FastPropertyName property = FastPropertyName::FromId(id);
    const char* builtin = nullptr;
    if (property.IsBuiltinMatrix())
        builtin = GetBuiltinShaderParamNameA(property.BuiltinIndex());
    else if (property.IsBuiltinTexEnv())
        builtin = GetBuiltinShaderParamNameC(property.BuiltinIndex());
    else if (property.IsBuiltinVector())
        builtin = GetBuiltinShaderParamNameB(property.BuiltinIndex());
    if (property.IsBuiltin())
        return builtin != nullptr ? builtin : kNoninit;

    Mutex::AutoLock lock(m_Lock);
    if (!m_Table)
        return kNoninit;
    // The map is keyed by text, so finding an id walks every entry. The returned pointer outlives
    // the lock because map nodes stay in place until Cleanup.
    for (const auto& [text, entryId] : *m_Table)
        if (entryId == id)
            return text.c_str();
    return kNoninit;
}

int32_t PropertyNameTable::FindByHash(uint32_t hash)
{
    Mutex::AutoLock lock(m_Lock);
    int32_t result = FastPropertyName::kNone;
    if (!m_Table)
        return result;
    for (const auto& [text, id] : *m_Table)
        if (HashPropertyName(text.c_str()) == hash)
            result = id;
    return result;
}

void PropertyNameTable::Cleanup()
{
    Mutex::AutoLock lock(m_Lock);
    m_Table.reset();
    m_Generation.fetch_add(1, std::memory_order_acq_rel);
    CleanupBuiltinShaderParamNames();
}

void FastPropertyName::Init(const char* name)
{
    m_Id = ProcessRegistry().Intern(name);
}

const char* FastPropertyName::GetName() const
{
    return ProcessRegistry().NameOf(m_Id);
}

FastPropertyName FastPropertyName::FindByHash(uint32_t hash)
{
    return FromId(ProcessRegistry().FindByHash(hash));
}

FastPropertyName KeptPropertyName::Get() const
{
    PropertyNameTable& registry = ProcessRegistry();
    // The generation is read before interning: a clean-up in between leaves the value marked as older,
    // and the next use interns it again.
    const uint32_t generation = registry.Generation();
    uint64_t interned = m_Interned.load(std::memory_order_acquire);
    // Generations start at 1, so the initial 0 forces an interning at first use.
    if (uint32_t(interned >> 32) != generation)
    {
        // Generation 1 and id 5 pack to 0x0000000100000005. The cast to uint32_t keeps an id of -1
        // from spreading its sign bits over the generation.
        interned = (uint64_t(generation) << 32) | uint32_t(registry.Intern(m_Name));
        m_Interned.store(interned, std::memory_order_release);
    }
    return FastPropertyName::FromId(int32_t(uint32_t(interned)));
}

uint32_t HashPropertyName(const char* name)
{
    // The text "123456789" has the CRC 0xCBF43926, which the mask turns into 0x0BF43926.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name)));
    return uint32_t(crc) & 0x0FFFFFFFu;
}

void CleanupFastPropertyNames()
{
    ProcessRegistry().Cleanup();
}
