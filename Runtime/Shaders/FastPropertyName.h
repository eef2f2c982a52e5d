#pragma once

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// A shader property name interned into a signed 32-bit id, so that per-draw code keys property sheets,
// parameter tables and property blocks by an integer instead of the text. The two top bits of an id tell
// where its value lives:
//   00  0 .. 0x3FFFFFFF  an ordinary name, numbered in the order the process first interned it
//   01  0x40000000 | i   entry i of the built-in vector table (Runtime/Graphics/Device/BuiltinShaderParams.h)
//   10  0x80000000 | i   entry i of the built-in matrix table
//   11  0xC0000000 | i   entry i of the built-in texture table
// and -1 (all bits set, tested first) means "not initialised". Names are case-sensitive. Ids may differ
// from run to run: stored files hold the name text.
class FastPropertyName
{
public:
    static constexpr int32_t kNone = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }
    static FastPropertyName FromId(int32_t id)
    {
        FastPropertyName name;
        name.m_Id = id;
        return name;
    }

    // Interns a NUL-terminated name; the id stays -1 when the ordinary id space is used up.
    void Init(const char* name);
    // The interned text (valid until CleanupFastPropertyNames): a built-in id always names the table's
    // canonical entry, never the alias it was interned through; "<noninit>" for -1 and for an ordinary
    // id that no interned name holds.
    const char* GetName() const;
    // The id of the interned name whose HashPropertyName is the given hash (on a collision, the last in
    // name order); -1 when none.
    static FastPropertyName FindByHash(uint32_t hash);

    int32_t GetId() const { return m_Id; }
    bool IsValid() const { return m_Id != kNone; }
    bool IsBuiltin() const { return m_Id != kNone && Table() != 0; }
    bool IsBuiltinVector() const { return m_Id != kNone && Table() == kBuiltinPropertyIdVector; }
    bool IsBuiltinMatrix() const { return m_Id != kNone && Table() == kBuiltinPropertyIdMatrix; }
    bool IsBuiltinTexEnv() const { return m_Id != kNone && Table() == kBuiltinPropertyIdTexEnv; }
    // The index into the built-in table of a built-in id.
    int BuiltinIndex() const { return int(uint32_t(m_Id) & ~kBuiltinPropertyIdTableMask); }

    friend bool operator==(FastPropertyName a, FastPropertyName b) { return a.m_Id == b.m_Id; }
    friend bool operator!=(FastPropertyName a, FastPropertyName b) { return a.m_Id != b.m_Id; }
    friend bool operator<(FastPropertyName a, FastPropertyName b) { return a.m_Id < b.m_Id; }

    // Stored as the name text: a field "name" of type "string", aligned after it.
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    uint32_t Table() const { return uint32_t(m_Id) & kBuiltinPropertyIdTableMask; }

    int32_t m_Id = kNone;
};

// The 28 low bits of the name's CRC-32 (the usual reflected polynomial, initial value all ones, final
// complement), over its bytes without the terminating NUL. Animation bindings refer to a material
// property by it, a number that does not depend on interning order and leaves the top four bits of a
// binding attribute free.
uint32_t HashPropertyName(const char* name);

// Frees the table of interned names (shutdown of the shader system). Ordinary ids are never reused:
// names interned afterwards are numbered on from where the process was.
void CleanupFastPropertyNames();

// A name that code keeps for the life of the process, in a static value: interned at its first use and
// again at the first use after each CleanupFastPropertyNames. An engine shut down and started again in
// the same process interns its names anew under fresh ids; a FastPropertyName kept from before would
// look its property up under an id that no sheet or material holds any more.
class KeptPropertyName
{
public:
    // name: a text that outlives the value (a literal).
    explicit KeptPropertyName(const char* name) : m_Name(name) {}
    KeptPropertyName(const KeptPropertyName&) = delete;
    KeptPropertyName& operator=(const KeptPropertyName&) = delete;

    operator FastPropertyName() const { return Get(); }
    FastPropertyName Get() const;

private:
    const char* m_Name;
    // The clean-up count of the table when interned (high half; 0: never interned) and the id.
    mutable std::atomic<uint64_t> m_Interned{0};
};

// A table of interned names with its own counter of ordinary ids. The process has one, behind
// FastPropertyName; tests make their own. Every operation takes the table's lock, since objects read on
// the loading thread intern names while the main thread does too.
class PropertyNameTable
{
public:
    // Ordinary ids stay below the first tagged id.
    static constexpr int32_t kOrdinaryIdLimit = int32_t(kBuiltinPropertyIdVector);

    explicit PropertyNameTable(int32_t ordinaryIdLimit = kOrdinaryIdLimit) : m_OrdinaryIdLimit(ordinaryIdLimit) {}
    PropertyNameTable(const PropertyNameTable&) = delete;
    PropertyNameTable& operator=(const PropertyNameTable&) = delete;

    // The id of a name, interning it when new; -1 (with an error) when the ordinary ids are used up.
    int32_t Intern(const char* name);
    const char* NameOf(int32_t id);
    int32_t FindByHash(uint32_t hash);
    // Frees every name; the counter of ordinary ids keeps its value.
    void Cleanup();
    // How many times the table was cleaned up, plus one: names interned under another value are gone.
    uint32_t Generation() const { return m_Generation.load(std::memory_order_acquire); }

private:
    using Text = std::basic_string<char, std::char_traits<char>, StlLabelAllocator<char, kMemShader>>;
    // Byte-wise order of the texts (std::char_traits<char> compares as unsigned bytes).
    using Table = std::map<Text, int32_t, std::less<>, StlLabelAllocator<std::pair<const Text, int32_t>, kMemShader>>;

    Mutex m_Lock;
    std::optional<Table> m_Table;  // absent until the first interning and after a clean-up
    int32_t m_NextOrdinaryId = 0;
    const int32_t m_OrdinaryIdLimit;
    std::atomic<uint32_t> m_Generation{1};
};

template<class TransferFunction>
void FastPropertyName::Transfer(TransferFunction& transfer)
{
    std::string name;
    if constexpr (TransferFunction::IsWriting())
        name = GetName();
    transfer.Transfer(name, "name");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        Init(name.c_str());
}
