#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <span>

namespace host
{
struct Touch;
struct View;
}

// The touch record that scripts read: positions in engine screen pixels with y from the bottom, raw
// positions in the view's points with y from the top.
struct EngineTouch
{
    int32_t identifier = 0;  // the slot index, 0-127
    float positionX = 0.0f;
    float positionY = 0.0f;
    float rawPositionX = 0.0f;
    float rawPositionY = 0.0f;
    float deltaPositionX = 0.0f;  // accumulated in this frame
    float deltaPositionY = 0.0f;
    float deltaTime = 0.0f;  // seconds accumulated in this frame, never negative
    int32_t tapCount = 0;
    int32_t phase = 0;  // host::Touch::Phase
};

// Turns the host's touch events into per-frame snapshots. Events of input frame F change the working
// table; UpdateForFrame publishes them as the snapshot that every query reads and moves to F + 1, so
// scripts see the events of the previous input frame: a touch that begins and ends between two frames
// shows as began in one frame and as ended in the next. Main thread; the frame number may be read from
// any thread. No allocation per touch.
class TouchInput
{
public:
    static constexpr int kMaxTouches = 128;

    enum ViewPolicy
    {
        kIgnoreTouches = 0,
        kMainViewCoordinates = 1
    };

    TouchInput() { ResetInputState(); }

    // One touch callback: the touches it reports and every touch of its event. Positions are measured in
    // the touch's view, or in mainView for views set to kMainViewCoordinates.
    void ProcessTouches(std::span<const host::Touch* const> touches, std::span<const host::Touch* const> allTouches,
                        const host::View& mainView);
    void UpdateForFrame();

    // Snapshot slots updated in the previous input frame.
    unsigned GetTouchCount() const;
    bool GetTouchByIndex(unsigned index, EngineTouch& touch) const;
    // Snapshot slots neither ended nor cancelled.
    unsigned GetActiveTouchCount() const;

    // Any policy other than the two named ones restores the default handling.
    void SetViewTouchProcessing(const host::View* view, int policy);
    void ResetViewTouchProcessing(const host::View* view);

    void ResetInputState();
    void ResetTouches();
    uint32_t GetInputFrame() const { return m_InputFrame.load(std::memory_order_relaxed); }

private:
    struct Slot
    {
        EngineTouch record;
        const host::Touch* touch = nullptr;  // null when free
        uint32_t frameStamp = 0;
        float timestamp = 0.0f;
        int32_t deferredEndPhase = 0;
    };

    Slot* FindSlot(const host::Touch& touch, uint32_t frame);
    void FreeFinishedSlots(uint32_t frame);
    void CancelStaleTouches(std::span<const host::Touch* const> allTouches);

    Slot m_Working[kMaxTouches];
    unsigned m_WorkingCount = 0;
    Slot m_Snapshot[kMaxTouches];
    unsigned m_SnapshotCount = 0;
    std::atomic<uint32_t> m_InputFrame{1};
    std::set<const host::View*> m_IgnoredViews;
    std::set<const host::View*> m_MainCoordinateViews;
};

TouchInput& GetTouchInput();

// Once per frame before the player loop: publishes the touches, then lets them drive the mouse.
void UpdateTouchesForFrame();
