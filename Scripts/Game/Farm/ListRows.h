#pragma once

// The rows of the game's lists: EntryRow and EntryRowAlt (the entry list's two tabs, a name and seven
// values) and ItemRow (the item list: a text and the kind's caption). The labels come with the prefab.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace FarmGame
{
class EntryRow : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(EntryRow)
public:
    static EntryRow* Instance;
    Kiru::UILabel* label1;
    Kiru::UILabel* label2;
    Kiru::UILabel* label3;
    Kiru::UILabel* label4;
    Kiru::UILabel* label5;
    Kiru::UILabel* label6;
    Kiru::UILabel* label7;
    Kiru::UILabel* label8;

    void Awake() { Instance = this; }
    void Fill(dorvan::String* t1, dorvan::String* t2, dorvan::String* t3, dorvan::String* t4, dorvan::String* t5,
              dorvan::String* t6, dorvan::String* t7, dorvan::String* t8);
};

class EntryRowAlt : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(EntryRowAlt)
public:
    static EntryRowAlt* Instance;
    Kiru::UILabel* label1;
    Kiru::UILabel* label2;
    Kiru::UILabel* label3;
    Kiru::UILabel* label4;
    Kiru::UILabel* label5;
    Kiru::UILabel* label6;
    Kiru::UILabel* label7;
    Kiru::UILabel* label8;

    void Awake() { Instance = this; }
    void Fill(dorvan::String* t1, dorvan::String* t2, dorvan::String* t3, dorvan::String* t4, dorvan::String* t5,
              dorvan::String* t6, dorvan::String* t7, dorvan::String* t8);
};

class ItemRow : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ItemRow)
public:
    Kiru::UILabel* kindLabel;
    Kiru::UILabel* textLabel;

    // The text; a kind 1-7 also sets its caption, any other kind keeps the caption.
    void Fill(int32_t kind, dorvan::String* text);
};
}  // namespace FarmGame
