// Audio clips fed from web requests: the refusals of unusable types, a clip that waits for its complete
// download, a real-time stream that plays while the download runs, and downloaded Ogg Vorbis data made
// into a clip through the audio module.

#include "tests/Runtime/Audio/AudioTestSupport.h"

#include "Runtime/WebRequests/WWW.h"
#include "tests/Runtime/WebRequests/LoopbackHttpServer.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace
{
using audiotest::Encode;
using audiotest::FileKind;

// A download whose bytes arrive when the test says so. The test keeps its own reference.
class ScriptedDownload : public WWW
{
public:
    ScriptedDownload(std::string url, std::vector<uint8_t> bytes, bool* destroyed)
        : WWW(false, 0, 0), m_Url(std::move(url)), m_Bytes(std::move(bytes)), m_Destroyed(destroyed)
    {
    }
    void Arrive(size_t count)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Received = std::min(count, m_Bytes.size());
    }
    void ArriveAll() { Arrive(m_Bytes.size()); }

    const uint8_t* GetData() override { return IsDownloadDone() ? m_Bytes.data() : nullptr; }
    const uint8_t* GetPartialData() override { return m_Received > 0 ? m_Bytes.data() : nullptr; }
    int GetSize() override { return IsDownloadDone() ? int(m_Bytes.size()) : 0; }
    int GetPartialSize() override { return int(m_Received); }
    double GetETA() override { return 0.0; }
    void LockPartialData() override { m_Mutex.lock(); }
    void UnlockPartialData() override { m_Mutex.unlock(); }
    void Cancel() override {}
    float GetProgress() override { return float(m_Received) / float(m_Bytes.size()); }
    float GetUploadProgress() override { return 1.0f; }
    const char* GetError() override { return nullptr; }
    std::string GetUrl() override { return m_Url; }
    std::string GetResponseHeaders() override { return {}; }
    bool IsDone() override { return IsDownloadDone(); }
    void FlushWebStream() override {}
    bool IsDownloadDone() override { return m_Received == m_Bytes.size(); }

protected:
    ~ScriptedDownload() override { *m_Destroyed = true; }

private:
    std::string m_Url;
    std::vector<uint8_t> m_Bytes;
    bool* m_Destroyed;
    std::mutex m_Mutex;
    size_t m_Received = 0;
};

class AudioWebClipTest : public AudioTest
{
protected:
    // A float WAV of a constant 0.5 (decodes exactly).
    static std::vector<uint8_t> ConstantWav(int frames)
    {
        return Encode(FileKind::kWavFloat, std::vector<float>(size_t(frames), 0.5f), 1, 44100);
    }
    ScriptedDownload* MakeDownload(const std::string& url, std::vector<uint8_t> bytes)
    {
        return new ScriptedDownload(url, std::move(bytes), &downloadDestroyed);
    }
    size_t ClipCount()
    {
        std::vector<Object*> clips;
        FindObjectsOfClass(AudioClip::kClassID, &clips, false);
        return clips.size();
    }

    AudioModule module;
    bool downloadDestroyed = false;
};

TEST_F(AudioWebClipTest, UnusableTypesAreRefusedAndTheClipIsNotKept)
{
    struct Case
    {
        const char* url;
        bool realtime;
        int type;
        const char* error;
    } cases[] = {
        {"http://host/clip", false, 0,
         "Unable to determine the audio type from the URL (http://host/clip) . Please specify the type."},
        {"http://host/song.xm", true, 0,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
        {"http://host/song.dat", true, 12,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
        {"http://host/Theme.OGG", false, 0, "Streaming of 'ogg' on this platform is not supported"},
        // The text after the last "." is the extension: with a query it names no type.
        {"http://host/clip.mp3?session=4.2", false, 0,
         "Unable to determine the audio type from the URL (http://host/clip.mp3?session=4.2) . Please specify the type."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        reports.Clear();
        ScriptedDownload* download = MakeDownload(c.url, ConstantWav(100));
        EXPECT_EQ(module.CreateAudioClipFromWWW(*download, false, c.realtime, c.type), nullptr);
        EXPECT_TRUE(reports.HasReport(c.error));
        EXPECT_EQ(ClipCount(), 0u);
        EXPECT_EQ(download->GetAudioClip(), nullptr);
        download->Release();
        EXPECT_TRUE(downloadDestroyed);
        downloadDestroyed = false;
    }
}

// Until the download is complete the clip is not ready and a source playing it stays silent; once it is,
// the next play makes the sound and the whole file plays. The clip holds the request until it is freed.
TEST_F(AudioWebClipTest, ClipWaitsForTheCompleteDownloadThenPlaysIt)
{
    const std::vector<uint8_t> wav = ConstantWav(1500);
    ScriptedDownload* download = MakeDownload("http://host/clip.wav", wav);
    download->Arrive(wav.size() / 2);
    AudioClip* clip = module.CreateAudioClipFromWWW(*download, false, false, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(download->GetAudioClip(), clip);
    EXPECT_EQ(clip->GetType(), audio::kSoundTypeWAV);
    EXPECT_EQ(clip->CalculateSoundMode(), 0x400804Au | 0x80);
    EXPECT_EQ(clip->GetSound(), nullptr);

    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    source.SetClip(clip);
    source.Play(0.0);
    Frame();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(clip->GetSound(), nullptr);

    download->ArriveAll();
    source.Play(0.0);
    Frame();
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(clip->GetFrequency(), 44100);
    const std::vector<float> out = Mix(1600);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1499 * 2], 0.5f);
    EXPECT_FLOAT_EQ(out[1500 * 2], 0.0f);
    EXPECT_TRUE(reports.Reports().empty());

    download->Release();
    EXPECT_FALSE(downloadDestroyed);
    DestroySingleObject(clip);
    EXPECT_TRUE(downloadDestroyed);
}

// A real-time stream opens with the part that arrived and plays it while the rest is on the way.
TEST_F(AudioWebClipTest, RealtimeStreamPlaysWhatArrivedSoFar)
{
    const std::vector<uint8_t> wav = ConstantWav(44100);
    ScriptedDownload* download = MakeDownload("http://host/live.wav", wav);
    AudioClip* clip = module.CreateAudioClipFromWWW(*download, false, true, 0);
    ASSERT_NE(clip, nullptr);
    download->Release();

    AudioSource& source = Add<AudioSource>(MakeGameObject("source"));
    source.SetClip(clip);
    source.Play(0.0);
    Frame();
    EXPECT_FALSE(source.IsPlaying()) << "nothing arrived: nothing to open";

    download->Arrive(wav.size() / 2);
    source.Play(0.0);
    Frame();
    ASSERT_TRUE(source.IsPlaying());
    EXPECT_EQ(clip->GetStreamInstanceCount(), 0u);
    const std::vector<float> out = Mix(4000);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[3999 * 2], 0.5f);
    EXPECT_TRUE(reports.Reports().empty());
}

// Downloaded Ogg Vorbis bytes from a real file request become a clip kept compressed in memory, named
// after the file.
TEST_F(AudioWebClipTest, DownloadedOggDataBecomesANamedCompressedClip)
{
    const std::vector<uint8_t> ogg =
        Encode(FileKind::kOggVorbis, audiotest::Sine(22050, 1, 22050, 440.0f, 0.5f), 1, 22050);
    TemporaryFolder folder;
    folder.WriteFile("theme.ogg", std::string(ogg.begin(), ogg.end()));
    const std::string url = "file://" + folder.PathTo("theme.ogg");
    WWW* request = WWW::Create(url.c_str(), nullptr, -1, {}, false, false, 0, 0);
    ASSERT_TRUE(RunMainLoopUntil([&] { return request->IsDone(); }));

    AudioClip* clip = module.CreateAudioClipFromStreamSource(*request);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::string(clip->GetName()), "theme.ogg");
    EXPECT_EQ(clip->GetLoadType(), AudioClip::kCompressedInMemory);
    EXPECT_EQ(clip->GetType(), audio::kSoundTypeOggVorbis);
    EXPECT_EQ(clip->GetFrequency(), 22050);
    EXPECT_FALSE(clip->Is3D());
    EXPECT_EQ(clip->GetAudioData().size(), ogg.size());
    request->Release();

    // An unfinished download makes no clip.
    ScriptedDownload* partial = MakeDownload("http://host/theme.ogg", ogg);
    partial->Arrive(10);
    reports.Clear();
    EXPECT_EQ(module.CreateAudioClipFromStreamSource(*partial), nullptr);
    EXPECT_FALSE(reports.Reports().empty());
    partial->Release();
}
} // namespace
