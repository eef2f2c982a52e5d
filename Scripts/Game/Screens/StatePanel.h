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
    Kiru::UIScroller *dailyBars1, *dailyBars2, *dailyBars3, *dailyBars4, *dailyBars5, *dailyBars6, *dailyBars7;
    GameObject* monthlyPageButton;
    GameObject* dailyPageButton;
    Kiru::UIScroller *monthlyBars1, *monthlyBars2, *monthlyBars3, *monthlyBars4, *monthlyBars5, *monthlyBars6,
        *monthlyBars7, *monthlyBars8, *monthlyBars9, *monthlyBars10, *monthlyBars11, *monthlyBars12;
    Kiru::UILabel *dateLabels1, *dateLabels2, *dateLabels3, *dateLabels4, *dateLabels5, *dateLabels6, *dateLabels7;
    Kiru::UILabel* yearLabel;
    Kiru::UILabel *dailyValueLabels1, *dailyValueLabels2, *dailyValueLabels3, *dailyValueLabels4, *dailyValueLabels5,
        *dailyValueLabels6, *dailyValueLabels7;
    Kiru::UILabel *monthlyValueLabels1, *monthlyValueLabels2, *monthlyValueLabels3, *monthlyValueLabels4,
        *monthlyValueLabels5, *monthlyValueLabels6, *monthlyValueLabels7, *monthlyValueLabels8, *monthlyValueLabels9,
        *monthlyValueLabels10, *monthlyValueLabels11, *monthlyValueLabels12;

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
