/*
 * Keeps typed preferences in memory and mirrors them to one JSON file. Load fills the map from the
 * file, reads are answered from the map, and a change rewrites the whole file through WriteLocked.
 * ValueToJson and ValueFromJson are a matched pair and must change together, or files already
 * stored stop loading. Each store's m_Mutex guards its map and its writes, while gStandardMutex
 * guards which store is the standard one.
 */
#include "Platform/Host/UserDefaults.h"

#include "Platform/Base/StatusSink.h"
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/StoreFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <vector>
#include <unistd.h>

namespace host
{
namespace
{
// File layout: {"format": 1, "values": {"<key>": {"type": "<kind>", "value": <value>}}}. Data is
// hexadecimal text; a float or double that JSON cannot hold (NaN, infinities) is the text "nan",
// "inf" or "-inf".
constexpr int kFormat = 1;

// Indexed by the numeric value of UserDefaults::Kind, so the order must follow that enum. The
// names are also written to files: renaming one makes existing entries of that kind unreadable.
const char* const kKindNames[] = {"bool", "int32", "int64", "float", "double", "string", "data"};

std::optional<UserDefaults::Kind> KindFromName(const std::string& name)
{
    for (size_t i = 0; i < std::size(kKindNames); ++i)
        if (name == kKindNames[i])
            return static_cast<UserDefaults::Kind>(i);
    return std::nullopt;
}

std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // The unsigned type matters: a negative char would give a negative index after the shift. Byte
    // 0x4f becomes "4f".
    for (unsigned char byte : bytes)
    {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

// Accepts just what ToHex writes: an odd length, an uppercase digit or any other character gives
// nothing. Empty text is valid and gives empty bytes.
std::optional<std::string> FromHex(const std::string& text)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes(text.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const int high = nibble(text[2 * i]), low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "4f" the nibbles are 4 and 15, and 4 << 4 | 15 is 79, the byte 0x4f.
        bytes[i] = static_cast<char>(high << 4 | low);
    }
    return bytes;
}

nlohmann::json RealToJson(double value)
{
    // The JSON library would write these values as null, which RealFromJson does not accept, so
    // the entry could not be read back.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    return value;
}

std::optional<double> RealFromJson(const nlohmann::json& value)
{
    // Whole numbers are accepted too, so a file holding 2 instead of 2.0 still loads as a real.
    if (value.is_number())
        return value.get<double>();
    if (value == "nan")
        return NAN;
    if (value == "inf")
        return INFINITY;
    if (value == "-inf")
        return -INFINITY;
    return std::nullopt;
}

nlohmann::json ValueToJson(const UserDefaults::Value& value)
{
    nlohmann::json entry;
    // The kind is stored beside the value because JSON alone cannot tell int32 from int64, float
    // from double, or hexadecimal data from a string.
    entry["type"] = kKindNames[static_cast<int>(value.kind)];
    switch (value.kind)
    {
        case UserDefaults::Kind::kBool: entry["value"] = value.integer != 0; break;
        case UserDefaults::Kind::kInt32:
        case UserDefaults::Kind::kInt64: entry["value"] = value.integer; break;
        case UserDefaults::Kind::kFloat:
        case UserDefaults::Kind::kDouble: entry["value"] = RealToJson(value.real); break;
        case UserDefaults::Kind::kString: entry["value"] = value.bytes; break;
        case UserDefaults::Kind::kData: entry["value"] = ToHex(value.bytes); break;
    }
    return entry;
}

// Rebuilds a value strictly: a missing member, an unknown kind or a value of the wrong JSON type
// gives nothing, without converting between types. Load treats that as a damaged file.
std::optional<UserDefaults::Value> ValueFromJson(const nlohmann::json& entry)
{
    if (!entry.is_object() || !entry.contains("type") || !entry.contains("value") || !entry["type"].is_string())
        return std::nullopt;
    const std::optional<UserDefaults::Kind> kind = KindFromName(entry["type"].get<std::string>());
    if (!kind)
        return std::nullopt;
    const nlohmann::json& v = entry["value"];
    UserDefaults::Value value;
    value.kind = *kind;
    switch (*kind)
    {
        case UserDefaults::Kind::kBool:
            if (!v.is_boolean())
                return std::nullopt;
            value.integer = v.get<bool>() ? 1 : 0;
            return value;
        case UserDefaults::Kind::kInt32:
        case UserDefaults::Kind::kInt64:
            if (!v.is_number_integer())
                return std::nullopt;
            // Numbers above INT64_MAX are held as unsigned, and reading them as int64_t would
            // wrap: 9223372036854775808 would come out negative.
            if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
                return std::nullopt;
            value.integer = v.get<int64_t>();
            // Casting to 32 bits and comparing detects a value out of range: 3000000000 becomes
            // -1294967296, which differs, so the entry is refused.
            if (*kind == UserDefaults::Kind::kInt32 && value.integer != static_cast<int32_t>(value.integer))
                return std::nullopt;
            return value;
        case UserDefaults::Kind::kFloat:
        case UserDefaults::Kind::kDouble:
        {
            const std::optional<double> real = RealFromJson(v);
            if (!real)
                return std::nullopt;
            // A float was widened to double when written, which is exact, so narrowing it here
            // gives the same float back.
            value.real = *kind == UserDefaults::Kind::kFloat ? static_cast<float>(*real) : *real;
            return value;
        }
        case UserDefaults::Kind::kString:
            if (!v.is_string())
                return std::nullopt;
            value.bytes = v.get<std::string>();
            return value;
        case UserDefaults::Kind::kData:
        {
            if (!v.is_string())
                return std::nullopt;
            std::optional<std::string> bytes = FromHex(v.get<std::string>());
            if (!bytes)
                return std::nullopt;
            value.bytes = std::move(*bytes);
            return value;
        }
    }
    return std::nullopt;
}

// Held for the whole of opening or retiring the standard store, so two threads cannot both create
// one.
std::mutex gStandardMutex;
std::unique_ptr<UserDefaults> gStandard;
// Replaced stores stay alive: a caller may still hold a reference while the container changes.
std::vector<std::unique_ptr<UserDefaults>> gRetired;
} // namespace

UserDefaults::UserDefaults(std::string path) : m_Path(std::move(path)) {}

platform::Status UserDefaults::Load()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Whatever was in memory is dropped first, so after Load the map holds the file's values or
    // nothing.
    m_Values.clear();
    const StoreFileContents contents = ReadStoreFile(m_Path, kFormat, "values");
    if (!contents.found)
        return platform::Status::Ok();   // nothing stored yet
    std::string problem = contents.problem;
    if (problem.empty())
    {
        for (const auto& [key, entry] : contents.entries.items())
        {
            std::optional<Value> value = ValueFromJson(entry);
            if (!value)
            {
                // One bad entry condemns the whole file; the values read before it are cleared
                // below, so callers never see a partial set.
                problem = "bad entry for key \"" + key + "\"";
                break;
            }
            m_Values.emplace(key, std::move(*value));
        }
    }
    if (problem.empty())
        return platform::Status::Ok();
    m_Values.clear();
    // The file is left in place for now; the next write moves it aside before putting a new one at
    // its path, so the unreadable contents are not overwritten.
    m_KeepCorruptFile = true;
    return platform::Status(platform::StatusCode::kReadFailed, "cannot read preferences " + m_Path + ": " + problem);
}

std::optional<UserDefaults::Value> UserDefaults::Get(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Values.find(key);
    if (it == m_Values.end())
        return std::nullopt;
    // Returns a copy made under the lock, so a later Set or Remove does not affect it.
    return it->second;
}

bool UserDefaults::Has(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Values.count(key) != 0;
}

platform::Status UserDefaults::Set(const std::string& key, Value value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The map changes before the write and is not rolled back: when the write fails, the returned
    // status says so, but Get already gives the new value.
    m_Values[key] = std::move(value);
    return WriteLocked(false);
}

platform::Status UserDefaults::Remove(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Removing an absent key changes nothing, so the file is not rewritten.
    if (m_Values.erase(key) == 0)
        return platform::Status::Ok();
    return WriteLocked(false);
}

platform::Status UserDefaults::Synchronize()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Unlike Set and Remove, this writes even when nothing changed, and it waits for the data to
    // reach the disk.
    return WriteLocked(true);
}

// The caller must hold m_Mutex: the map is walked here, and writers of this store share one
// temporary path.
platform::Status UserDefaults::WriteLocked(bool forceToDisk)
{
    // The message reads errno at the time of the call, so nothing that may change errno should
    // come between the failing step and this.
    auto fail = [this](const std::string& what) {
        return platform::Status(platform::StatusCode::kWriteFailed,
                                "cannot write preferences " + m_Path + ": " + what + ": " + std::strerror(errno));
    };
    if (m_KeepCorruptFile)
    {
        const std::string kept = m_Path + ".corrupt";
        // A file that is already gone needs no keeping, so ENOENT passes. After any other failure
        // the flag stays set and nothing is written, so the next write tries the move again.
        if (std::rename(m_Path.c_str(), kept.c_str()) != 0 && errno != ENOENT)
            return fail("keeping the unreadable file");
        m_KeepCorruptFile = false;
    }

    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, value] : m_Values)
        values[key] = ValueToJson(value);
    const nlohmann::json document = {{"format", kFormat}, {"values", std::move(values)}};
    // JSON text holds only UTF-8: invalid sequences in a key or string are stored as U+FFFD rather
    // than failing the whole write (the engine hands over UTF-8 text; data values keep any bytes).
    const std::string text = document.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);

    // The copy sits beside the target because a rename replaces a file atomically only within one
    // filesystem.
    const std::string temporary = m_Path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("open " + temporary);
    // The sync must precede the rename; otherwise a power loss could leave the new name pointing
    // at data that never reached the disk.
    const bool written = WriteWholeText(fd, text) && (!forceToDisk || fsync(fd) == 0);
    if (const std::optional<std::string> failed = ReplaceFileByTemporary(fd, written, temporary, m_Path))
        return fail(*failed);
    if (forceToDisk)
    {
        // The rename is a change to the folder, so the folder is synced as well for the new name
        // to survive a power loss.
        const int folder = open(FolderHoldingFile(m_Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0)
        {
            fsync(folder);
            close(folder);
        }
    }
    return platform::Status::Ok();
}

// Opens the store on first use, and again on the first call after ReopenStandardUserDefaults. The
// returned reference stays valid across a reopening, but then refers to the retired store and its
// old path.
UserDefaults& StandardUserDefaults()
{
    std::lock_guard<std::mutex> lock(gStandardMutex);
    if (gStandard == nullptr)
    {
        // The store works in memory whatever the files allow; what they refuse is reported.
        const AppContainer& container = CurrentAppContainer();
        // The folder must exist before a later write can open its temporary file there; Create
        // comes before Load for that reason.
        const platform::Status made = container.Create();
        if (!made.IsOk())
            PLATFORM_REPORT_STATUS(made);
        gStandard = std::make_unique<UserDefaults>(container.GetPreferencesPath() + "/preferences.json");
        const platform::Status loaded = gStandard->Load();
        if (!loaded.IsOk())
            PLATFORM_REPORT_STATUS(loaded);
    }
    return *gStandard;
}

void ReopenStandardUserDefaults()
{
    std::lock_guard<std::mutex> lock(gStandardMutex);
    // The move leaves gStandard null, which makes the next StandardUserDefaults call open a store
    // for the container current at that time. Nothing is opened or written here.
    if (gStandard != nullptr)
        gRetired.push_back(std::move(gStandard));
}
} // namespace host
