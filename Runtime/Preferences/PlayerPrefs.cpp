/*
 * Keeps typed player preferences in the host's user defaults. Every key goes through the same
 * rewriting on writes, reads, presence checks and deletes, so they all meet at the same entry.
 * Writes report a failed status and return it as a bool, while reads fall back to the caller's
 * default when the entry is absent or of another kind. An adapter at the end offers part of this
 * to engine code through a global hook, which is connected only once the install function has run.
 */
#include "Runtime/Preferences/PlayerPrefs.h"

#include "Platform/Host/UserDefaults.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/PlayerPreferenceStore.h"

#include <algorithm>

namespace
{
using Value = host::UserDefaults::Value;

// A write the store could not make durable is reported: the player would lose the value silently.
bool Checked(const platform::Status& written)
{
    if (!written.IsOk())
        ReportError(("PlayerPrefs: " + written.Text()).c_str(), __LINE__);
    return written.IsOk();
}

bool Store(const std::string& key, Value value)
{
    host::UserDefaults& defaults = host::StandardUserDefaults();
    return Checked(defaults.Set(MakePlayerPrefsKey(key), std::move(value)));
}
} // namespace

// Replaces each '@' with '_', so "a@b" and "a_b" name the same entry.
std::string MakePlayerPrefsKey(const std::string& key)
{
    std::string result = key;
    std::replace(result.begin(), result.end(), '@', '_');
    return result;
}

bool PlayerPrefs::SetInt(const std::string& key, int value)
{
    return Store(key, Value::Int64(value));   // the platform keeps integers widened to 64 bits
}

bool PlayerPrefs::SetFloat(const std::string& key, float value)
{
    return Store(key, Value::Float(value));
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    return Store(key, Value::String(value));
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    const std::optional<Value> value = host::StandardUserDefaults().Get(MakePlayerPrefsKey(key));
    // An entry of another kind counts as missing: text such as "12" is not parsed but gives the
    // default.
    if (!value || !value->IsInteger())
        return defaultValue;
    // A stored 4294967301 (2^32 + 5) therefore reads as 5, and 4294967295 as -1.
    return static_cast<int>(static_cast<uint32_t>(value->integer));   // keeps the low 32 bits
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    const std::optional<Value> value = host::StandardUserDefaults().Get(MakePlayerPrefsKey(key));
    if (!value || !value->IsReal())
        return defaultValue;
    return static_cast<float>(value->real);
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    const std::optional<Value> value = host::StandardUserDefaults().Get(MakePlayerPrefsKey(key));
    if (!value || value->kind != host::UserDefaults::Kind::kString)
        return defaultValue;
    return value->bytes;
}

bool PlayerPrefs::HasKey(const std::string& key)
{
    return host::StandardUserDefaults().Has(MakePlayerPrefsKey(key));
}

void PlayerPrefs::DeleteKey(const std::string& key)
{
    host::UserDefaults& defaults = host::StandardUserDefaults();
    // The caller gets no result, so the report made by Checked is the only sign of a failed
    // removal.
    Checked(defaults.Remove(MakePlayerPrefsKey(key)));
}

bool PlayerPrefs::Sync()
{
    host::UserDefaults& defaults = host::StandardUserDefaults();
    return Checked(defaults.Synchronize());
}

namespace
{
class PlayerPrefsStore final : public PlayerPreferenceStore
{
public:
    std::string GetString(const std::string& key, const std::string& defaultValue) override
    {
        return PlayerPrefs::GetString(key, defaultValue);
    }
    // The interface returns void, so the success flag is dropped here; Checked has already
    // reported any failure.
    void SetString(const std::string& key, const std::string& value) override { PlayerPrefs::SetString(key, value); }
    int GetInt(const std::string& key, int defaultValue) override { return PlayerPrefs::GetInt(key, defaultValue); }
};

// Static storage keeps the adapter alive after the install call returns, as the hook is given its
// address.
PlayerPrefsStore gPlayerPrefsStore;
} // namespace

void InstallPlayerPreferenceStore()
{
    gPlayerPreferenceStore.Install(&gPlayerPrefsStore);
}
