// The UI kit's localisation reader over arbitrary bytes, as text assets reach it: lines with and without
// skipping, comma-separated records, key = value pairs, and the table load with lookups of every key in
// every language. Beyond not faulting, the reader keeps its promises: every read moves forward and stays
// inside the buffer, a record's fields are all there, and a loaded table has a row per key with a text for
// every lookup.

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptComponentRules.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Text/ByteReader.h"
#include "Scripts/Kit/Text/Localization.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ManagedFuzzing.h"
#include "tests/support/ScriptingSceneTest.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace
{
using Kiru::ByteReader;
using Kiru::Localization;

class LocalizationScene : public ScriptingSceneTest
{
public:
    void Start()
    {
        VornaEngine::RegisterEngineClasses();
        Kiru::RegisterKitClasses();
        RegisterEngineInternalCalls();
        dorvan_start_runtime("DORVAN Root Domain");
        SetUp();
        m_Rules.emplace(gScriptComponentRules, &GetScriptComponentRules());
    }
    void TestBody() override {}
    std::vector<std::string> AssemblyNames() const override { return {"VornaEngine.dll", "", "Game.dll", "Kiru.dll"}; }

private:
    std::optional<ScopedInstall<IScriptComponentRules>> m_Rules;
};

LocalizationScene* gLocalizationScene = nullptr;

#define Require(condition) RequireLocalizationPromise((condition), __LINE__)
void RequireLocalizationPromise(bool condition, int line)
{
    if (!condition)
    {
        std::fprintf(stderr, "localisation promise broken at line %d\n", line);
        std::abort();
    }
}

void ReadAllLines(dorvan::Array<uint8_t>* bytes, bool skipEmpty)
{
    ByteReader* reader = ByteReader::New(bytes);
    int32_t last = -1;
    while (dorvan::String* line = reader->ReadLine(skipEmpty))
    {
        Require(reader->offset > last && reader->offset <= static_cast<int32_t>(bytes->Length()));
        Require(line->Length() <= static_cast<int32_t>(bytes->Length()));
        last = reader->offset;
    }
    Require(!reader->GetCanRead());
}

void ReadAllRecords(dorvan::Array<uint8_t>* bytes)
{
    ByteReader* reader = ByteReader::New(bytes);
    int32_t last = -1;
    while (Kiru::BufferList<dorvan::String*>* fields = reader->ReadCSV())
    {
        // A line holding only an opening quote gives a record without fields; the table skips it.
        for (int32_t i = 0; i < fields->count; ++i)
            Require(fields->Get(i) != nullptr);
        Require(reader->offset > last);
        last = reader->offset;
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::UseManagedCollector(argc, argv);
    gLocalizationScene = new LocalizationScene();
    gLocalizationScene->Start();
    fuzz::SilenceEngineReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ManagedInput input;
    if (size > (1 << 14))
        return -1;
    dorvan::Array<uint8_t>* bytes = dorvan::NewArrayOf<uint8_t>(size);
    if (size > 0)
        std::memcpy(bytes->Data(), data, size);

    ReadAllLines(bytes, true);
    ReadAllLines(bytes, false);
    ReadAllRecords(bytes);
    ByteReader::StringMap* pairs = ByteReader::New(bytes)->ReadDictionary();
    pairs->ForEach([](dorvan::String* key, dorvan::String* value) { Require(key != nullptr && value != nullptr); });

    // The table load, then every key looked up in every language without touching the preferences.
    Localization::Reset();
    if (Localization::LoadCSV(bytes))
    {
        Require(Localization::languageNames != nullptr && Localization::languageNames->Length() >= 1);
        Localization::tableLoaded = true;
        Localization::Table* table = Localization::table;
        Require(table != nullptr && table->Count() >= 1);
        const int32_t languages = static_cast<int32_t>(Localization::languageNames->Length());
        for (int32_t column = -1; column <= languages; ++column)
        {
            Localization::languageIndex = column;
            table->ForEach([](dorvan::String* key, dorvan::Array<dorvan::String*>* texts) {
                Require(texts != nullptr && texts->Length() >= 1);
                Require(Localization::Get(key) != nullptr);
                Require(Localization::Exists(key));
            });
        }
    }
    Localization::Reset();
    return 0;
}
