#pragma once

// The media service stand-in: assets whose keys load asynchronously, player items, a player whose time
// follows the host clock, and an asset reader that yields BGRA frames with presentation times. Results
// of asynchronous work and notifications arrive on the main run loop (host::MainRunLoop). The player's
// audio goes to an offline sink: the per-track volumes and the mixed samples can be read from it.
// Main thread only.

#include "Platform/Media/MovieFile.h"
#include "Platform/Media/PixelBuffer.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace host
{
class RunLoop;
}

namespace media
{
// "file://" URLs name local files; anything else is remote and is never opened here.
bool IsFileURL(const std::string& url);
std::string FilePathOfURL(const std::string& url);

enum class KeyStatus
{
    kUnknown = 0,
    kLoading = 1,
    kLoaded = 2,
    kFailed = 3,
};

class Asset : public std::enable_shared_from_this<Asset>
{
public:
    // Null for an empty URL.
    static std::shared_ptr<Asset> Make(const std::string& url);
    explicit Asset(std::string url) : m_URL(std::move(url)) {}

    const std::string& GetURL() const { return m_URL; }
    // Loads the keys ("tracks", "playable", "duration") on the main run loop's next turn, then calls
    // `done` there.
    void LoadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> done);
    KeyStatus StatusOfValue(const std::string& key, std::string* error = nullptr) const;

    // Valid once the keys have loaded.
    bool IsPlayable() const { return m_Playable; }
    bool HasVideoTrack() const { return m_Width > 0; }
    int GetNaturalWidth() const { return m_Width; }
    int GetNaturalHeight() const { return m_Height; }
    double GetDuration() const { return m_Duration; }
    // Track IDs: the video track is 1, audio tracks follow.
    std::vector<int> GetAudioTrackIDs() const;

private:
    void Load();

    std::string m_URL;
    bool m_Loaded = false;
    bool m_Loading = false;
    std::string m_Error;
    bool m_Playable = false;
    int m_Width = 0;
    int m_Height = 0;
    double m_Duration = 0.0;
    int m_AudioTracks = 0;
};
using AssetPtr = std::shared_ptr<Asset>;

class PlayerItem
{
public:
    enum Status
    {
        kStatusUnknown = 0,
        kStatusReadyToPlay = 1,
        kStatusFailed = 2,
    };

    // The status becomes ready (or failed, for an asset without video that cannot play) on the main run
    // loop's next turn and is then told to the status observer.
    static std::shared_ptr<PlayerItem> Make(AssetPtr asset);

    const AssetPtr& GetAsset() const { return m_Asset; }
    Status GetStatus() const { return m_Status; }
    const std::string& GetError() const { return m_Error; }
    double GetDuration() const { return m_Status == kStatusReadyToPlay ? m_Asset->GetDuration() : 0.0; }

    // Observers: one each; setting replaces, an empty function stops observing.
    void ObserveStatus(std::function<void()> observer) { m_StatusObserver = std::move(observer); }
    void ObserveDidPlayToEnd(std::function<void()> observer) { m_EndObserver = std::move(observer); }
    bool IsObservingStatus() const { return static_cast<bool>(m_StatusObserver); }
    bool IsObservingEnd() const { return static_cast<bool>(m_EndObserver); }

    // Per-track volumes (track ID to volume) applied to the item's audio.
    void SetAudioMix(std::map<int, float> volumes) { m_AudioMix = std::move(volumes); }
    const std::map<int, float>& GetAudioMix() const { return m_AudioMix; }

    void NotifyDidPlayToEnd()
    {
        if (m_EndObserver)
            m_EndObserver();
    }

private:
    friend class Player;
    AssetPtr m_Asset;
    Status m_Status = kStatusUnknown;
    std::string m_Error;
    std::function<void()> m_StatusObserver;
    std::function<void()> m_EndObserver;
    std::map<int, float> m_AudioMix;
};
using PlayerItemPtr = std::shared_ptr<PlayerItem>;

// The player's clock: its time moves with the host clock of the main run loop at the player's rate,
// from where it was when the rate was set, and stops at the item's end, where the item tells its end
// observer.
class Player : public std::enable_shared_from_this<Player>
{
public:
    static std::shared_ptr<Player> Make(PlayerItemPtr item);
    ~Player();

    const PlayerItemPtr& GetCurrentItem() const { return m_Item; }
    void ReplaceCurrentItem(PlayerItemPtr item);
    // Called with the new item at once (the initial value) and on every replacement.
    void ObserveCurrentItem(std::function<void(const PlayerItemPtr&)> observer);

    double GetCurrentTime() const;
    float GetRate() const { return m_Rate; }
    void SetRate(float rate);
    void Play() { SetRate(1.0f); }
    void Pause() { SetRate(0.0f); }
    void Seek(double seconds);

    void SetAllowsExternalPlayback(bool allows) { m_AllowsExternalPlayback = allows; }
    bool GetAllowsExternalPlayback() const { return m_AllowsExternalPlayback; }

    // The audio sink: the volume each audio track of the current item plays at (1 without a mix).
    std::map<int, float> GetSinkTrackVolumes() const;
    // The offline sink's output: `count` mono samples at `sampleRate` from item time `from` on, every
    // audio track of the current item at its volume, summed (silence outside the tracks). The tracks
    // are decoded on first use; an item whose audio cannot be read plays silence.
    std::vector<float> MixSinkAudio(double from, int count, int sampleRate);

private:
    void ScheduleEnd();
    void CancelEnd();

    PlayerItemPtr m_Item;
    std::function<void(const PlayerItemPtr&)> m_ItemObserver;
    float m_Rate = 0.0f;
    double m_BaseTime = 0.0;   // item time at m_BaseNow
    double m_BaseNow = 0.0;    // host clock when the rate or the time last changed
    uint64_t m_EndTimer = 0;
    bool m_AllowsExternalPlayback = true;
    PlayerItemPtr m_DecodedItem;
    std::vector<MovieAudioTrack> m_DecodedAudio;
};
using PlayerPtr = std::shared_ptr<Player>;

// The process's audio session: activation and route-change observers.
class AudioSession
{
public:
    static AudioSession& Shared();
    void SetActive(bool active) { m_Active = active; }
    bool IsActive() const { return m_Active; }
    // Returns an observer ID for RemoveRouteChangeObserver.
    int AddRouteChangeObserver(std::function<void()> observer);
    void RemoveRouteChangeObserver(int id);
    size_t GetRouteChangeObserverCount() const { return m_Observers.size(); }
    // Test hook: the audio route changed (headphones in or out).
    void PostRouteChange();

private:
    bool m_Active = false;
    int m_NextID = 1;
    std::map<int, std::function<void()>> m_Observers;
};

// Reads the frames of an asset's video track, in presentation order, within a time range.
class AssetReader
{
public:
    enum Status
    {
        kStatusUnknown = 0,
        kStatusReading = 1,
        kStatusCompleted = 2,
        kStatusFailed = 3,
        kStatusCancelled = 4,
    };

    // Null with an error text when the asset is not a readable file.
    static std::unique_ptr<AssetReader> Make(const AssetPtr& asset, std::string& error);

    void SetTimeRange(double start, double duration) { m_Start = start; m_Duration = duration; }
    bool StartReading();
    // The next frame, or null at the end (status completed) or on a decoding failure (status failed).
    SampleBufferPtr CopyNextSampleBuffer();
    void CancelReading() { m_Status = kStatusCancelled; }
    Status GetStatus() const { return m_Status; }
    const std::string& GetError() const { return m_Error; }
    // Frames handed out so far.
    int GetFramesRead() const { return m_FramesRead; }

private:
    std::unique_ptr<MovieReader> m_Reader;
    Status m_Status = kStatusUnknown;
    std::string m_Error;
    double m_Start = 0.0;
    double m_Duration = -1.0;
    int m_FramesRead = 0;
};
}
