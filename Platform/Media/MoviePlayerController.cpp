/*
 * Plays one movie file by pairing a player, whose clock sets the time, with a separate reader that
 * decodes the frames to show. Make fails unless the reader can open the file; PrepareToPlay then
 * builds the item and the player, and the item's status observer starts playback.
 * CopyFrameForCurrentTime pulls decoded frames forward until they catch up with the clock, and
 * opens the file again when the clock has gone back.
 */
#include "Platform/Media/MoviePlayerController.h"

namespace media
{
std::unique_ptr<MoviePlayerController> MoviePlayerController::Make(const std::string& url)
{
    if (!IsFileURL(url))
        return nullptr;
    std::unique_ptr<MovieReader> probe;
    if (!MovieReader::OpenFile(FilePathOfURL(url), probe).IsOk())
        return nullptr;
    auto controller = std::make_unique<MoviePlayerController>();
    controller->m_Asset = Asset::Make(url);
    controller->m_View.kind = "MoviePlayerView";
    controller->m_Path = FilePathOfURL(url);
    controller->m_Frames = std::move(probe);
    return controller;
}

MoviePlayerController::~MoviePlayerController()
{
    if (m_Item != nullptr)
    {
        // Both observers hold a plain pointer to this controller, so they are cleared before its
        // members go.
        m_Item->ObserveStatus(nullptr);
        m_Item->ObserveDidPlayToEnd(nullptr);
    }
}

void MoviePlayerController::PrepareToPlay()
{
    // A second call keeps the item and player already made.
    if (m_Item != nullptr)
        return;
    MoviePlayerController* self = this;
    m_Asset->LoadValuesAsynchronously({"tracks", "playable"}, nullptr);
    m_Item = PlayerItem::Make(m_Asset);
    m_Player = Player::Make(m_Item);
    // The item is dropped in the destructor, so its observers never outlive the controller.
    m_Item->ObserveStatus([self] {
        if (self->m_Item->GetStatus() == PlayerItem::kStatusReadyToPlay && !self->m_Stopped)
            self->m_Player->Play();
        else if (self->m_Item->GetStatus() == PlayerItem::kStatusFailed && self->m_Finished)
            self->m_Finished();
    });
    m_Item->ObserveDidPlayToEnd([self] {
        if (self->m_Finished)
            self->m_Finished();
    });
}

void MoviePlayerController::Play()
{
    m_Stopped = false;
    if (m_Player != nullptr)
        m_Player->Play();
}

void MoviePlayerController::Pause()
{
    if (m_Player != nullptr)
        m_Player->Pause();
}

void MoviePlayerController::Stop()
{
    m_Stopped = true;
    if (m_Player != nullptr)
    {
        m_Player->Pause();
        m_Player->Seek(0.0);
    }
}

void MoviePlayerController::UserExitsFullscreen()
{
    if (m_ExitedFullscreen)
        m_ExitedFullscreen();
}

PixelBufferPtr MoviePlayerController::CopyFrameForCurrentTime()
{
    if (m_Player == nullptr)
        return nullptr;
    const double now = m_Player->GetCurrentTime();
    // Going back in time (a seek) starts the reading over.
    if (m_Frames == nullptr || (m_Shown.image != nullptr && now < m_Shown.presentationTime))
    {
        m_Frames.reset();
        m_Shown = SampleBuffer();
        m_Next = SampleBuffer();
        if (!MovieReader::OpenFile(m_Path, m_Frames).IsOk())
            return nullptr;
    }
    for (;;)
    {
        // m_Next keeps a frame that was read but is not due yet, so reading happens when it is
        // empty.
        if (m_Next.image == nullptr && !m_Frames->ReadNextFrame(m_Next).IsOk())
        {
            m_Next = SampleBuffer();
            break;
        }
        // The first frame is taken even if it starts after now. With frames at 0, 0.04 and 0.08
        // and now at 0.05, the second is shown and the third waits in m_Next.
        if (m_Shown.image != nullptr && m_Next.presentationTime > now)
            break;
        m_Shown = std::move(m_Next);
        m_Next = SampleBuffer();
    }
    return m_Shown.image;
}
}
