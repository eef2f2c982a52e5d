/*
 * Keeps the game's texts by key and answers lookups in the current language. Texts come from two
 * stores: a CSV table, with one row per key and one column per language, and a flat key-to-text
 * map for a single language. The first lookup reads the saved language name and loads through
 * LoadDictionary, which tries the CSV table first and falls back to an asset for that language.
 * SelectLanguage turns a language name into a column index, and Get reads that column or, with no
 * column chosen, the flat map. All state is static, and a change of language is saved to the
 * preferences and broadcast after the fields are updated.
 */
#include "Scripts/Kit/Text/Localization.h"

#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Assets/Resources.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Engine/Objects/EngineObject.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Kit/KitAssembly.h"
#include "Scripts/Kit/Text/ByteReader.h"
#include "Scripts/Kit/Tools/ObjectText.h"
#include "Scripts/Kit/UI/UIRootScaler.h"

#include <string>

namespace Kiru
{
Localization::LoadFunction* Localization::loader = nullptr;
// Set once the CSV table has been asked for, even if it was missing or unreadable, and cleared
// again when a flat map is installed.
bool Localization::tableLoaded = false;
dorvan::Array<dorvan::String*>* Localization::languageNames = nullptr;
Localization::StringMap* Localization::keyValueTable = nullptr;
Localization::Table* Localization::table = nullptr;
// Column into each row's texts, with the key cell not counted; -1 means no column is chosen and
// Get skips the rows.
int32_t Localization::languageIndex = -1;
dorvan::String* Localization::currentLanguage = nullptr;

namespace
{
dorvan::String* LocalizationText(const char* text)
{
    return dorvan::NewStringUtf8(text);
}

}  // namespace

Localization::StringMap* Localization::KeyValues()
{
    if (keyValueTable == nullptr)
        keyValueTable = StringMap::New();
    return keyValueTable;
}

Localization::Table* Localization::Rows()
{
    if (table == nullptr)
        table = Table::New();
    return table;
}

// Drops the in-memory state only; the language saved in the preferences stays.
void Localization::Reset()
{
    loader = nullptr;
    tableLoaded = false;
    languageNames = nullptr;
    keyValueTable = nullptr;
    table = nullptr;
    languageIndex = -1;
    currentLanguage = nullptr;
}

dorvan::String* Localization::SavedLanguage(dorvan::String* fallback)
{
    return VornaEngine::PlayerPrefs::GetString(LocalizationText(kLanguagePreference), fallback);
}

void Localization::SaveLanguage(dorvan::String* language)
{
    VornaEngine::PlayerPrefs::SetString(LocalizationText(kLanguagePreference), language);
}

void Localization::Broadcast()
{
    UIRootScaler::Broadcast(LocalizationText(kBroadcastMessage));
}

Localization::Table* Localization::GetDictionary()
{
    if (!tableLoaded)
        SetLanguage(SavedLanguage(LocalizationText(kDefaultLanguage)));
    return Rows();
}

// A null value also marks the table as not loaded, and Rows then creates an empty one on next use.
// The chosen column is left as it is.
void Localization::SetDictionary(Table* value)
{
    tableLoaded = value != nullptr;
    table = value;
}

dorvan::Array<dorvan::String*>* Localization::GetLanguages()
{
    if (!tableLoaded)
        LoadDictionary(SavedLanguage(LocalizationText(kDefaultLanguage)));
    return languageNames;
}

dorvan::String* Localization::GetLanguage()
{
    if (dorvan::IsNullOrEmpty(currentLanguage))
    {
        // Loading the names first lets the table's first language serve as the default when no
        // language was saved. The names can still be null here if nothing could be loaded.
        dorvan::Array<dorvan::String*>* names = GetLanguages();
        dorvan::String* fallback =
            names != nullptr && names->Length() > 0 ? names->Data()[0] : LocalizationText(kDefaultLanguage);
        currentLanguage = SavedLanguage(fallback);
        LoadAndSelect(currentLanguage);
    }
    return currentLanguage;
}

void Localization::SetLanguage(dorvan::String* value)
{
    // Besides saving work, this early return protects a map installed by Set: that call saves the
    // same name it makes current, so the next Get arrives here with an equal value and does not
    // load over the map.
    if (dorvan::StringEquals(currentLanguage, value))
        return;
    currentLanguage = value;
    LoadAndSelect(value);
}

dorvan::Array<uint8_t>* Localization::LoadBytes(dorvan::String* path)
{
    // An installed loader replaces the Resources lookup entirely; its null answer is not retried
    // there.
    if (loader != nullptr)
        return loader->Invoke(path);
    auto* asset = dorvan::As<VornaEngine::TextAsset>(
        VornaEngine::Resources::Load(path, VornaEngine::TypeOf<VornaEngine::TextAsset>()));
    return VornaEngine::Object::IsAlive(asset) ? asset->GetBytes() : nullptr;
}

bool Localization::LoadDictionary(dorvan::String* value)
{
    dorvan::Array<uint8_t>* bytes = nullptr;
    if (!tableLoaded)
    {
        bytes = LoadBytes(LocalizationText(kDefaultTableName));
        tableLoaded = true;
    }
    // Null bytes make LoadCSV return false, so a call with the table already marked loaded goes
    // straight on to the language's own asset.
    if (LoadCSV(bytes))
        return true;
    if (dorvan::IsNullOrEmpty(value))
        return false;
    // Without a loader a missing language asset keeps the bytes read above.
    if (loader != nullptr)
        bytes = loader->Invoke(value);
    else if (dorvan::Array<uint8_t>* own = LoadBytes(value); own != nullptr)
        bytes = own;
    if (bytes == nullptr)
        return false;
    Set(value, bytes);
    return true;
}

// Loads only when there are no rows, then tries to pick the column. True means texts are
// available, either from a matched column or from a flat map.
bool Localization::LoadAndSelect(dorvan::String* value)
{
    if (!dorvan::IsNullOrEmpty(value))
    {
        if (Rows()->Count() == 0 && !LoadDictionary(value))
            return false;
        if (SelectLanguage(value))
            return true;
    }
    // LoadDictionary may have installed a flat map instead of rows. SelectLanguage then finds no
    // header, yet the language is usable, so this counts as success.
    if (KeyValues()->Count() > 0)
        return true;
    KeyValues()->Clear();
    Rows()->Clear();
    if (dorvan::IsNullOrEmpty(value))
        VornaEngine::PlayerPrefs::DeleteKey(LocalizationText(kLanguagePreference));
    return false;
}

bool Localization::SelectLanguage(dorvan::String* language)
{
    // Reset before the search, so that a failed selection leaves no column of the previous
    // language in use.
    languageIndex = -1;
    dorvan::Array<dorvan::String*>* header = nullptr;
    if (Rows()->Count() == 0 || !Rows()->TryGetValue(LocalizationText(kHeaderKey), header) || header == nullptr)
        return false;
    // The header is stored as a row like the others, with its key cell removed, so a position in
    // it is also the position in each row's texts. With a header of key, English, French, the name
    // French is found at 1, and texts[1] of a row is its French text.
    for (size_t i = 0; i < header->Length(); ++i)
    {
        if (!dorvan::StringEquals(header->Data()[i], language))
            continue;
        KeyValues()->Clear();
        languageIndex = static_cast<int32_t>(i);
        currentLanguage = language;
        SaveLanguage(language);
        // Comes last, so that whatever reacts to the message already reads the new column.
        Broadcast();
        return true;
    }
    return false;
}

void Localization::Load(VornaEngine::TextAsset* asset)
{
    dorvan::NullCheck(asset);
    Set(asset->GetName(), ByteReader::New(asset)->ReadDictionary());
}

void Localization::Set(dorvan::String* languageName, dorvan::Array<uint8_t>* bytes)
{
    Set(languageName, ByteReader::New(bytes)->ReadDictionary());
}

// Replaces the flat map and makes this the only listed language. The map is kept by reference, not
// copied. With the index at -1, Get passes over any rows still in the table and reads the map.
void Localization::Set(dorvan::String* languageName, StringMap* pairs)
{
    currentLanguage = languageName;
    SaveLanguage(languageName);
    keyValueTable = pairs;
    tableLoaded = false;
    languageIndex = -1;
    languageNames = dorvan::NewArrayOf<dorvan::String*>(1);
    languageNames->Data()[0] = languageName;
    Broadcast();
}

bool Localization::LoadCSV(VornaEngine::TextAsset* asset)
{
    return LoadCSV(dorvan::NullCheck(asset)->GetBytes(), asset);
}

bool Localization::LoadCSV(dorvan::Array<uint8_t>* bytes, VornaEngine::TextAsset* asset)
{
    (void)asset;
    if (bytes == nullptr)
        return false;
    ByteReader* reader = ByteReader::New(bytes);
    BufferList<dorvan::String*>* header = reader->ReadCSV();
    // A header needs the key cell and at least one language. Rejecting it here, before anything is
    // changed, keeps the previous names and rows.
    if (header == nullptr || header->count < 2)
        return false;
    // Whatever the first cell holds (a byte-order mark too), it is the header key.
    header->Set(0, LocalizationText(kHeaderKey));
    languageNames = dorvan::NewArrayOf<dorvan::String*>(static_cast<size_t>(header->count - 1));
    for (int32_t i = 1; i < header->count; ++i)
        languageNames->Data()[i - 1] = header->Get(i);
    Rows()->Clear();
    // Starts with the header itself, so that it becomes the row SelectLanguage searches. Choosing
    // a column is left to that method.
    for (BufferList<dorvan::String*>* record = header; record != nullptr; record = reader->ReadCSV())
        AddCSV(record);
    return true;
}

void Localization::AddCSV(BufferList<dorvan::String*>* record)
{
    // Blank lines and keys without any text add no row.
    if (record->count < 2)
        return;
    dorvan::String* key = record->Get(0);
    auto* texts = dorvan::NewArrayOf<dorvan::String*>(static_cast<size_t>(record->count - 1));
    for (int32_t i = 1; i < record->count; ++i)
        texts->Data()[i - 1] = record->Get(i);
    if (Rows()->ContainsKey(key))
    {
        // The first text of a key wins; each later one is reported and loading goes on.
        const std::string message = std::string(kDuplicateKeyPrefix) + dorvan::ToUtf8(key) + kDuplicateKeySuffix +
                                    "An item with the same key has already been added.";
        VornaEngine::Debug::LogLevel2(dorvan::NewStringUtf8(message));
        return;
    }
    Rows()->Add(key, texts);
}

// Looks for the key with the variant suffix first and then for the plain key, each time in the
// rows before the flat map. If nothing matches, the key itself is returned, so a missing text
// shows up as its key. An empty cell counts as a match and is returned as it is.
dorvan::String* Localization::Get(dorvan::String* key)
{
    if (!tableLoaded)
        SetLanguage(SavedLanguage(LocalizationText(kDefaultLanguage)));
    dorvan::String* variant = dorvan::Concat(key, LocalizationText(kVariantSuffix));
    dorvan::Array<dorvan::String*>* row = nullptr;
    dorvan::String* text = nullptr;
    bool variantRowTooShort = false;
    if (languageIndex != -1 && Rows()->TryGetValue(variant, row) && row != nullptr)
    {
        if (languageIndex < static_cast<int32_t>(row->Length()))
            return row->Data()[languageIndex];
        // A variant row without this column also rules out the variant in the flat map, and the
        // search moves on to the plain key. With index 2, for example, a variant row of two texts
        // is passed over.
        variantRowTooShort = true;
    }
    if (!variantRowTooShort && KeyValues()->TryGetValue(variant, text))
        return text;
    if (languageIndex != -1 && Rows()->TryGetValue(key, row) && row != nullptr)
        return languageIndex < static_cast<int32_t>(row->Length()) ? row->Data()[languageIndex] : key;
    if (KeyValues()->TryGetValue(key, text))
        return text;
    return key;
}

// Ignores the chosen column: a row counts even if it has no text for the current language.
bool Localization::Exists(dorvan::String* key)
{
    if (!tableLoaded)
        SetLanguage(SavedLanguage(LocalizationText(kDefaultLanguage)));
    dorvan::String* variant = dorvan::Concat(key, LocalizationText(kVariantSuffix));
    return Rows()->ContainsKey(variant) || KeyValues()->ContainsKey(variant) || Rows()->ContainsKey(key) ||
           KeyValues()->ContainsKey(key);
}

// Replaces {0}, {1} and so on in the key's text with the arguments. Only a plain number is
// accepted between braces, so a width or format such as {0:N2} raises a FormatException, as does a
// single closing brace. Doubled braces give one literal brace: {{{0}}} with the argument x becomes
// {x}. Null arguments are fine for a text without placeholders.
dorvan::String* Localization::Format(dorvan::String* key, dorvan::Array<dorvan::Object*>* arguments)
{
    dorvan::String* format = Get(key);
    if (format == nullptr)
        return nullptr;
    const std::u16string_view units(format->Chars(), static_cast<size_t>(format->Length()));
    const size_t count = arguments == nullptr ? 0 : arguments->Length();
    std::u16string out;
    for (size_t i = 0; i < units.size(); ++i)
    {
        const char16_t ch = units[i];
        if (ch == u'}')
        {
            if (i + 1 < units.size() && units[i + 1] == u'}')
            {
                out.push_back(u'}');
                ++i;
                continue;
            }
            dorvan::Raise<dorvan::FormatException>("Input string was not in a correct format.");
        }
        if (ch != u'{')
        {
            out.push_back(ch);
            continue;
        }
        if (i + 1 < units.size() && units[i + 1] == u'{')
        {
            out.push_back(u'{');
            ++i;
            continue;
        }
        size_t at = i + 1;
        size_t index = 0;
        bool digits = false;
        // The bound stops the number before it can overflow: the last digit is taken while index
        // is at most 999999, so it never exceeds 9999999. Digits left over fail the closing brace
        // check below.
        while (at < units.size() && units[at] >= u'0' && units[at] <= u'9' && index < 1000000)
        {
            index = index * 10 + static_cast<size_t>(units[at] - u'0');
            digits = true;
            ++at;
        }
        if (!digits || at >= units.size() || units[at] != u'}')
            dorvan::Raise<dorvan::FormatException>("Input string was not in a correct format.");
        if (index >= count)
            dorvan::Raise<dorvan::FormatException>(
                "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        out += KitObjectText(arguments->Data()[index]);
        // Moves to the closing brace, which the loop's increment then steps over.
        i = at;
    }
    return dorvan::NewString(out);
}

DORVAN_DEFINE_CLASS(Localization, "", "Localization", kKitAssemblyName, dorvan::Object)
{
    c.StaticField("loader", &Localization::loader);
    c.StaticField("tableLoaded", &Localization::tableLoaded);
    c.StaticField("languageNames", &Localization::languageNames, dorvan::kFieldPrivate);
    c.StaticField("keyValueTable", &Localization::keyValueTable, dorvan::kFieldPrivate);
    c.StaticField("table", &Localization::table, dorvan::kFieldPrivate);
    c.StaticField("languageIndex", &Localization::languageIndex, dorvan::kFieldPrivate);
    c.StaticField("currentLanguage", &Localization::currentLanguage, dorvan::kFieldPrivate);
    c.Method<&Localization::GetDictionary>("get_dictionary");
    c.Method<&Localization::SetDictionary>("set_dictionary");
    c.Method<&Localization::GetLanguages>("get_languages");
    c.Method<&Localization::GetLanguage>("get_language");
    c.Method<&Localization::SetLanguage>("set_language");
    c.Method<&Localization::Load>("Load");
    // Set and LoadCSV are overloaded, so the casts pick which one is registered.
    c.Method<static_cast<void (*)(dorvan::String*, dorvan::Array<uint8_t>*)>(&Localization::Set)>("Set");
    c.Method<static_cast<void (*)(dorvan::String*, Localization::StringMap*)>(&Localization::Set)>("Set");
    c.Method<static_cast<bool (*)(VornaEngine::TextAsset*)>(&Localization::LoadCSV)>("LoadCSV");
    c.Method<static_cast<bool (*)(dorvan::Array<uint8_t>*, VornaEngine::TextAsset*)>(&Localization::LoadCSV)>("LoadCSV");
    c.Method<&Localization::Get>("Get");
    c.Method<&Localization::Format>("Format");
    c.Method<&Localization::Exists>("Exists");
    // A second registered name for the same lookup as Get.
    c.Method<&Localization::Get>("Localize");
    c.Method<&Localization::AlwaysActive>("get_isActive");
}
}  // namespace Kiru
