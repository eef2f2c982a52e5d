#pragma once

#include "Runtime/Player/Transform.h"

// A transform laid out in a canvas rectangle; its anchored position follows the local x and y.
class RectTransform : public Transform
{
public:
    static constexpr int kClassID = 224;
    static const char* GetClassStringStatic() { return "RectTransform"; }

    explicit RectTransform(MemoryLabel label) : Transform(label) {}
    int GetClassID() const override { return kClassID; }

    void SetAnchoredPosition(float x, float y)
    {
        m_AnchoredPosition[0] = x;
        m_AnchoredPosition[1] = y;
    }
    float GetAnchoredPositionX() const { return m_AnchoredPosition[0]; }
    float GetAnchoredPositionY() const { return m_AnchoredPosition[1]; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

private:
    float m_AnchoredPosition[2] = {0.0f, 0.0f};
};
