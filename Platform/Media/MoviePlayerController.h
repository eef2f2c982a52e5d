#pragma once

// The full-screen movie player stand-in: plays a movie file in a view of its own on the media player's
// clock, starting by itself once prepared, and tells when playback finished (the end was reached) or
// the user left full screen with the controls. Main thread.

#include "Platform/Host/Views.h"
#include "Platform/Media/MediaPlayer.h"
#include "Platform/Media/MovieFile.h"

#include <functional>
#include <memory>
#include <string>

namespace media
{
class MoviePlayerController
{
public:
    // Null when the URL is not a movie file this host can open (the platform player's error).
    static std::unique_ptr<MoviePlayerController> Make(const std::string& url);
    ~MoviePlayerController();

    host::View& GetView() { return m_View; }
    float backgroundColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int controlStyle = 0;
    int scalingMode = 0;

    // Readies the movie; playback starts by itself once the item is ready.
    void PrepareToPlay();
    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const { return m_Player != nullptr && m_Player->GetRate() != 0.0f; }
    const PlayerPtr& GetPlayer() const { return m_Player; }

    void ObservePlaybackDidFinish(std::function<void()> observer) { m_Finished = std::move(observer); }
    void ObserveDidExitFullscreen(std::function<void()> observer) { m_ExitedFullscreen = std::move(observer); }
    bool IsObserved() const { return m_Finished || m_ExitedFullscreen; }
    // Test hook: the user leaves full screen with the player's controls.
    void UserExitsFullscreen();

    // The frame to show at the player's current time (the last one starting at or before it), or null
    // before the player exists or when the movie has no frame to give.
    PixelBufferPtr CopyFrameForCurrentTime();

private:
    AssetPtr m_Asset;
    PlayerItemPtr m_Item;
    PlayerPtr m_Player;
    host::View m_View;
    std::string m_Path;
    std::unique_ptr<MovieReader> m_Frames;
    SampleBuffer m_Shown;
    SampleBuffer m_Next;
    bool m_Stopped = false;
    std::function<void()> m_Finished;
    std::function<void()> m_ExitedFullscreen;
};
}
