#pragma once

// The lists of enabled animators (frame and fixed-step) and the routine that updates animators in two
// phases: prepare (state machines, clip events, root motion) and evaluate (poses, "OnAnimatorIK",
// write-back). Jobs run one per animator per batch on the job scheduler; messages, events, transform
// notifications and property writes happen on the calling thread between batches.

#include <cstdint>
#include <cstddef>
#include <vector>

class Animator;

class AnimatorManager
{
public:
    virtual void PrepareFixed();
    virtual void EvaluateFixed();
    virtual void Prepare();
    virtual void Evaluate();

    // Creates the single manager and installs its player-loop hooks; Cleanup frees it.
    static void Initialize();
    static void Cleanup();

    // Needs the animator enabled, on a game object active in the hierarchy, with a controller.
    void AddAnimator(Animator& animator);
    // The list's last animator takes the removed one's place.
    void RemoveAnimator(Animator& animator);

    const std::vector<Animator*>& GetFrameList() const { return m_FrameList; }
    const std::vector<Animator*>& GetFixedList() const { return m_FixedList; }

    // Whether the frame list is updated this frame: time runs, or the game is paused (time scale 0)
    // while unscaled time runs.
    static bool ShouldUpdateFrameList(float deltaTime, float unscaledDeltaTime, float timeScale);

protected:
    ~AnimatorManager() = default;

private:
    std::vector<Animator*> m_FrameList;
    std::vector<Animator*> m_FixedList;
};

AnimatorManager* GetAnimatorManager();

// Updates the animators in order: the prepare phase when prepare is set, then the evaluate phase.
// Animators in the unscaled update mode use unscaledDeltaTime in play mode, the others deltaTime.
void UpdateAnimators(Animator* const* animators, size_t count, bool prepare, bool evaluate, float deltaTime,
                     float unscaledDeltaTime);
