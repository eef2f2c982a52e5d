#pragma once

// The object model with the game-object classes, the player's managers and the audio classes, a time
// manager on a scripted clock and an audio manager in slot 3 whose system plays into nothing: no output
// driver is found (SDL's audio is told to use a driver that does not exist), so the manager takes the
// no-sound output and the tests pull the mix block by block.

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/PlayerManagerClasses.h"
#include "Runtime/Player/TagManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "tests/Platform/Audio/AudioTestFiles.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/ObjectTestSupport.h"

#include <cstdlib>
#include <vector>

class AudioTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "vorna-no-device", 1);
        ObjectModelTest::SetUp();
        CreateFieldRenameRegistry();
        RegisterAllClasses();
        RegisterGameObjectClasses();
        RegisterPlayerManagerClasses();
        RegisterAudioClasses();
        InitializeEngineClasses();
        // As the player starts: the message handler exists when the classes' hooks register messages.
        CreateMessageHandler();
        CallClassInitializeHooks();
        BuildMessageHandlerTables();
        InitializeManagerContext();
        CreateTagAndLayerTables();
        ScriptedNow() = 10.0;
        time = static_cast<TimeManager*>(Produce<TimeManager>());
        SetManagerInContext(kTimeManager, time);
        time->AdvanceFrame();
        manager = Produce<AudioManager>();
        SetManagerInContext(kAudioManager, manager);
        manager->PostLoad(0);
        reports.Clear();
    }
    void TearDown() override
    {
        std::vector<Object*> live;
        FindObjectsOfClass(kClassIDObject, &live, false);
        for (Object* object : live)
            if (object != manager)
                DestroySingleObject(object);
        if (manager != nullptr)
            DestroySingleObject(manager);
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerInContext(slot, nullptr);
        DestroyTagAndLayerTables();
        DestroyMessageHandler();
        ObjectModelTest::TearDown();
        DestroyFieldRenameRegistry();
        unsetenv("SDL_AUDIODRIVER");
    }

    static double& ScriptedNow()
    {
        static double now = 0.0;
        return now;
    }

    // An active game object with a transform at the position.
    GameObject& MakeGameObject(const char* name, Vector3f position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        AddComponentWithScriptClass(*gameObject, Transform::kClassID);
        gameObject->GetTransform()->SetLocalPositionInternal(position);
        gameObject->SetActive(true);
        return *gameObject;
    }
    template<class T>
    T& Add(GameObject& gameObject)
    {
        return *static_cast<T*>(AddComponentWithScriptClass(gameObject, T::kClassID));
    }
    // A clip of the encoded bytes.
    AudioClip& MakeClip(const std::vector<uint8_t>& bytes, AudioClip::LoadType loadType = AudioClip::kDecompressOnLoad,
                        bool threeD = false, int type = 0)
    {
        AudioClip& clip = *Produce<AudioClip>();
        clip.SetAudioData(bytes.data(), bytes.size(), threeD, false, loadType, type, 0);
        return clip;
    }
    // A float WAV clip of a constant value (decodes exactly).
    AudioClip& ConstantClip(float value, int frames, AudioClip::LoadType loadType = AudioClip::kDecompressOnLoad)
    {
        return MakeClip(audiotest::Encode(audiotest::FileKind::kWavFloat, std::vector<float>(size_t(frames), value), 1,
                                          44100),
                        loadType);
    }
    std::vector<float> Mix(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * 2, -99.0f);
        EXPECT_EQ(manager->GetSystem()->MixOffline(out.data(), frames), audio::StatusCode::kOk);
        return out;
    }
    // One frame of the player: time advances by a 60th of a second, then the audio update.
    void Frame()
    {
        ScriptedNow() += 1.0 / 60.0;
        time->AdvanceFrame();
        manager->Update();
    }

    ConsoleCapture reports;
    TimeManager* time = nullptr;
    AudioManager* manager = nullptr;

private:
    ScopedInstall<MonotonicClockFunction> m_InstallClock{gMonotonicClock, [] { return ScriptedNow(); }};
    ScopedInstall<GameManagerDestroyedFunction> m_RestoreManagerDestroyed{gGameManagerDestroyed, nullptr};
};
