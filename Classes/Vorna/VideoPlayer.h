#pragma once

// Moving pictures for the shell: CMVideoSampling turns a video or camera frame into a native texture
// (through the texture cache when it can be used, else by uploading into one of two alternating GL
// textures), and VideoPlayer plays a movie into a view or into a texture whose frame follows the
// player's time. Main thread only.

#include "Classes/Vorna/CVTextureCache.h"
#include "Platform/Media/MediaPlayer.h"

#include <cstdint>
#include <memory>
#include <string>

struct CMVideoSampling
{
    media::TextureCachePtr cvTextureCache;
    media::CacheTexturePtr cvTextureCacheTexture;
    media::PixelBufferPtr cvImageBuffer;
    uint32_t glTex[2] = {0, 0};
};

void InitVideoSampling(CMVideoSampling* sampling);
void ReleaseVideoSampling(CMVideoSampling* sampling);
// The frame's native texture (0 when none could be made); its size goes to the out values.
intptr_t SampleVideoFrame(CMVideoSampling* sampling, const media::SampleBufferPtr& buffer, int* width, int* height);
intptr_t GetSampledVideoTexture(CMVideoSampling* sampling);

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayerReady() = 0;
    virtual void onPlayerDidFinishPlayingVideo() = 0;
};

// A view showing a player's picture.
class VideoPlayerView
{
public:
    ~VideoPlayerView() { m_Player = nullptr; }
    const media::PlayerPtr& player() const { return m_Player; }
    void setPlayer(media::PlayerPtr player) { m_Player = std::move(player); }

private:
    media::PlayerPtr m_Player;
};

// Set by any player once the audio route changed; never cleared.
bool VideoPlayerAudioRouteChanged();

struct VideoSize
{
    int width = 0;
    int height = 0;
};

class VideoPlayer
{
public:
    static bool CanPlayToTexture(const std::string& url);

    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    bool loadVideo(const std::string& url);
    bool playToView(VideoPlayerView* view);
    bool playToTexture();
    intptr_t curFrameTexture();

    bool isPlaying() const;
    void pause();
    void resume();
    void rewind();
    void seekTo(float seconds);
    void seekToTimestamp(double time);
    bool setAudioVolume(float volume);
    void unloadPlayer();

    bool readyToPlay() const { return _playerReady; }
    // The first video track's natural size, then the size of the last frame's texture.
    VideoSize videoSize() const { return _videoSize; }
    double duration() const { return _duration; }
    double durationSeconds() const { return _duration > 0.0 ? _duration : 0.0; }
    VideoPlayerDelegate* delegate() const { return _delegate; }
    void setDelegate(VideoPlayerDelegate* delegate) { _delegate = delegate; }

    // For tests: the player, item and reader of the loaded movie.
    const media::PlayerPtr& GetPlayer() const { return _player; }
    const media::PlayerItemPtr& GetPlayerItem() const { return _playerItem; }
    const media::AssetReader* GetReader() const { return _reader.get(); }

private:
    bool _play(VideoPlayerView* view);
    void prepareAsset(const media::AssetPtr& asset);
    void prepareReader();
    void onItemStatus();
    void onCurrentItem(const media::PlayerItemPtr& item);
    void playerItemDidReachEnd();
    void cleanupAssetReader();
    void cleanupPlayer();
    void reportError(const std::string& text, const char* category);

    media::PlayerItemPtr _playerItem;
    media::PlayerPtr _player;
    std::unique_ptr<media::AssetReader> _reader;
    media::SampleBufferPtr _cmSampleBuffer;
    CMVideoSampling _videoSampling;
    double _duration = 0.0;
    double _curTime = 0.0;
    double _curFrameTimestamp = 0.0;
    double _lastFrameTimestamp = 0.0;
    VideoSize _videoSize;
    bool _playerReady = false;
    bool _assetReady = false;
    bool _itemReady = false;
    int _routeObserver = 0;
    VideoPlayerDelegate* _delegate = nullptr;
    // Asynchronous callbacks hold this weakly, so that none reaches a destroyed player.
    std::shared_ptr<VideoPlayer*> _alive;
};
