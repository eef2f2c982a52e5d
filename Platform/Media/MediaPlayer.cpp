/*
 * Models movie playback on the main run loop's clock. An Asset opens its file to learn size,
 * duration and tracks, a PlayerItem judges from the asset whether it can play, and a Player
 * derives its position from a base time, the clock and the rate. A change of rate, position or
 * item moves that base and sets the end timer anew. MixSinkAudio and AssetReader read the file on
 * their own, apart from the player's clock.
 */
#include "Platform/Media/MediaPlayer.h"

#include "Platform/Host/Clock.h"
#include "Platform/Host/RunLoop.h"

#include <algorithm>
#include <cmath>

namespace media
{
namespace
{
constexpr const char kFileScheme[] = "file://";

double HostNow()
{
    return host::MainRunLoop().GetClock().Now();
}
}

bool IsFileURL(const std::string& url)
{
    return url.rfind(kFileScheme, 0) == 0;
}

std::string FilePathOfURL(const std::string& url)
{
    return IsFileURL(url) ? url.substr(sizeof(kFileScheme) - 1) : std::string();
}

AssetPtr Asset::Make(const std::string& url)
{
    if (url.empty())
        return nullptr;
    return std::make_shared<Asset>(url);
}

void Asset::LoadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> done)
{
    (void)keys;   // every key comes from the one open of the file
    m_Loading = true;
    // Held weakly: a waiting load does not keep the asset alive, and done is not called if the
    // asset is gone by then.
    std::weak_ptr<Asset> weak = weak_from_this();
    host::MainRunLoop().Post([weak, done = std::move(done)] {
        if (AssetPtr asset = weak.lock())
        {
            asset->Load();
            if (done)
                done();
        }
    });
}

void Asset::Load()
{
    if (m_Loaded)
        return;
    // Set before the open, so a file that fails is not opened again; m_Error keeps the reason for
    // StatusOfValue.
    m_Loaded = true;
    m_Loading = false;
    if (!IsFileURL(m_URL))
    {
        // A remote stream: playable, but its tracks are not known here.
        m_Playable = true;
        return;
    }
    std::unique_ptr<MovieReader> reader;
    const platform::Status status = MovieReader::OpenFile(FilePathOfURL(m_URL), reader);
    if (!status.IsOk())
    {
        m_Error = status.Text();
        return;
    }
    m_Playable = true;
    m_Width = reader->GetWidth();
    m_Height = reader->GetHeight();
    m_Duration = reader->GetDuration();
    m_AudioTracks = reader->GetAudioTrackCount();
}

KeyStatus Asset::StatusOfValue(const std::string& key, std::string* error) const
{
    (void)key;
    if (m_Loading)
        return KeyStatus::kLoading;
    if (!m_Loaded)
        return KeyStatus::kUnknown;
    if (!m_Error.empty())
    {
        if (error != nullptr)
            *error = m_Error;
        return KeyStatus::kFailed;
    }
    return KeyStatus::kLoaded;
}

std::vector<int> Asset::GetAudioTrackIDs() const
{
    std::vector<int> ids;
    // Ids start at 2, so two tracks are 2 and 3. MixSinkAudio derives ids from track indexes in
    // the same way, and the two must agree.
    for (int i = 0; i < m_AudioTracks; ++i)
        ids.push_back(2 + i);
    return ids;
}

PlayerItemPtr PlayerItem::Make(AssetPtr asset)
{
    if (asset == nullptr)
        return nullptr;
    auto item = std::make_shared<PlayerItem>();
    item->m_Asset = std::move(asset);
    std::weak_ptr<PlayerItem> weak = item;
    // The verdict follows the asset's state when the task runs, not when Make is called. The
    // observer is told of success and failure alike.
    host::MainRunLoop().Post([weak] {
        PlayerItemPtr self = weak.lock();
        if (self == nullptr)
            return;
        std::string error;
        if (self->m_Asset->StatusOfValue("playable", &error) == KeyStatus::kFailed || !self->m_Asset->IsPlayable())
        {
            self->m_Status = kStatusFailed;
            self->m_Error = error.empty() ? "The item cannot be played." : error;
        }
        else
            self->m_Status = kStatusReadyToPlay;
        if (self->m_StatusObserver)
            self->m_StatusObserver();
    });
    return item;
}

PlayerPtr Player::Make(PlayerItemPtr item)
{
    auto player = std::make_shared<Player>();
    player->m_Item = std::move(item);
    player->m_BaseNow = HostNow();
    return player;
}

Player::~Player()
{
    CancelEnd();
}

void Player::ObserveCurrentItem(std::function<void(const PlayerItemPtr&)> observer)
{
    m_ItemObserver = std::move(observer);
    if (m_ItemObserver)
        m_ItemObserver(m_Item);
}

void Player::ReplaceCurrentItem(PlayerItemPtr item)
{
    CancelEnd();
    m_Item = std::move(item);
    // m_Rate is left alone, so the new item starts from 0 at the rate already set.
    m_BaseTime = 0.0;
    m_BaseNow = HostNow();
    ScheduleEnd();
    if (m_ItemObserver)
        m_ItemObserver(m_Item);
}

double Player::GetCurrentTime() const
{
    // Base 10 at rate 2 gives 16 after 3 seconds. A duration of 0 sets no upper bound.
    double time = m_BaseTime + (HostNow() - m_BaseNow) * m_Rate;
    const double duration = m_Item != nullptr ? m_Item->GetDuration() : 0.0;
    if (duration > 0.0)
        time = std::min(time, duration);
    return std::max(time, 0.0);
}

void Player::SetRate(float rate)
{
    // The time so far is taken at the old rate first; with m_Rate changed earlier, the past
    // seconds would count at the new one. A negative rate becomes 0, a pause.
    m_BaseTime = GetCurrentTime();
    m_BaseNow = HostNow();
    m_Rate = std::max(rate, 0.0f);
    CancelEnd();
    ScheduleEnd();
}

void Player::Seek(double seconds)
{
    // May lie past the end: GetCurrentTime holds it to a known duration, and a playing item then
    // gets an end timer of 0 seconds.
    m_BaseTime = std::max(seconds, 0.0);
    m_BaseNow = HostNow();
    CancelEnd();
    ScheduleEnd();
}

// Callers cancel the old timer first: m_EndTimer holds one id, and an overwritten one could no
// longer be cancelled.
void Player::ScheduleEnd()
{
    const double duration = m_Item != nullptr ? m_Item->GetDuration() : 0.0;
    if (m_Rate <= 0.0f || duration <= 0.0)
        return;
    // A 60 second item at position 20 and rate 2 ends in (60 - 20) / 2 = 20 seconds.
    const double remaining = std::max(0.0, (duration - GetCurrentTime()) / m_Rate);
    std::weak_ptr<Player> weak = weak_from_this();
    m_EndTimer = host::MainRunLoop().AddTimer(remaining, 0.0, [weak] {
        PlayerPtr self = weak.lock();
        if (self == nullptr)
            return;
        // The player comes to rest before the item tells of the end, so that a callback may seek
        // or set a rate without being overwritten here. The position is taken while m_Rate still
        // holds the playing rate.
        self->m_EndTimer = 0;
        self->m_BaseTime = self->GetCurrentTime();
        self->m_BaseNow = HostNow();
        self->m_Rate = 0.0f;
        if (PlayerItemPtr item = self->m_Item)
            item->NotifyDidPlayToEnd();
    });
}

void Player::CancelEnd()
{
    if (m_EndTimer != 0)
    {
        host::MainRunLoop().CancelTimer(m_EndTimer);
        m_EndTimer = 0;
    }
}

std::map<int, float> Player::GetSinkTrackVolumes() const
{
    std::map<int, float> volumes;
    if (m_Item == nullptr)
        return volumes;
    for (int id : m_Item->GetAsset()->GetAudioTrackIDs())
    {
        const auto found = m_Item->GetAudioMix().find(id);
        volumes[id] = found != m_Item->GetAudioMix().end() ? found->second : 1.0f;
    }
    return volumes;
}

std::vector<float> Player::MixSinkAudio(double from, int count, int sampleRate)
{
    std::vector<float> mixed(size_t(std::max(count, 0)), 0.0f);
    if (m_Item == nullptr || sampleRate <= 0 || !std::isfinite(from))
        return mixed;
    if (m_DecodedItem != m_Item)
    {
        // Remembered before the read, so the file is decoded once per item; a failed read leaves
        // silence and is not repeated on each call.
        m_DecodedItem = m_Item;
        if (!ReadMovieAudio(FilePathOfURL(m_Item->GetAsset()->GetURL()), m_DecodedAudio).IsOk())
            m_DecodedAudio.clear();
    }
    const std::map<int, float> volumes = GetSinkTrackVolumes();
    for (size_t t = 0; t < m_DecodedAudio.size(); ++t)
    {
        const MovieAudioTrack& track = m_DecodedAudio[t];
        const auto volume = volumes.find(int(2 + t));
        const float gain = volume != volumes.end() ? volume->second : 1.0f;
        for (size_t n = 0; n < mixed.size(); ++n)
        {
            // Takes the sample at or before each moment, without interpolation: from 0.5 at 48000,
            // output 3 falls at 12001.5 in a 24000 track and takes sample 12001. Outside its
            // samples a track adds nothing.
            const double position = std::floor((from + double(n) / sampleRate) * track.sampleRate);
            if (position >= 0.0 && position < double(track.samples.size()))
                mixed[n] += gain * track.samples[size_t(position)];
        }
    }
    return mixed;
}

AudioSession& AudioSession::Shared()
{
    static AudioSession session;
    return session;
}

int AudioSession::AddRouteChangeObserver(std::function<void()> observer)
{
    const int id = m_NextID++;
    m_Observers[id] = std::move(observer);
    return id;
}

void AudioSession::RemoveRouteChangeObserver(int id)
{
    m_Observers.erase(id);
}

void AudioSession::PostRouteChange()
{
    // Observers may remove themselves while being told.
    const auto observers = m_Observers;
    // An observer removed by one told earlier is skipped; one added meanwhile is not in the copy
    // and waits for the next change.
    for (const auto& [id, observer] : observers)
        if (m_Observers.count(id) != 0)
            observer();
}

std::unique_ptr<AssetReader> AssetReader::Make(const AssetPtr& asset, std::string& error)
{
    if (asset == nullptr || !IsFileURL(asset->GetURL()))
    {
        error = "The asset is not a local file.";
        return nullptr;
    }
    auto reader = std::make_unique<AssetReader>();
    const platform::Status status = MovieReader::OpenFile(FilePathOfURL(asset->GetURL()), reader->m_Reader);
    if (!status.IsOk())
    {
        error = status.Text();
        return nullptr;
    }
    return reader;
}

bool AssetReader::StartReading()
{
    // A reader runs once: after it completes or fails it cannot be started again.
    if (m_Status != kStatusUnknown || m_Reader == nullptr)
        return false;
    m_Status = kStatusReading;
    return true;
}

// Null says only that no frame came; the status tells the end from a failure.
SampleBufferPtr AssetReader::CopyNextSampleBuffer()
{
    while (m_Status == kStatusReading)
    {
        SampleBuffer sample;
        const platform::Status status = m_Reader->ReadNextFrame(sample);
        if (status.Code() == platform::StatusCode::kEndOfData)
        {
            m_Status = kStatusCompleted;
            break;
        }
        if (!status.IsOk())
        {
            m_Status = kStatusFailed;
            m_Error = status.Text();
            break;
        }
        if (sample.presentationTime < m_Start)
            continue;
        // The end is exclusive: start 2 and duration 3 give frames from 2 up to but not including
        // 5. A negative duration sets no end.
        if (m_Duration >= 0.0 && sample.presentationTime >= m_Start + m_Duration)
        {
            m_Status = kStatusCompleted;
            break;
        }
        ++m_FramesRead;
        return std::make_shared<SampleBuffer>(std::move(sample));
    }
    return nullptr;
}
}
