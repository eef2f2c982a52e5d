#pragma once

#include "Platform/Base/Status.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace host
{
// A typed key-value store kept in one file. Each value keeps the kind it was written with, so that
// readers can be strict about it (an integer is not a float). Every write goes to the file at once
// by atomic replacement (temporary file, flush, rename): a crash or kill during a write leaves the
// previous file whole. Synchronize also forces the file to the disk. Thread-safe.
class UserDefaults
{
public:
    enum class Kind
    {
        kBool,
        kInt32,
        kInt64,
        kFloat,
        kDouble,
        kString,
        kData,
    };

    struct Value
    {
        Kind kind = Kind::kInt64;
        int64_t integer = 0;   // kBool, kInt32, kInt64
        double real = 0.0;     // kFloat (exactly a float), kDouble
        std::string bytes;     // kString (UTF-8), kData

        static Value Bool(bool v) { return {Kind::kBool, v ? 1 : 0, 0.0, {}}; }
        static Value Int32(int32_t v) { return {Kind::kInt32, v, 0.0, {}}; }
        static Value Int64(int64_t v) { return {Kind::kInt64, v, 0.0, {}}; }
        static Value Float(float v) { return {Kind::kFloat, 0, v, {}}; }
        static Value Double(double v) { return {Kind::kDouble, 0, v, {}}; }
        static Value String(std::string v) { return {Kind::kString, 0, 0.0, std::move(v)}; }
        static Value Data(std::string v) { return {Kind::kData, 0, 0.0, std::move(v)}; }

        bool IsInteger() const { return kind == Kind::kBool || kind == Kind::kInt32 || kind == Kind::kInt64; }
        bool IsReal() const { return kind == Kind::kFloat || kind == Kind::kDouble; }
        bool operator==(const Value&) const = default;
    };

    explicit UserDefaults(std::string path);

    // Reads the file. A missing file is an empty store. A file that cannot be read as a store leaves
    // the store empty, answers kReadFailed with the reason, and is kept beside as "<file>.corrupt"
    // before the next write replaces it.
    [[nodiscard]] platform::Status Load();

    std::optional<Value> Get(const std::string& key) const;
    bool Has(const std::string& key) const;

    // The value is in the store at once, for every later read. Answers kWriteFailed, with the reason,
    // when it could not be written to the file.
    [[nodiscard]] platform::Status Set(const std::string& key, Value value);
    [[nodiscard]] platform::Status Remove(const std::string& key);
    [[nodiscard]] platform::Status Synchronize();

    const std::string& GetPath() const { return m_Path; }

private:
    platform::Status WriteLocked(bool forceToDisk);

    const std::string m_Path;
    mutable std::mutex m_Mutex;
    std::map<std::string, Value> m_Values;
    bool m_KeepCorruptFile = false;
};

// The store of the current app container (Library/Preferences/"preferences.json"), opened on first
// use; ReopenStandardUserDefaults makes the next use open the current container's store again.
UserDefaults& StandardUserDefaults();
void ReopenStandardUserDefaults();
} // namespace host
