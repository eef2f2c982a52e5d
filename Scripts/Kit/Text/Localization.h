#pragma once

// The kit's text table: keys to the texts of the current language. The table is a comma-separated text
// asset whose header row names the languages, or one key = value asset per language. The chosen language
// is kept in the player preferences; a change is broadcast by name ("OnLocalize") to every interface root
// so that localised texts read their texts again. Main thread only.

#include "Platform/Dorvan/CoreLibrary/Delegate.h"
#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace VornaEngine
{
class TextAsset;
}

namespace Kiru
{
class Localization : public dorvan::Object
{
    DORVAN_CLASS(Localization)
public:
    using StringMap = dorvan::Dictionary<dorvan::String*, dorvan::String*>;
    using Table = dorvan::Dictionary<dorvan::String*, dorvan::Array<dorvan::String*>*>;
    // Gives the bytes of the asset of a path, or null.
    using LoadFunction = dorvan::DelegateOf<dorvan::Array<uint8_t>*(dorvan::String*)>;

    static constexpr const char* kDefaultTableName = "Localization";
    static constexpr const char* kLanguagePreference = "Language";
    static constexpr const char* kDefaultLanguage = "English";
    static constexpr const char* kHeaderKey = "KEY";
    // A key with this suffix holds the text shown on this player in place of the plain key's.
    static constexpr const char* kVariantSuffix = " Mobile";
    static constexpr const char* kBroadcastMessage = "OnLocalize";
    static constexpr const char* kDuplicateKeyPrefix = "Unable to add '";
    static constexpr const char* kDuplicateKeySuffix = "' to the localization table\n";

    static LoadFunction* loader;
    static bool tableLoaded;
    static dorvan::Array<dorvan::String*>* languageNames;
    static StringMap* keyValueTable;
    static Table* table;
    static int32_t languageIndex;
    static dorvan::String* currentLanguage;

    static Table* GetDictionary();
    static void SetDictionary(Table* value);
    static dorvan::Array<dorvan::String*>* GetLanguages();
    static dorvan::String* GetLanguage();
    static void SetLanguage(dorvan::String* value);

    static void Load(VornaEngine::TextAsset* asset);
    static void Set(dorvan::String* languageName, dorvan::Array<uint8_t>* bytes);
    static void Set(dorvan::String* languageName, StringMap* pairs);
    static bool LoadCSV(VornaEngine::TextAsset* asset);
    static bool LoadCSV(dorvan::Array<uint8_t>* bytes) { return LoadCSV(bytes, nullptr); }
    static bool LoadCSV(dorvan::Array<uint8_t>* bytes, VornaEngine::TextAsset* asset);

    // The key's text in the current language, or the key itself.
    static dorvan::String* Get(dorvan::String* key);
    // Get's text with {0}, {1}, ... replaced by the arguments' texts ("{{" and "}}" give braces); a
    // malformed placeholder raises FormatException.
    static dorvan::String* Format(dorvan::String* key, dorvan::Array<dorvan::Object*>* arguments);
    static bool Exists(dorvan::String* key);
    [[deprecated("Use Localization.Get instead")]] static dorvan::String* Localize(dorvan::String* key)
    {
        return Get(key);
    }
    [[deprecated("Localization is now always active. You no longer need to check this property.")]] static bool
    GetIsActive() { return AlwaysActive(); }
    // What the obsolete property answers, under which the runtime registers it.
    static bool AlwaysActive() { return true; }

    // Back to the state before first use (the tables empty, nothing loaded); tests and the fuzz target use it.
    static void Reset();

private:
    static StringMap* KeyValues();
    static Table* Rows();
    static dorvan::Array<uint8_t>* LoadBytes(dorvan::String* path);
    static bool LoadDictionary(dorvan::String* value);
    static bool LoadAndSelect(dorvan::String* value);
    static bool SelectLanguage(dorvan::String* language);
    static void AddCSV(BufferList<dorvan::String*>* record);
    static dorvan::String* SavedLanguage(dorvan::String* fallback);
    static void SaveLanguage(dorvan::String* language);
    static void Broadcast();
};
}  // namespace Kiru
