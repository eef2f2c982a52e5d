// The kit's text table: the byte reader's lines, records and pairs; tables loaded through a loader (the
// comma-separated table, else the language's own key = value asset), variants and the fallback order of a
// lookup, the language kept in the preferences and the "OnLocalize" broadcast; and the localised-text
// component relabelling its widget when the language changes.

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Physics/PhysicsObjects.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Kit/Interaction/UIButton.h"
#include "Scripts/Kit/Text/ByteReader.h"
#include "Scripts/Kit/Text/Localization.h"
#include "Scripts/Kit/Text/UILabel.h"
#include "Scripts/Kit/UI/UILocalizedText.h"
#include "Scripts/Kit/UI/UIRootScaler.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "tests/Scripts/Kit/KitTestScene.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using Kiru::ByteReader;
using Kiru::Localization;

dorvan::String* LocText(const std::string& text)
{
    return dorvan::NewStringUtf8(text);
}

// A null string becomes the text "<null>", so a lookup that returns null shows up as a readable
// mismatch in an expectation.
std::string LocUtf8(dorvan::String* text)
{
    return text == nullptr ? "<null>" : dorvan::ToUtf8(text);
}

// The managed array has exactly text.size() elements and no terminator, so a reader's end of input
// is the end of the text. Bytes above 0x7F go through unchanged, which the byte-order mark and the
// invalid UTF-8 cases rely on.
dorvan::Array<uint8_t>* LocBytes(const std::string& text)
{
    auto* bytes = dorvan::NewArrayOf<uint8_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        bytes->Data()[i] = static_cast<uint8_t>(text[i]);
    return bytes;
}

// The assets the loader serves, by path, and the paths it was asked for.
std::map<std::string, std::string>& LoaderAssets()
{
    // The map lives in a function-local static because the loader is a plain function with no
    // access to the fixture. It outlasts a single test, so SetUp empties it.
    static std::map<std::string, std::string> assets;
    return assets;
}

std::vector<std::string>& LoaderAsked()
{
    static std::vector<std::string> asked;
    return asked;
}

// The path is logged before the lookup, so a request that finds nothing is recorded too. An
// unknown path gives null, which Localization takes as "no such asset" and goes on to its next
// source.
dorvan::Array<uint8_t>* ServeAsset(dorvan::String* path)
{
    const std::string name = LocUtf8(path);
    LoaderAsked().push_back(name);
    auto found = LoaderAssets().find(name);
    return found == LoaderAssets().end() ? nullptr : LocBytes(found->second);
}

// Counts the language broadcasts that reach its object.
class LocalizeCounter : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(LocalizeCounter)
public:
    // The count is shared by the instances of the class, so tests can read it without holding on
    // to the component. SetUp sets it back to zero.
    static int& Count()
    {
        static int count = 0;
        return count;
    }
    void OnLocalize() { ++Count(); }
};

DORVAN_DEFINE_CLASS(LocalizeCounter, "KitTest", "LocalizeCounter", "KitTest", VornaEngine::ScriptBehaviour)
{
    // The broadcast finds its receivers by method name, so the name registered here has to stay
    // "OnLocalize".
    c.Method<&LocalizeCounter::OnLocalize>("OnLocalize");
}

// A table in three languages: a BOM before the header's first cell, a variant row, a short row, a quoted
// text with a comma, a doubled quote and a line break, and a duplicate key.
const char* const kTable = "\xEF\xBB\xBFKEY,English,Deutsch,Suomi\r\n"
                           "greeting,Hello,Hallo,Hei\r\n"
                           "greeting Mobile,Hi,Servus,Moi\r\n"
                           "bye,Goodbye,Tschuess\r\n"
                           "only Mobile,Phone only,Nur Telefon,Vain puhelin\r\n"
                           "short Mobile,Short variant\r\n"
                           "short,Plain short,Kurz,Lyhyt\r\n"
                           "quote,\"Say \"\"yes\"\", then\nwait\",\"Sag \"\"ja\"\"\",Sano\\nkylla\r\n"
                           "greeting,Duplicate,Doppelt,Kaksi\r\n";

class LocalizationTest : public kittest::KitSceneTest
{
protected:
    void RegisterManagedClasses() override
    {
        KitSceneTest::RegisterManagedClasses();
        dorvan::RegisterClasses({&LocalizeCounter::StaticClass});
    }
    void SetUp() override
    {
        KitSceneTest::SetUp();
        // Each component class attached by these tests needs a script asset. The null check skips
        // a class that already has one, so none is created twice.
        for (dorvan::Class* klass : {LocalizeCounter::StaticClass(), Kiru::UIRootScaler::StaticClass(),
                                     Kiru::UILabel::StaticClass(), Kiru::UILocalizedText::StaticClass(),
                                     Kiru::UISpriteWidget::StaticClass(), Kiru::UISpriteAtlas::StaticClass(),
                                     Kiru::UIButton::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        // The language state, the reader's field list and the root list are statics that outlive a
        // test. They are cleared here so that the first lookup in each test starts from nothing
        // loaded.
        Localization::Reset();
        ByteReader::s_Fields = nullptr;
        Kiru::UIRootScaler::s_RootList = nullptr;
        LoaderAssets().clear();
        LoaderAsked().clear();
        LocalizeCounter::Count() = 0;
        // With the loader bound to ServeAsset, a test decides what can be loaded by filling
        // LoaderAssets before its first lookup or language change.
        Localization::loader = Localization::LoadFunction::Bind<&ServeAsset>();
    }
    void TearDown() override
    {
        // The statics are dropped before the base class takes the scene down, so they don't carry
        // this test's objects over into the next one.
        Localization::Reset();
        ByteReader::s_Fields = nullptr;
        Kiru::UIRootScaler::s_RootList = nullptr;
        KitSceneTest::TearDown();
    }
    static std::string SavedLanguage()
    {
        return LocUtf8(VornaEngine::PlayerPrefs::GetString(LocText(Localization::kLanguagePreference), LocText("<none>")));
    }
    static std::string Get(const char* key) { return LocUtf8(Localization::Get(LocText(key))); }
    // A root whose broadcasts LocalizeCounter counts.
    VornaEngine::GameObject* CountingRoot()
    {
        // Scaler and counter sit on the same object, and there is one counter per root, so one
        // broadcast adds exactly one to the count.
        VornaEngine::GameObject* root = Make("root");
        Attach<Kiru::UIRootScaler>(root);
        Attach<LocalizeCounter>(root);
        return root;
    }
};

// The loop stops at the first null. An empty line comes back as an empty string, not null, so it
// doesn't end the loop. The check after the loop confirms that null meant the end of the bytes.
std::vector<std::string> ReadLines(const std::string& bytes, bool skipEmpty)
{
    ByteReader* reader = ByteReader::New(LocBytes(bytes));
    std::vector<std::string> lines;
    while (dorvan::String* line = reader->ReadLine(skipEmpty))
        lines.push_back(LocUtf8(line));
    EXPECT_FALSE(reader->GetCanRead());
    return lines;
}

TEST_F(LocalizationTest, LinesEndAtEitherBreakByteAndSkippingDropsControlBytes)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(ReadLines("a\r\nb", true), (V{"a", "b"}));
    // The carriage return ends "a", and the line feed then ends a second, empty line. With
    // skipping on, as in the case above, that empty line disappears, so CR LF acts as a single
    // break.
    EXPECT_EQ(ReadLines("a\r\nb", false), (V{"a", "", "b"}));
    // Skipping drops the leading 0x01, tab and line feed but stops at a space, so the indentation
    // of "  x" survives. The trailing breaks add no lines.
    EXPECT_EQ(ReadLines("\x01\t\n  x\n\n", true), (V{"  x"}));
    // The break after "two" closes that line and does not start another empty one, even with
    // skipping off.
    EXPECT_EQ(ReadLines("one\rtwo\n", false), (V{"one", "two"}));
    EXPECT_EQ(ReadLines("", true), V{});
    // Bytes that are no UTF-8 still give a line.
    EXPECT_EQ(ReadLines("\xFF\xFEz", true).size(), 1u);
    EXPECT_EQ(ReadLines("caf\xC3\xA9", true), (V{"caf\xC3\xA9"}));
    // A reader over a null array is allowed and behaves like one at its end.
    EXPECT_EQ(ByteReader::New(static_cast<dorvan::Array<uint8_t>*>(nullptr))->ReadLine(true), nullptr);

    // A reader over a whole file; a file that cannot be read raises for its caller.
    folders.WriteFile("table.txt", "first\nsecond");
    ByteReader* file = ByteReader::Open(LocText(folders.PathTo("table.txt")));
    EXPECT_EQ(LocUtf8(file->ReadLine()), "first");
    EXPECT_EQ(LocUtf8(file->ReadLine()), "second");
    EXPECT_THROW(ByteReader::Open(LocText(folders.PathTo("missing.txt"))), dorvan::ManagedThrow);
    EXPECT_THROW(ByteReader::Open(LocText(folders.Path())), dorvan::ManagedThrow) << "a folder is no file";
}

// The fields are copied into std::string before ReadCSV is called again, so the collected records
// don't depend on what the reader later does with its list. Null ends the loop, both at the end of
// the bytes and when a quoted field is never closed.
std::vector<std::vector<std::string>> ReadRecords(const std::string& bytes)
{
    ByteReader* reader = ByteReader::New(LocBytes(bytes));
    std::vector<std::vector<std::string>> records;
    while (Kiru::BufferList<dorvan::String*>* fields = reader->ReadCSV())
    {
        std::vector<std::string> record;
        for (int32_t i = 0; i < fields->count; ++i)
            record.push_back(LocUtf8(fields->Get(i)));
        records.push_back(record);
    }
    return records;
}

TEST_F(LocalizationTest, RecordsKeepQuotedSeparatorsQuotesAndLineBreaks)
{
    using R = std::vector<std::vector<std::string>>;
    struct Case
    {
        const char* what;
        std::string bytes;
        R records;
    };
    // Three results are easy to misread. CR LF inside quotes gives two line breaks, because CR and
    // LF each end a line and the empty line between them is joined in: "one", "", "two" become
    // "one\n\ntwo". In "ab"cd the closing quote yields the field ab, and the raw text from just
    // after the opening quote up to the comma follows as ab"cd. An empty field is kept between
    // separators but not after the last one.
    const Case cases[] = {
        {"plain fields and CR LF", "a,b,c\r\nd,e\r\n", {{"a", "b", "c"}, {"d", "e"}}},
        {"a quoted comma and doubled quotes", "k,\"x, \"\"y\"\"\",z\n", {{"k", "x, \"y\"", "z"}}},
        {"a line break inside quotes joins the lines", "k,\"one\r\ntwo\",z\nnext,1\n",
         {{"k", "one\n\ntwo", "z"}, {"next", "1"}}},
        {"the escape text becomes a line break", "k,a\\nb\n", {{"k", "a\nb"}}},
        {"a separator at the end adds no empty field", "k,a,\n", {{"k", "a"}}},
        {"a closed quote at the end completes the record", "k,\"a\"\n", {{"k", "a"}}},
        {"a closing quote followed by text keeps the raw text", "k,\"ab\"cd,e\n", {{"k", "ab", "ab\"cd", "e"}}},
        {"an empty field between separators", "k,,v\n", {{"k", "", "v"}}},
        {"a quote left open to the end loses the record", "k,v\nx,\"never closed\n", {{"k", "v"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadRecords(c.bytes), c.records) << c.what;
}

TEST_F(LocalizationTest, PairsAreTrimmedSplitAtTheFirstEqualsAndLaterOnesWin)
{
    // Two lines survive with their own key, path and two, and name keeps its later value, Barn.
    // The comment line, the line without an equals sign, and the lines with an empty key or an
    // empty value are dropped. In path=a=b only the first equals sign splits, so the value is a=b.
    const std::string text = "// a comment = ignored\n"
                             " name = Farm \n"
                             "path=a=b\n"
                             "broken line\n"
                             "=no key\n"
                             "no value=\n"
                             "two = first\\nsecond\n"
                             "name = Barn\n";
    ByteReader::StringMap* pairs = ByteReader::New(LocBytes(text))->ReadDictionary();
    std::map<std::string, std::string> seen;
    // Copying into an ordered map makes the comparison independent of the order in which ForEach
    // visits the pairs, and also catches extra keys.
    pairs->ForEach([&](dorvan::String* k, dorvan::String* v) { seen[LocUtf8(k)] = LocUtf8(v); });
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"name", "Barn"}, {"path", "a=b"}, {"two", "first\nsecond"}}));
}

TEST_F(LocalizationTest, TablesGiveTheLanguagesTextWithVariantsFirstAndKeysAsTheLastResort)
{
    LoaderAssets()[Localization::kDefaultTableName] = kTable;
    CountingRoot();
    // First use: the default table, the default language (none saved yet).
    EXPECT_EQ(Get("bye"), "Goodbye");
    EXPECT_EQ(LocUtf8(Localization::GetLanguage()), "English");
    ASSERT_NE(Localization::GetLanguages(), nullptr);
    std::vector<std::string> names;
    for (size_t i = 0; i < Localization::GetLanguages()->Length(); ++i)
        names.push_back(LocUtf8(Localization::GetLanguages()->Data()[i]));
    EXPECT_EQ(names, (std::vector<std::string>{"English", "Deutsch", "Suomi"})) << "the byte-order mark stays out";
    // The table holds two "greeting" rows. The first one stays in use and the second is reported
    // once. "greeting Mobile" is a key of its own and does not count as a duplicate.
    EXPECT_EQ(CountContaining("Unable to add 'greeting'"), 1) << "a duplicate key is reported";

    struct Lookup
    {
        const char* language;
        const char* key;
        const char* text;
    };
    // A lookup tries the " Mobile" row, then the plain row, then returns the key, and a row too
    // short for the language counts as a miss. For "short" in Deutsch, column 1, the variant row
    // has just column 0, so the plain row's "Kurz" is used. For "bye" in Suomi, column 2, the row
    // ends at column 1 and there is no variant, so "bye" comes back. The "quote" rows cover both a
    // real line break and the two-character escape.
    const Lookup lookups[] = {
        {"English", "greeting", "Hi"},  // the variant row first; the duplicate row lost
        {"English", "quote", "Say \"yes\", then\nwait"},
        {"English", "only", "Phone only"},
        {"English", "missing", "missing"},
        {"Deutsch", "greeting", "Servus"},
        {"Deutsch", "bye", "Tschuess"},
        {"Deutsch", "short", "Kurz"},  // the variant row lacks the column: the plain key's text
        {"Deutsch", "quote", "Sag \"ja\""},
        {"Suomi", "bye", "bye"},  // the row lacks the column: the key
        {"Suomi", "quote", "Sano\nkylla"},
    };
    for (const Lookup& l : lookups)
    {
        Localization::SetLanguage(LocText(l.language));
        EXPECT_EQ(Get(l.key), l.text) << l.language << " " << l.key;
    }
    EXPECT_TRUE(Localization::Exists(LocText("only"))) << "known through its variant";
    EXPECT_TRUE(Localization::Exists(LocText("bye")));
    EXPECT_FALSE(Localization::Exists(LocText("missing")));
    // Switching between languages of the table moves to another column and loads nothing, so the
    // loader's log still has its single entry after the whole loop.
    EXPECT_EQ(LoaderAsked(), (std::vector<std::string>{Localization::kDefaultTableName})) << "the table is read once";
}

TEST_F(LocalizationTest, ALanguageChangeIsSavedAndBroadcastOnce)
{
    LoaderAssets()[Localization::kDefaultTableName] = kTable;
    // The preference must be written before the first lookup, because that lookup loads the table
    // and picks the starting language.
    VornaEngine::PlayerPrefs::SetString(LocText(Localization::kLanguagePreference), LocText("Deutsch"));
    CountingRoot();
    EXPECT_EQ(Get("greeting"), "Servus") << "the saved language is the first one used";
    // Choosing the saved language during the first lookup already broadcasts, so the later counts
    // start from 1, not 0.
    EXPECT_EQ(LocalizeCounter::Count(), 1);

    Localization::SetLanguage(LocText("Suomi"));
    EXPECT_EQ(SavedLanguage(), "Suomi");
    EXPECT_EQ(LocalizeCounter::Count(), 2);
    Localization::SetLanguage(LocText("Suomi"));
    EXPECT_EQ(LocalizeCounter::Count(), 2) << "the current language again does nothing";

    // A language the table lacks: nothing selected, no broadcast, the keys come back unchanged.
    Localization::SetLanguage(LocText("Klingon"));
    EXPECT_EQ(LocalizeCounter::Count(), 2);
    // An index of -1 means that no column is selected. The table stays loaded, yet lookups can no
    // longer take a text from it and fall through to the key.
    EXPECT_EQ(Localization::languageIndex, -1);
    EXPECT_EQ(Get("greeting"), "greeting");
    EXPECT_EQ(SavedLanguage(), "Suomi") << "only a selected language is saved";
}

TEST_F(LocalizationTest, WithoutATableTheLanguagesOwnPairsAreUsed)
{
    LoaderAssets()["Deutsch"] = "greeting = Guten Tag\nfarm = Hof\n";
    CountingRoot();
    Localization::SetLanguage(LocText("Deutsch"));
    // The order matters here: the table is asked for first, and the language's own asset is tried
    // after that request finds nothing.
    EXPECT_EQ(LoaderAsked(), (std::vector<std::string>{Localization::kDefaultTableName, "Deutsch"}));
    EXPECT_EQ(Get("greeting"), "Guten Tag");
    EXPECT_EQ(Get("unknown"), "unknown");
    EXPECT_EQ(SavedLanguage(), "Deutsch");
    EXPECT_EQ(LocalizeCounter::Count(), 1);
    ASSERT_NE(Localization::GetLanguages(), nullptr);
    // Without a table header there is just one known language, the one whose pairs were loaded.
    ASSERT_EQ(Localization::GetLanguages()->Length(), 1u);

    // Another language with no asset of its own: the pairs in use stay.
    Localization::SetLanguage(LocText("Suomi"));
    EXPECT_EQ(Get("farm"), "Hof");

    // Set from a text asset's bytes replaces the pairs and broadcasts.
    const int broadcasts = LocalizeCounter::Count();
    // The count is compared with the value taken just before, so the result holds whatever the
    // failed change to Suomi did. Set replaces the pairs and does not merge them, which is why
    // "farm" falls back to its key afterwards.
    Localization::Set(LocText("Pirate"), LocBytes("greeting = Ahoy\n"));
    EXPECT_EQ(LocalizeCounter::Count(), broadcasts + 1);
    EXPECT_EQ(Get("greeting"), "Ahoy");
    EXPECT_EQ(Get("farm"), "farm");
    EXPECT_EQ(SavedLanguage(), "Pirate");
}

TEST_F(LocalizationTest, NothingToLoadLeavesKeysAndForgetsAnEmptyLanguage)
{
    VornaEngine::PlayerPrefs::SetString(LocText(Localization::kLanguagePreference), LocText("Gone"));
    // The saved language has no asset and there is no table, so the lookup finds nothing and
    // returns its key without raising an error.
    EXPECT_EQ(Get("greeting"), "greeting");
    EXPECT_FALSE(Localization::Exists(LocText("greeting")));
    // Table bytes that hold no header load nothing.
    EXPECT_FALSE(Localization::LoadCSV(LocBytes("only one cell\n")));
    EXPECT_FALSE(Localization::LoadCSV(static_cast<dorvan::Array<uint8_t>*>(nullptr)));
    Localization::SetLanguage(LocText(""));
    EXPECT_EQ(SavedLanguage(), "<none>") << "an empty language that fails removes the saved one";
}

TEST_F(LocalizationTest, AnAssignedTableCountsAsLoaded)
{
    auto* table = Localization::Table::New();
    // Unlike a line of the comma-separated table, the stored header leaves out the key column.
    // Index 0 is English and 1 is Deutsch, and each row's array has to use the same order, so
    // "yes" in Deutsch reads row element 1, "Ja".
    auto* header = dorvan::NewArrayOf<dorvan::String*>(2);
    header->Data()[0] = LocText("English");
    header->Data()[1] = LocText("Deutsch");
    table->Set(LocText(Localization::kHeaderKey), header);
    auto* row = dorvan::NewArrayOf<dorvan::String*>(2);
    row->Data()[0] = LocText("Yes");
    row->Data()[1] = LocText("Ja");
    table->Set(LocText("yes"), row);
    Localization::SetDictionary(table);
    EXPECT_TRUE(Localization::tableLoaded);
    Localization::SetLanguage(LocText("Deutsch"));
    EXPECT_EQ(Get("yes"), "Ja");
    EXPECT_TRUE(LoaderAsked().empty()) << "nothing is loaded over an assigned table";
    EXPECT_EQ(Localization::GetDictionary(), table);
    // Assigning null clears the loaded flag as well, so the flag follows whether a table is
    // assigned.
    Localization::SetDictionary(nullptr);
    EXPECT_FALSE(Localization::tableLoaded);
}

TEST_F(LocalizationTest, FormatFillsNumberedPlaceholders)
{
    // Doubled braces stand for literal ones, so {{{0}}} reads as an opening brace, placeholder 0
    // and a closing brace, giving {12}. The "bad" text leaves its placeholder open so that
    // formatting raises an error.
    LoaderAssets()["English"] = "coins = {0} coins for {1}, {{{0}}}\nbad = {2\n";
    Localization::SetLanguage(LocText("English"));
    auto* arguments = dorvan::NewArrayOf<dorvan::Object*>(2);
    arguments->Data()[0] = dorvan::BoxValue<int32_t>(12);
    arguments->Data()[1] = LocText("Ann");
    EXPECT_EQ(LocUtf8(Localization::Format(LocText("coins"), arguments)), "12 coins for Ann, {12}");
    EXPECT_ANY_THROW(Localization::Format(LocText("bad"), arguments));
    // "{5}" is not a known key, so the lookup hands it back and it becomes the format text itself.
    // Index 5 then lies beyond the two arguments.
    EXPECT_ANY_THROW(Localization::Format(LocText("{5}"), arguments)) << "an index beyond the arguments";
}

TEST_F(LocalizationTest, ALocalizedLabelIsRelabelledOnALanguageChange)
{
    LoaderAssets()[Localization::kDefaultTableName] = kTable;
    VornaEngine::GameObject* root = CountingRoot();
    VornaEngine::GameObject* title = Make("title", root);
    Kiru::UILabel* label = Attach<Kiru::UILabel>(title);
    // The text is set before the localising component runs and no key is given, so the component
    // adopts "bye" as its key in the first frame.
    label->set_text(LocText("bye"));
    Kiru::UILocalizedText* localized = Attach<Kiru::UILocalizedText>(title);
    RunFrame(0.1);
    EXPECT_EQ(LocUtf8(label->get_text()), "Goodbye");
    EXPECT_EQ(LocUtf8(localized->key), "bye") << "the label's text became the key";

    Localization::SetLanguage(LocText("Deutsch"));
    // No frame runs in between: the broadcast inside SetLanguage relabels the widget before the
    // call returns.
    EXPECT_EQ(LocUtf8(label->get_text()), "Tschuess");

    // Inactive during a change, it catches up when it is enabled again.
    title->SetActive(false);
    Localization::SetLanguage(LocText("English"));
    // The broadcast does not reach the inactive object, so the German text stays until enabling
    // the object makes the component look its key up again.
    EXPECT_EQ(LocUtf8(label->get_text()), "Tschuess");
    title->SetActive(true);
    EXPECT_EQ(LocUtf8(label->get_text()), "Goodbye");

    // An empty text changes nothing; a key the table lacks shows itself.
    localized->SetLocalizedValue(LocText(""));
    EXPECT_EQ(LocUtf8(label->get_text()), "Goodbye");
    // Set puts a single pair in use, so "bye" no longer resolves although the table loaded earlier
    // had it, and the label shows the key.
    Localization::Set(LocText("Pairs"), LocBytes("other = x\n"));
    EXPECT_EQ(LocUtf8(label->get_text()), "bye");
}

TEST_F(LocalizationTest, ALocalizedSpriteRenamesTheSpriteAndItsButtonsNormalSprite)
{
    // With no table served, each language loads its own pairs, and the text found under "flag" is
    // used as a sprite name.
    LoaderAssets()["English"] = "flag = flag_en\n";
    LoaderAssets()["Deutsch"] = "flag = flag_de\n";
    VornaEngine::GameObject* root = CountingRoot();
    Kiru::UISpriteAtlas* atlas = Attach<Kiru::UISpriteAtlas>(Make("atlas"));
    // The atlas gets a sprite for each translated name, so both languages lead to a sprite that
    // exists.
    for (const char* name : {"flag_en", "flag_de"})
    {
        Kiru::UISpriteInfo* info = Kiru::UISpriteInfo::New();
        info->name = LocText(name);
        info->SetRect(0, 0, 6, 4);
        atlas->sprites->Add(info);
    }
    VornaEngine::GameObject* flag = Make("flag", root);
    Kiru::UISpriteWidget* sprite = Attach<Kiru::UISpriteWidget>(flag);
    sprite->SetAtlas(atlas);
    sprite->SetSpriteName(LocText("flag_en"));
    Attach<VornaEngine::BoxCollider>(flag);
    Kiru::UIButton* button = Attach<Kiru::UIButton>(flag);
    Kiru::UILocalizedText* localized = Attach<Kiru::UILocalizedText>(flag);
    // The key is given before the first frame, so the component looks up "flag" and has no need to
    // take a key from its widget.
    localized->key = LocText("flag");
    Localization::SetLanguage(LocText("English"));
    RunFrame(0.1);
    EXPECT_EQ(LocUtf8(sprite->GetSpriteName()), "flag_en");

    Localization::SetLanguage(LocText("Deutsch"));
    EXPECT_EQ(LocUtf8(sprite->GetSpriteName()), "flag_de");
    // The button stores a normal sprite of its own beside the widget's current one, so both have
    // to be renamed for the two to agree after a language change.
    EXPECT_EQ(LocUtf8(button->GetNormalSprite()), "flag_de");
}
}  // namespace
