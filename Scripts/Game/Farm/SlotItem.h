#pragma once

// The values of one farm slot (SlotItem on the home field's slots, SlotItemB on the second view's) and
// the farm-wide values that the last woken SlotItem carries (its Instance): level, rate, product,
// bonus and the bonus tables. ToolPanel shows the four level icons and sets the farm-wide level.

#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Scripts/Engine/Objects/GameObject.h"

namespace FarmGame
{
class SlotItem : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SlotItem)
public:
    static SlotItem* Instance;

    // Farm-wide (read and written through Instance).
    float level;
    float rate;
    // The kind of every growing slot the server reported, in the order reported; it only grows.
    dorvan::List<int32_t>* kindList;
    dorvan::List<float>* bonusValues;
    dorvan::List<float>* bonusKinds;
    float product;
    float bonus;

    // Per slot.
    float unitValue;
    float amount;
    int32_t kind;
    int32_t state;
    int32_t slotNumber;
    bool planted;
    bool marked;
    int32_t actionFlag;
    dorvan::String* info;

    void Ctor();
    void Awake() { Instance = this; }
    // Reads the slot number from the object's name; a slot 0-19 shows the empty-slot sprite.
    void Start();
    void Reset();
    void SetDone() { planted = true; }
    void SetFlag() { actionFlag = 1; }
    dorvan::String* GetInfo() { return info; }
    // The text as a decimal number; FormatException keeps the old amount.
    void SetAmount(dorvan::String* text);
    void SetValue(float value);
    void SetUnitValue(float value);
    void SetProduct(float value);
    void SetBonus(float value);
    void SetLevel(int32_t value) { level = static_cast<float>(value); }
    void ComputeProduct() { SetProduct(level * rate); }
    // With 20 or more kinds listed: the bonus of the smallest kind m is entry m - 1 of bonusValues, when
    // m is one of bonusKinds.
    void ComputeBonus();

    int32_t GetSlotNumber() { return slotNumber; }
    void SetSlotNumber(int32_t value) { slotNumber = value; }
    bool GetPlanted() { return planted; }
    void SetPlanted(bool value) { planted = value; }
    bool GetMarked() { return marked; }
    void SetMarked(bool value) { marked = value; }
    int32_t GetActionFlag() { return actionFlag; }
    void SetActionFlag(int32_t value) { actionFlag = value; }
    int32_t GetKind() { return kind; }
    void SetKind(int32_t value) { kind = value; }
    void SetInfo(dorvan::String* value) { info = value; }
    void SetState(int32_t value) { state = value; }
    float GetUnitValue() { return unitValue; }
    float GetAmount() { return amount; }
};

class SlotItemB : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(SlotItemB)
public:
    static SlotItemB* Instance;

    float amount;
    int32_t kind;
    int32_t state;
    int32_t slotNumber;
    bool planted;
    bool marked;
    int32_t actionFlag;
    dorvan::String* info;

    void Awake() { Instance = this; }
    void Start();
    void Reset();
    void MarkPlaced() { planted = true; }
    void SetFlag() { actionFlag = 1; }
    void SetAmountText(dorvan::String* text);
    void SetKind(int32_t value) { kind = value; }
    void SetState(int32_t value) { state = value; }

    int32_t GetSlotNumber() { return slotNumber; }
    void SetSlotNumber(int32_t value) { slotNumber = value; }
    bool GetPlanted() { return planted; }
    void SetPlanted(bool value) { planted = value; }
    bool GetMarked() { return marked; }
    void SetMarked(bool value) { marked = value; }
    int32_t GetActionFlag() { return actionFlag; }
    void SetActionFlag(int32_t value) { actionFlag = value; }
    dorvan::String* GetInfo() { return info; }
    void SetInfo(dorvan::String* value) { info = value; }
    int32_t GetKind() { return kind; }
    float GetAmount() { return amount; }
};

class ToolPanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(ToolPanel)
public:
    static ToolPanel* Instance;

    VornaEngine::GameObject* icon1;
    VornaEngine::GameObject* icon2;
    VornaEngine::GameObject* icon3;
    VornaEngine::GameObject* icon4;
    VornaEngine::GameObject* child;

    void Awake() { Instance = this; }
    void Start();
    // A positive count shows icon N and sets the farm-wide level to N; otherwise nothing changes.
    void ShowIcon1(int32_t count) { ShowIcon(icon1, 1, count); }
    void ShowIcon2(int32_t count) { ShowIcon(icon2, 2, count); }
    void ShowIcon3(int32_t count) { ShowIcon(icon3, 3, count); }
    void ShowIcon4(int32_t count) { ShowIcon(icon4, 4, count); }
    void HideAll();

private:
    void ShowIcon(VornaEngine::GameObject* icon, int32_t level, int32_t count);
};

// The slot number in a slot object's name: the text after the four-character prefix as a decimal
// integer (FormatException / OverflowException otherwise).
int32_t SlotNumberFromName(VornaEngine::GameObject* slot);
// A decimal text as a float (FormatException when it is none).
float ParseFloatText(dorvan::String* text);
}  // namespace FarmGame
