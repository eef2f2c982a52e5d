/*
 * Writes texts into the labels of list rows and registers the three row classes with the runtime.
 * The two entry row classes have the same eight labels, so they share one fill template and one
 * registration macro, and a change to either reaches both. ItemRow stands apart, with a free text
 * and a caption chosen by kind.
 */
#include "Scripts/Game/Farm/ListRows.h"

#include "Scripts/Game/GameAssembly.h"
#include "Scripts/Game/GameLiterals.h"
#include "Scripts/Kit/Text/UILabel.h"

namespace FarmGame
{
// Each entry row class has its own static, so setting one does not affect the other.
EntryRow* EntryRow::Instance = nullptr;
EntryRowAlt* EntryRowAlt::Instance = nullptr;

namespace
{
// EntryRow and EntryRowAlt: label k gets text k; a missing label ends the fill there.
template<class Row>
void FillEntryRow(Row* row, dorvan::String* const (&texts)[8])
{
    // The array order ties text k to label k. If label3 is null, labels 1 and 2 already have their
    // new texts when the null check raises, and labels 4 to 8 keep their old ones.
    Kiru::UILabel* const labels[8] = {row->label1, row->label2, row->label3, row->label4,
                                      row->label5, row->label6, row->label7, row->label8};
    for (int i = 0; i < 8; ++i)
        dorvan::NullCheck(labels[i])->set_text(texts[i]);
}
}  // namespace

void EntryRow::Fill(dorvan::String* t1, dorvan::String* t2, dorvan::String* t3, dorvan::String* t4,
                    dorvan::String* t5, dorvan::String* t6, dorvan::String* t7, dorvan::String* t8)
{
    FillEntryRow(this, {t1, t2, t3, t4, t5, t6, t7, t8});
}

void EntryRowAlt::Fill(dorvan::String* t1, dorvan::String* t2, dorvan::String* t3, dorvan::String* t4,
                       dorvan::String* t5, dorvan::String* t6, dorvan::String* t7, dorvan::String* t8)
{
    FillEntryRow(this, {t1, t2, t3, t4, t5, t6, t7, t8});
}

void ItemRow::Fill(int32_t kind, dorvan::String* text)
{
    // The text is written before the kind is looked at, so it appears for any kind. A kind outside
    // 1-7 leaves the caption as it was, which matters when a row is filled again; kind 3 gives
    // "Corn".
    dorvan::NullCheck(textLabel)->set_text(text);
    if (kind >= 1 && kind <= Literals::kKindCount)
        dorvan::NullCheck(kindLabel)->set_text(dorvan::NewStringUtf8(Literals::kKindNames[kind - 1]));
}

// Expects the registration variable c of the surrounding class definition. The last entry has no
// semicolon because the place of use supplies it. A ninth label would need an entry here as well
// as in FillEntryRow and both Fill signatures.
#define FARM_ENTRY_ROW_FIELDS(Row)        \
    c.StaticField("Instance", &Row::Instance); \
    c.Field("label1", &Row::label1);      \
    c.Field("label2", &Row::label2);      \
    c.Field("label3", &Row::label3);      \
    c.Field("label4", &Row::label4);      \
    c.Field("label5", &Row::label5);      \
    c.Field("label6", &Row::label6);      \
    c.Field("label7", &Row::label7);      \
    c.Field("label8", &Row::label8);      \
    c.Method<&Row::Awake>("Awake");       \
    c.Method<&Row::Fill>("Fill")

DORVAN_DEFINE_CLASS(EntryRow, "", "EntryRow", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&EntryRow::Ctor>();
    FARM_ENTRY_ROW_FIELDS(EntryRow);
}

DORVAN_DEFINE_CLASS(EntryRowAlt, "", "EntryRowAlt", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    c.Constructor<&EntryRowAlt::Ctor>();
    FARM_ENTRY_ROW_FIELDS(EntryRowAlt);
}
#undef FARM_ENTRY_ROW_FIELDS

DORVAN_DEFINE_CLASS(ItemRow, "", "ItemRow", kGameAssemblyName, VornaEngine::ScriptBehaviour)
{
    // Unlike the entry rows, this class registers no Instance and no Awake.
    c.Constructor<&ItemRow::Ctor>();
    c.Field("kindLabel", &ItemRow::kindLabel);
    c.Field("textLabel", &ItemRow::textLabel);
    c.Method<&ItemRow::Fill>("Fill");
}
}  // namespace FarmGame
