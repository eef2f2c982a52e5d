#pragma once

// The state charts the hub opens: a daily and a monthly page of bars, each bar with its value and date.

#include "Scripts/Engine/Objects/GameObject.h"
#include "Scripts/Kit/KitForward.h"

namespace GameNet
{
class MessageNode;
}

namespace FarmGame
{
using VornaEngine::GameObject;

class StatePanel : public VornaEngine::ScriptBehaviour
{
    DORVAN_CLASS(StatePanel)
public:
    static constexpr int32_t kDays = 7;
    static constexpr int32_t kMonths = 12;
    static StatePanel* Instance;
    // The clock the charts date from (seconds since 1970 UTC); null reads the system clock.
    static int64_t (*s_Clock)();

    GameObject* root;
    GameObject* closeButton;
    GameObject* dailyPage;
    GameObject* monthlyPage;
    Kiru::UIScroller *dailyBar1, *dailyBar2, *dailyBar3, *dailyBar4, *dailyBar5, *dailyBar6, *dailyBar7;
    GameObject* monthlyPageButton;
    GameObject* dailyPageButton;
    Kiru::UIScroller *monthlyBar1, *monthlyBar2, *monthlyBar3, *monthlyBar4, *monthlyBar5, *monthlyBar6,
        *monthlyBar7, *monthlyBar8, *monthlyBar9, *monthlyBar10, *monthlyBar11, *monthlyBar12;
    Kiru::UILabel *dateLabel1, *dateLabel2, *dateLabel3, *dateLabel4, *dateLabel5, *dateLabel6, *dateLabel7;
    Kiru::UILabel* yearLabel;
    Kiru::UILabel *dailyValueLabel1, *dailyValueLabel2, *dailyValueLabel3, *dailyValueLabel4, *dailyValueLabel5,
        *dailyValueLabel6, *dailyValueLabel7;
    Kiru::UILabel *monthlyValueLabel1, *monthlyValueLabel2, *monthlyValueLabel3, *monthlyValueLabel4,
        *monthlyValueLabel5, *monthlyValueLabel6, *monthlyValueLabel7, *monthlyValueLabel8, *monthlyValueLabel9,
        *monthlyValueLabel10, *monthlyValueLabel11, *monthlyValueLabel12;

    // Column i (0-based) of each row of the charts.
    Kiru::UIScroller*& DailyBar(int32_t i);
    Kiru::UIScroller*& MonthlyBar(int32_t i);
    Kiru::UILabel*& DateLabel(int32_t i);
    Kiru::UILabel*& DailyValueLabel(int32_t i);
    Kiru::UILabel*& MonthlyValueLabel(int32_t i);

    void Awake() { Instance = this; }
    void Start();
    void Show();
    void Close(GameObject* clicked);
    void ShowDailyPage(GameObject* clicked);
    void ShowMonthlyPage(GameObject* clicked);
    void Clear();
    void OnStateReply(GameNet::MessageNode* reply);

private:
    void FillDaily(dorvan::String* text);
    void FillMonthly(dorvan::String* text);
};
}  // namespace FarmGame
