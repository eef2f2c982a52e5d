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
    return controller;
}

MoviePlayerController::~MoviePlayerController()
{
    if (m_Item != nullptr)
    {
        m_Item->ObserveStatus(nullptr);
        m_Item->ObserveDidPlayToEnd(nullptr);
    }
}

void MoviePlayerController::PrepareToPlay()
{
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
}
