/*
 * Plays a video into a view or, frame by frame, into a texture. loadVideo loads the asset's keys
 * asynchronously, prepareAsset then builds the item and the player, and their callbacks together
 * mark the player ready, which playing requires. For a texture, prepareReader opens a second path
 * through an asset reader, and curFrameTexture pulls its frames up to the player's clock and
 * passes them to SampleVideoFrame. That function uses a texture cache where there is one and
 * otherwise a pair of GLES textures. unloadPlayer takes everything back to the unloaded state.
 */
#include "Classes/Vorna/VideoPlayer.h"

#include "Classes/Vorna/GlesHelper.h"
#include "Classes/Vorna/RenderingAPI.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <vector>

namespace
{
// Shared by all players: a route change seen by one player's observer shows in the others too.
bool gAudioRouteChanged = false;

bool SamplingUsesGLES()
{
    return IsGLESRenderingAPI(GetCVTextureCacheEnvironment().renderingAPI);
}

// GLES takes RGBA bytes: the frame's rows (bytes-per-row apart) are packed and swizzled.
void UploadBGRAFrame(const media::PixelBuffer& image)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> rgba(rowBytes * height);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* src = image.GetRow(y);
        uint8_t* dst = rgba.data() + rowBytes * y;
        for (int x = 0; x < width; ++x)
        {
            dst[x * 4 + 0] = src[x * 4 + 2];
            dst[x * 4 + 1] = src[x * 4 + 1];
            dst[x * 4 + 2] = src[x * 4 + 0];
            dst[x * 4 + 3] = src[x * 4 + 3];
        }
    }
    // A packed row is width * 4 bytes, already a multiple of 4, so this alignment makes GLES
    // expect no padding between rows.
    GLES_CHK(glPixelStorei(GL_UNPACK_ALIGNMENT, 4));
    GLES_CHK(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data()));
}
}

// The struct is overwritten, which would lose texture names it still holds, so a used one must go
// through ReleaseVideoSampling first. With neither a cache nor GLES both members stay unset and
// SampleVideoFrame returns 0.
void InitVideoSampling(CMVideoSampling* sampling)
{
    *sampling = CMVideoSampling();
    if (CanUseCVTextureCache())
        sampling->cvTextureCache = NewCVTextureCache();
    else if (SamplingUsesGLES())
        GLES_CHK(glGenTextures(2, sampling->glTex));
}

void ReleaseVideoSampling(CMVideoSampling* sampling)
{
    sampling->cvImageBuffer = nullptr;
    sampling->cvTextureCacheTexture = nullptr;
    sampling->cvTextureCache = nullptr;
    if (sampling->glTex[0] != 0 || sampling->glTex[1] != 0)
    {
        GLES_CHK(glDeleteTextures(2, sampling->glTex));
        // Zeroed names make a repeated release skip the deletion; curFrameTexture and unloadPlayer
        // may both release the same sampling.
        sampling->glTex[0] = sampling->glTex[1] = 0;
    }
}

// Returns the texture that holds the frame, 0 for none. Without a buffer or an image, width and
// height are not written.
intptr_t SampleVideoFrame(CMVideoSampling* sampling, const media::SampleBufferPtr& buffer, int* width, int* height)
{
    sampling->cvImageBuffer = nullptr;
    if (buffer == nullptr || buffer->image == nullptr)
        return 0;
    media::PixelBufferPtr image = buffer->image;
    *width = image->GetWidth();
    *height = image->GetHeight();

    intptr_t texture = 0;
    if (sampling->cvTextureCache != nullptr)
    {
        // The previous texture is dropped before the flush, because a texture cache can reclaim
        // just what is no longer in use.
        sampling->cvTextureCacheTexture = nullptr;
        FlushCVCache(sampling->cvTextureCache);
        sampling->cvTextureCacheTexture = NewTextureFromCVImage(sampling->cvTextureCache, image, *width, *height);
        texture = static_cast<intptr_t>(CVTextureHandle(sampling->cvTextureCacheTexture));
    }
    else if (sampling->glTex[1] != 0)
    {
        image->Lock();
        GLES_CHK(glBindTexture(GL_TEXTURE_2D, sampling->glTex[1]));
        UploadBGRAFrame(*image);
        image->Unlock();
        // The upload goes to the second name, so the texture handed out last time is not
        // overwritten while it may still be drawn. With names 7 and 8 the first frame goes to 8
        // and the pair becomes 8, 7; the next frame goes to 7.
        std::swap(sampling->glTex[0], sampling->glTex[1]);
        texture = sampling->glTex[0];
    }
    // Keeps the frame's pixels alive along with the texture, and tells GetSampledVideoTexture that
    // a frame has been sampled.
    sampling->cvImageBuffer = std::move(image);

    // Set for each frame because the cache path makes a new texture each time. The default
    // minifying filter needs mipmaps, which these textures lack, and GLES 2 needs edge clamping
    // for sizes that are not powers of two.
    if (texture != 0 && SamplingUsesGLES())
    {
        const GLuint name = static_cast<GLuint>(texture);
        GLES_CHK(glBindTexture(GL_TEXTURE_2D, name));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
        GLES_CHK(glBindTexture(GL_TEXTURE_2D, 0));
    }
    return texture;
}

intptr_t GetSampledVideoTexture(CMVideoSampling* sampling)
{
    if (sampling->cvTextureCacheTexture != nullptr)
        return static_cast<intptr_t>(CVTextureHandle(sampling->cvTextureCacheTexture));
    // Without a cache the frame last sampled is in the first of the two names.
    if (sampling->cvTextureCache == nullptr && sampling->cvImageBuffer != nullptr)
        return sampling->glTex[0];
    return 0;
}

bool VideoPlayerAudioRouteChanged()
{
    return gAudioRouteChanged;
}

bool VideoPlayer::CanPlayToTexture(const std::string& url)
{
    // The same test as in prepareReader, so a caller can find out before loading.
    return media::IsFileURL(url);
}

// Callbacks hold a weak pointer to this holder instead of the player itself, and do nothing once
// it is gone.
VideoPlayer::VideoPlayer() : _alive(std::make_shared<VideoPlayer*>(this)) {}

VideoPlayer::~VideoPlayer()
{
    // Goes first, so that callbacks set off by the tear-down no longer reach this object.
    _alive.reset();
    unloadPlayer();
}

void VideoPlayer::reportError(const std::string& text, const char* category)
{
    PrintConsole("[%s]Error: %s\n", category, text.c_str());
}

// True means that loading has started, not that the video can be played: later failures are
// printed by prepareAsset. The callback's copy of the asset keeps it alive until the keys are
// loaded.
bool VideoPlayer::loadVideo(const std::string& url)
{
    media::AssetPtr asset = media::Asset::Make(url);
    if (asset == nullptr)
        return false;
    std::weak_ptr<VideoPlayer*> alive = _alive;
    asset->LoadValuesAsynchronously({"tracks", "playable"}, [alive, asset] {
        if (auto self = alive.lock())
            (*self)->prepareAsset(asset);
    });
    return true;
}

void VideoPlayer::prepareAsset(const media::AssetPtr& asset)
{
    for (const char* key : {"tracks", "playable"})
    {
        std::string error;
        if (asset->StatusOfValue(key, &error) == media::KeyStatus::kFailed)
        {
            reportError(error, "prepareAsset");
            return;
        }
    }
    if (!asset->IsPlayable())
    {
        reportError("Item cannot be played", "prepareAsset");
        return;
    }
    // The old item's observers are taken off first, so that a late event from it is not taken for
    // one of the new item.
    if (_playerItem != nullptr)
    {
        _playerItem->ObserveStatus(nullptr);
        _playerItem->ObserveDidPlayToEnd(nullptr);
        _playerItem = nullptr;
    }

    _playerItem = media::PlayerItem::Make(asset);
    std::weak_ptr<VideoPlayer*> alive = _alive;
    _playerItem->ObserveStatus([alive] {
        if (auto self = alive.lock())
            (*self)->onItemStatus();
    });
    _playerItem->ObserveDidPlayToEnd([alive] {
        if (auto self = alive.lock())
            (*self)->playerItemDidReachEnd();
    });

    // The player is made once and reused for later items, so its observers are added just here.
    if (_player == nullptr)
    {
        _player = media::Player::Make(_playerItem);
        _player->ObserveCurrentItem([alive](const media::PlayerItemPtr& item) {
            if (auto self = alive.lock())
                (*self)->onCurrentItem(item);
        });
        _player->SetAllowsExternalPlayback(false);
        if (gOSVersionFlags.ios60OrLater)
        {
            media::AudioSession::Shared().SetActive(true);
            _routeObserver = media::AudioSession::Shared().AddRouteChangeObserver([] { gAudioRouteChanged = true; });
        }
    }
    if (_player->GetCurrentItem() != _playerItem)
        _player->ReplaceCurrentItem(_playerItem);
    else
        _player->Seek(0.0);
}

// The current item and the item's ready status may arrive in either order. Each callback sets its
// own flag, and the one that finds the other flag set marks the player ready and tells the
// delegate.
void VideoPlayer::onCurrentItem(const media::PlayerItemPtr& item)
{
    if (item == nullptr)
        return;
    _itemReady = true;
    if (_assetReady)
    {
        _playerReady = true;
        if (_delegate != nullptr)
            _delegate->onPlayerReady();
    }
}

void VideoPlayer::onItemStatus()
{
    if (_playerItem == nullptr)
        return;
    if (_playerItem->GetStatus() == media::PlayerItem::kStatusFailed)
    {
        reportError(_playerItem->GetError(), "prepareAsset");
        return;
    }
    if (_playerItem->GetStatus() != media::PlayerItem::kStatusReadyToPlay)
        return;
    const media::AssetPtr& asset = _playerItem->GetAsset();
    if (asset->HasVideoTrack())
    {
        // The track's natural size holds until curFrameTexture replaces it with the pixel size of
        // a sampled frame.
        _videoSize.width = asset->GetNaturalWidth();
        _videoSize.height = asset->GetNaturalHeight();
    }
    _duration = _playerItem->GetDuration();
    _assetReady = true;
    if (_itemReady)
    {
        _playerReady = true;
        if (_delegate != nullptr)
            _delegate->onPlayerReady();
    }
}

// A null view selects the texture path. The result tells just whether the player was ready: an
// error in prepareReader is reported and does not change it.
bool VideoPlayer::_play(VideoPlayerView* view)
{
    if (!_playerReady)
        return false;
    if (view != nullptr)
        view->setPlayer(_player);
    else
        prepareReader();
    _lastFrameTimestamp = _curFrameTimestamp = 0.0;
    _player->Play();
    return true;
}

bool VideoPlayer::playToView(VideoPlayerView* view)
{
    return _play(view);
}

bool VideoPlayer::playToTexture()
{
    return _play(nullptr);
}

void VideoPlayer::prepareReader()
{
    if (!_playerReady)
        return;
    cleanupAssetReader();
    const media::AssetPtr& asset = _playerItem->GetAsset();
    if (!media::IsFileURL(asset->GetURL()))
    {
        reportError("non-file url. no video to texture.", "prepareReader");
        return;
    }
    std::string error;
    _reader = media::AssetReader::Make(asset, error);
    if (_reader == nullptr)
    {
        // The set-up goes on after the report; without a reader the frame output cannot be added.
        reportError(error, "prepareReader");
        reportError("canAddOutput returned false", "prepareReader");
        return;
    }
    if (_duration > 0.0)
        _reader->SetTimeRange(0.0, _duration);
    if (_reader->StartReading())
    {
        // Starting afresh drops the last frame of the previous reader, so it cannot show up in the
        // new playback.
        ReleaseVideoSampling(&_videoSampling);
        InitVideoSampling(&_videoSampling);
    }
    else
        reportError(_reader->GetError(), "prepareReader");
}

intptr_t VideoPlayer::curFrameTexture()
{
    if (_reader == nullptr)
        return 0;
    const intptr_t current = GetSampledVideoTexture(&_videoSampling);
    const double now = _player != nullptr ? _player->GetCurrentTime() : 0.0;
    if (gAudioRouteChanged && _player != nullptr && _player->GetRate() == 0.0f)
        _player->SetRate(1.0f);
    // While the clock stands still, as in a pause, or the reader has stopped, the frame last
    // sampled stays.
    if (now == _curTime || _reader->GetStatus() != media::AssetReader::kStatusReading)
        return current;

    _curTime = now;
    // Reads until a frame lies past the clock and drops those before it. With frames at 0, 0.033
    // and 0.067 and the clock at 0.05, the one at 0.067 is sampled; at 0.06 the loop does not run
    // and the check below returns the same texture.
    while (_reader->GetStatus() == media::AssetReader::kStatusReading && _curFrameTimestamp <= _curTime)
    {
        _cmSampleBuffer = nullptr;
        _cmSampleBuffer = _reader->CopyNextSampleBuffer();
        if (_cmSampleBuffer == nullptr)
        {
            // The reader has no more frames. The release also clears the sampled image, so later
            // calls return 0 until a reader is started again.
            ReleaseVideoSampling(&_videoSampling);
            return 0;
        }
        _curFrameTimestamp = _cmSampleBuffer->presentationTime;
    }
    if (_lastFrameTimestamp >= _curFrameTimestamp)
        return current;
    _lastFrameTimestamp = _curFrameTimestamp;
    int width = 0;
    int height = 0;
    const intptr_t texture = SampleVideoFrame(&_videoSampling, _cmSampleBuffer, &width, &height);
    _videoSize.width = width;
    _videoSize.height = height;
    return texture;
}

bool VideoPlayer::isPlaying() const
{
    // The ready flag is tested first because the player may still be null before it is set.
    return _playerReady && _player->GetRate() != 0.0f;
}

void VideoPlayer::pause()
{
    if (isPlaying())
        _player->Pause();
}

void VideoPlayer::resume()
{
    if (_playerReady && !isPlaying())
        _player->Play();
}

void VideoPlayer::rewind()
{
    seekToTimestamp(0.0);
}

// 2.4 goes to 2 seconds and 2.5 to 3, as std::round takes halves away from zero.
void VideoPlayer::seekTo(float seconds)
{
    // Whole seconds, as a time of time scale 1 rounds.
    seekToTimestamp(std::round(static_cast<double>(seconds)));
}

void VideoPlayer::seekToTimestamp(double time)
{
    if (_player != nullptr)
        _player->Seek(time);
    // With both times at the target, a jump ahead from 5 to 10 seconds makes the next poll read
    // and drop frames until one passes 10.
    _lastFrameTimestamp = _curFrameTimestamp = time;
}

// Gives each audio track the same volume. The mix belongs to the item, so a newly loaded video
// needs it set again.
bool VideoPlayer::setAudioVolume(float volume)
{
    if (!_playerReady)
        return false;
    std::map<int, float> mix;
    for (int track : _playerItem->GetAsset()->GetAudioTrackIDs())
        mix[track] = volume;
    _playerItem->SetAudioMix(std::move(mix));
    return true;
}

void VideoPlayer::playerItemDidReachEnd()
{
    if (_delegate != nullptr)
        _delegate->onPlayerDidFinishPlayingVideo();
}

void VideoPlayer::cleanupAssetReader()
{
    if (_reader != nullptr)
        _reader->CancelReading();
    _reader = nullptr;
    _cmSampleBuffer = nullptr;
}

void VideoPlayer::cleanupPlayer()
{
    if (_player != nullptr)
    {
        if (_routeObserver != 0)
        {
            media::AudioSession::Shared().RemoveRouteChangeObserver(_routeObserver);
            _routeObserver = 0;
        }
        // Observers come off before the pause and the release, so that neither calls back into
        // this object.
        if (const media::PlayerItemPtr& item = _player->GetCurrentItem())
            item->ObserveStatus(nullptr);
        _player->ObserveCurrentItem(nullptr);
        _player->Pause();
        _player = nullptr;
    }
    if (_playerItem != nullptr)
    {
        _playerItem->ObserveStatus(nullptr);
        _playerItem->ObserveDidPlayToEnd(nullptr);
        _playerItem = nullptr;
    }
}

// The player is freed and the ready flags are cleared together, since isPlaying, resume and
// setAudioVolume take a set flag as proof that player and item exist. The delegate is kept for the
// next loadVideo.
void VideoPlayer::unloadPlayer()
{
    ReleaseVideoSampling(&_videoSampling);
    cleanupAssetReader();
    cleanupPlayer();
    _videoSize = VideoSize();
    _duration = _curTime = _curFrameTimestamp = _lastFrameTimestamp = 0.0;
    _playerReady = _assetReady = _itemReady = false;
}
