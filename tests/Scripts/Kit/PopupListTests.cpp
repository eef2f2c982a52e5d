// The popup list in the block font: the drop-down built while open (background, highlight, one label per
// item), picking by press and by keys, closing, the change notification, and a missing highlight sprite.

#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Scripts/Engine/Rendering/Camera.h"
#include "Scripts/Kit/Input/UICamera.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "Scripts/Kit/Interaction/UIPopupList.h"
#include "Scripts/Kit/Interaction/UIToggle.h"
#include "Scripts/Kit/Interaction/UITypewriterEffect.h"
#include "Scripts/Kit/Text/Localization.h"
#include "Scripts/Kit/Events/UIEventRelay.h"
#include "Scripts/Kit/Drawing/UIPanel.h"
#include "Scripts/Kit/UI/UISpriteAtlas.h"
#include "Scripts/Kit/UI/UISpriteWidget.h"
#include "Scripts/Kit/UI/UITextureWidget.h"
#include "tests/Scripts/Kit/TextTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Kiru::UIPopupList;

std::vector<std::string>& PopupLog()
{
    static std::vector<std::string> log;
    return log;
}

void RecordPopupChange()
{
    PopupLog().push_back(dorvan::ToUtf8(UIPopupList::s_Current->GetValue()));
}

class PopupListTest : public kittest::TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        Install<PhysicsManager>(kPhysicsManager);
        Install<Physics2DSettings>(kPhysics2DSettings);
        for (dorvan::Class* klass : {UIPopupList::StaticClass(), Kiru::UILanguageSelection::StaticClass(),
                                     Kiru::UISavedOption::StaticClass(), Kiru::UISpriteWidget::StaticClass(),
                                     Kiru::UITextureWidget::StaticClass(), Kiru::UIPanel::StaticClass(),
                                     Kiru::UISpriteAtlas::StaticClass(), Kiru::UILabel::StaticClass(),
                                     Kiru::UIEventRelay::StaticClass()})
            if (manager->FindScriptAssetForClass(klass) == nullptr)
                CreateScriptAssetForClass(klass);
        PopupLog().clear();
        UIPopupList::s_Current = nullptr;
        atlas = Attach<Kiru::UISpriteAtlas>(Make("atlas"));
        Sprite("bg", 2);
        Sprite("hl", 1);
        panel = Attach<Kiru::UIPanel>(Make("panel"));
        Kiru::UITextureWidget* face = Attach<Kiru::UITextureWidget>(Make("popup", panel->GetGameObject()));
        face->SetDimensions(100, 20);
        popup = Attach<UIPopupList>(face->GetGameObject());
        popup->atlas = atlas;
        popup->bitmapFont = font;
        popup->fontSize = kittest::kBlockCharSize;  // the font's own size: labels at scale 1
        popup->backgroundSprite = dorvan::NewStringUtf8("bg");
        popup->highlightSprite = dorvan::NewStringUtf8("hl");
        popup->position = UIPopupList::Below;
        popup->isAnimated = false;
        for (const char* item : {"one", "two", "three"})
            popup->AddItem(dorvan::NewStringUtf8(item));
        Kiru::EventDelegate::Add(popup->onChange, Kiru::EventDelegate::Callback::Bind<&RecordPopupChange>());
    }
    void Sprite(const char* name, int32_t border)
    {
        Kiru::UISpriteInfo* info = Kiru::UISpriteInfo::New();
        info->name = dorvan::NewStringUtf8(name);
        info->SetRect(0, 0, 16, 16);
        info->SetBorder(border, border, border, border);
        atlas->sprites->Add(info);
    }
    void TearDown() override
    {
        Kiru::Localization::Reset();
        TextTest::TearDown();
    }
    static void LoadTable(const std::string& csv)
    {
        auto* bytes = dorvan::NewArrayOf<uint8_t>(csv.size());
        std::copy(csv.begin(), csv.end(), bytes->Data());
        ASSERT_TRUE(Kiru::Localization::LoadCSV(bytes));
    }
    std::string Value() { return popup->GetValue() == nullptr ? "(none)" : dorvan::ToUtf8(popup->GetValue()); }
    Kiru::UILabel* Label(int32_t i) { return (*popup->m_Labels)[i]; }

    Kiru::UISpriteAtlas* atlas = nullptr;
    Kiru::UIPanel* panel = nullptr;
    UIPopupList* popup = nullptr;
};

TEST_F(PopupListTest, OpensWithItsItemsAndPicksOnPressAndByKeys)
{
    popup->Start();
    EXPECT_EQ(Value(), "one") << "started with the first item";
    EXPECT_EQ(PopupLog(), (std::vector<std::string>{"one"}));

    popup->OnClick();
    ASSERT_TRUE(popup->GetIsOpen());
    ASSERT_EQ(popup->m_Labels->Count(), 3);
    EXPECT_EQ(dorvan::ToUtf8(popup->m_DropDown->GetName()), UIPopupList::kDropDownName);
    EXPECT_EQ(popup->m_DropDown->GetTransform()->GetParent(), panel->GetTransform()) << "beside the popup, under its parent";
    EXPECT_EQ(dorvan::ToUtf8(Label(1)->get_text()), "two");
    EXPECT_EQ(popup->m_HighlightedLabel, Label(0));
    // Labels stack downwards by the font size and the padding; the highlight sits on the first one.
    EXPECT_FLOAT_EQ(Label(0)->GetTransform()->GetLocalPosition().y, -4.0f);
    EXPECT_FLOAT_EQ(Label(1)->GetTransform()->GetLocalPosition().y, -4.0f - 10.0f - 4.0f);
    EXPECT_FLOAT_EQ(popup->m_Highlight->GetTransform()->GetLocalPosition().y, -4.0f + 1.0f);
    EXPECT_EQ(popup->m_Background->GetHeight(), 3 * (10 + 4) + 4 + 2 * 2);

    // Pressing an item sets the value and notifies once; its click closes the list.
    PopupLog().clear();
    popup->OnItemPress(Label(2)->GetGameObject(), true);
    EXPECT_EQ(Value(), "three");
    EXPECT_EQ(PopupLog(), (std::vector<std::string>{"three"}));
    popup->OnItemClick(Label(2)->GetGameObject());
    EXPECT_FALSE(popup->GetIsOpen());

    // A second tap on the popup closes an open list.
    popup->OnClick();
    EXPECT_TRUE(popup->GetIsOpen());
    EXPECT_EQ(popup->m_HighlightedLabel, Label(2)) << "the current value is highlighted";
    popup->OnClick();
    EXPECT_FALSE(popup->GetIsOpen());

    // Keys: down with nothing highlighted picks index 1; up on the first item does nothing; escape closes.
    struct Key
    {
        int32_t code;
        const char* expected;
    };
    popup->OnClick();
    popup->m_HighlightedLabel = nullptr;
    PopupLog().clear();
    const Key keys[] = {{274, "two"}, {274, "three"}, {274, "three"}, {273, "two"}, {273, "one"}, {273, "one"}};
    for (const Key& key : keys)
    {
        popup->OnKey(key.code);
        EXPECT_EQ(Value(), key.expected) << key.code;
    }
    EXPECT_EQ(PopupLog(), (std::vector<std::string>{"two", "three", "two", "one"}));
    popup->OnKey(27);
    EXPECT_FALSE(popup->GetIsOpen());

    // Writing the same value notifies again; writing none stores none without notifying.
    PopupLog().clear();
    popup->SetValue(dorvan::NewStringUtf8("one"));
    popup->SetValue(nullptr);
    EXPECT_EQ(PopupLog(), (std::vector<std::string>{"one"}));
    EXPECT_EQ(Value(), "(none)");
}

TEST_F(PopupListTest, AMissingHighlightSpriteLeavesThePartlyBuiltListOpenUntilClosed)
{
    popup->highlightSprite = dorvan::NewStringUtf8("not in the atlas");
    popup->Show();
    EXPECT_TRUE(popup->GetIsOpen());
    EXPECT_EQ(popup->m_Labels->Count(), 0) << "no item labels past the highlight";
    EXPECT_EQ(CountContaining("not in the atlas"), 0);
    // The arrow keys find no label to move to; Close takes the drop-down away.
    const std::string before = Value();
    popup->OnKey(274);
    popup->OnKey(273);
    EXPECT_EQ(Value(), before);
    popup->Close();
    EXPECT_FALSE(popup->GetIsOpen());

    // Without items or without a font the list does not open.
    popup->highlightSprite = dorvan::NewStringUtf8("hl");
    popup->bitmapFont = nullptr;
    popup->Show();
    EXPECT_FALSE(popup->GetIsOpen());
    popup->bitmapFont = font;
    popup->Clear();
    popup->Show();
    EXPECT_FALSE(popup->GetIsOpen());
}
// Localized items show their texts while the value keeps the key; a label shows the choice; the language
// chooser lists the table's languages and switches the language on a pick.
TEST_F(PopupListTest, LocalizedItemsAndTheLanguageChooser)
{
    Kiru::Localization::Reset();
    LoadTable("KEY,English,Deutsch\none,One,Eins\ntwo,Two,Zwei\nthree,Three,Drei\n");
    Kiru::Localization::SetLanguage(dorvan::NewStringUtf8("English"));
    popup->isLocalized = true;
    Kiru::UILabel* shown = Attach<Kiru::UILabel>(Make("shown"));
    Kiru::EventDelegate::Add(popup->onChange, Kiru::EventDelegate::Callback::Bind<&Kiru::UILabel::ShowPopupSelection>(shown));
    popup->Start();
    EXPECT_EQ(dorvan::ToUtf8(shown->get_text()), "One");
    popup->Show();
    ASSERT_EQ(popup->m_Labels->Count(), 3);
    EXPECT_EQ(dorvan::ToUtf8(Label(1)->get_text()), "Two");
    popup->OnItemPress(Label(1)->GetGameObject(), true);
    EXPECT_EQ(Value(), "two") << "the value keeps the key";
    EXPECT_EQ(dorvan::ToUtf8(shown->get_text()), "Two");
    popup->Close();

    // The language chooser: its items become the languages, and a pick switches the language.
    UIPopupList* languages = Attach<UIPopupList>(Make("languages", panel->GetGameObject()));
    languages->atlas = atlas;
    languages->bitmapFont = font;
    languages->backgroundSprite = dorvan::NewStringUtf8("bg");
    languages->highlightSprite = dorvan::NewStringUtf8("hl");
    languages->isAnimated = false;
    auto* chooser = Attach<Kiru::UILanguageSelection>(languages->GetGameObject());
    chooser->Start();
    ASSERT_EQ(languages->items->Count(), 2);
    EXPECT_EQ(dorvan::ToUtf8((*languages->items)[1]), "Deutsch");
    EXPECT_EQ(dorvan::ToUtf8(languages->GetValue()), "English");
    languages->SetValue(dorvan::NewStringUtf8("Deutsch"));
    EXPECT_EQ(dorvan::ToUtf8(Kiru::Localization::GetLanguage()), "Deutsch");
    popup->OnLocalize();
    EXPECT_EQ(dorvan::ToUtf8(shown->get_text()), "Zwei") << "the popup re-notifies on a language change";
}
// Opening above puts the drop-down's top at the popup's top edge plus the list's height; a saved option
// restores the popup's value and stores each new choice.
TEST_F(PopupListTest, OpensAboveWhenAskedAndKeepsItsChoiceInThePreferences)
{
    popup->position = UIPopupList::Above;
    popup->Show();
    ASSERT_TRUE(popup->GetIsOpen());
    // Bounds of the 100 x 20 face around its centre: y from -10 to 10; three items of 10 + 4 below a 4
    // padding end at y = -46, and the 2-unit bottom border takes it to -48.
    const VornaEngine::Vector3 at = popup->m_DropDown->GetTransform()->GetLocalPosition();
    EXPECT_FLOAT_EQ(at.x, -50.0f);
    EXPECT_FLOAT_EQ(at.y, 10.0f - (-48.0f) - 2.0f);
    popup->Close();

    dorvan::String* key = dorvan::NewStringUtf8("kit.popup");
    VornaEngine::PlayerPrefs::SetString(key, dorvan::NewStringUtf8("three"));
    popup->GetGameObject()->SetActive(false);
    auto* option = Attach<Kiru::UISavedOption>(popup->GetGameObject());
    option->keyName = key;
    PopupLog().clear();
    popup->GetGameObject()->SetActive(true);
    EXPECT_EQ(Value(), "three");
    EXPECT_EQ(PopupLog(), (std::vector<std::string>{"three"}));
    popup->Show();
    popup->OnItemPress(Label(0)->GetGameObject(), true);
    EXPECT_EQ(dorvan::ToUtf8(VornaEngine::PlayerPrefs::GetString(key)), "one");
}
// Auto placement asks the event camera of the popup's layer: in the lower half of its view the list opens
// above, in the upper half below.
TEST_F(PopupListTest, AutoPlacementFollowsTheHalfOfTheViewThePopupIsIn)
{
    CreateScreenManager();
    GetScreenManager()->SetScreenSize(128, 128);
    VornaEngine::GameObject* eye = Make("eye");
    auto* camera = eye->AddComponent<VornaEngine::Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(64.0f);
    camera->SetCullingMask(-1);
    eye->GetTransform()->SetPosition(VornaEngine::Vector3(0, 0, -100));
    Kiru::UICamera* events = Attach<Kiru::UICamera>(eye);
    if (Kiru::UICamera::eventCameras == nullptr || !Kiru::UICamera::eventCameras->Contains(events))
        events->OnEnable();
    popup->position = UIPopupList::Auto;
    struct Case
    {
        float y;
        bool above;
    };
    for (const Case& c : {Case{-40.0f, true}, Case{40.0f, false}})
    {
        popup->GetTransform()->SetLocalPosition(VornaEngine::Vector3(0, c.y, 0));
        popup->Show();
        if (!popup->GetIsOpen())
        {
            ADD_FAILURE() << "not opened at " << c.y;
            break;
        }
        const float y = popup->m_DropDown->GetTransform()->GetLocalPosition().y;
        // Below: the drop-down's top at the popup's bottom edge; above: lifted over its top edge.
        EXPECT_FLOAT_EQ(y, c.above ? c.y + 10.0f + 48.0f - 2.0f : c.y - 10.0f) << c.y;
        popup->Close();
    }
    ReleaseScreenManager();
}

// The font a list's labels use, as older code set and read it, and the one font an edit leaves.
TEST_F(PopupListTest, TheAssignedFontAndTheFontAnEditKeeps)
{
    EXPECT_EQ(popup->GetAssignedFont(), font);
    popup->bitmapFont = nullptr;
    popup->font = font;
    EXPECT_EQ(popup->GetAssignedFont(), font) << "the older font field is read last";
    popup->SetAssignedFont(atlas);
    EXPECT_EQ(popup->font, font) << "an object that is no font changes nothing";
    popup->SetAssignedFont(font);
    EXPECT_EQ(popup->bitmapFont, font);
    EXPECT_EQ(popup->font, nullptr) << "assigning clears the older field";

    popup->m_UseDynamicFont = true;
    popup->OnValidate();
    EXPECT_EQ(popup->bitmapFont, font) << "a plain bitmap font without a dynamic one stays";
    EXPECT_FALSE(popup->m_UseDynamicFont);
    popup->bitmapFont = nullptr;
    popup->OnValidate();
    EXPECT_TRUE(popup->m_UseDynamicFont) << "with neither font the dynamic one is the choice";
    EXPECT_EQ(popup->bitmapFont, nullptr);
}

// A popup at the top of its hierarchy has no parent to open its drop-down under: opening it raises the
// runtime's null-reference error and leaves it closed.
TEST_F(PopupListTest, APopupWithoutAParentRaisesInsteadOfOpening)
{
    popup->GetTransform()->SetParent(nullptr);
    popup->m_Panel = panel;
    EXPECT_THROW(popup->Show(), dorvan::ManagedThrow);
    EXPECT_FALSE(popup->GetIsOpen());
}
}  // namespace
