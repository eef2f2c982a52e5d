/*
 * Tests of the reverb zone component, from its fields to the sound. A zone holds a preset number
 * and its own room fields, and hands the library's reverb object either a preset's row or a record
 * built from those fields; the tests read that object back to see which it got. Others send a zone
 * through memory as a loaded object, mix a short burst to measure what rings on after it, and
 * restart the audio system under a live zone. Zone and listener movements are followed by Frame(),
 * which passes positions on to the library.
 */
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
class AudioReverbZoneTest : public AudioTest
{
protected:
    // Reads back what the library's reverb holds, not what the component stores. Without a reverb
    // the expectation fails and a default record is returned, so the calling test goes on without
    // a null dereference.
    audio::ReverbProperties Applied(const AudioReverbZone& zone)
    {
        audio::ReverbProperties properties;
        EXPECT_NE(zone.GetReverb(), nullptr);
        if (zone.GetReverb() != nullptr)
        {
            EXPECT_EQ(zone.GetReverb()->GetProperties(&properties), audio::StatusCode::kOk);
        }
        return properties;
    }
    // Root mean square over both channels from fromFrame to the end. fromFrame must be smaller
    // than the number of frames mixed: at the end itself the division is by zero, and beyond it
    // the unsigned subtraction wraps.
    static float Rms(const std::vector<float>& stereo, size_t fromFrame)
    {
        double sum = 0.0;
        for (size_t i = fromFrame * 2; i < stereo.size(); ++i)
            sum += double(stereo[i]) * stereo[i];
        return float(std::sqrt(sum / double(stereo.size() - fromFrame * 2)));
    }
};

// Compares field by field with non-fatal expectations, so one run shows each field that differs.
// Integers must match exactly, floats to within gtest's few units in the last place.
void ExpectSameRecord(const audio::ReverbProperties& a, const audio::ReverbProperties& b)
{
    EXPECT_EQ(a.instance, b.instance);
    EXPECT_EQ(a.environment, b.environment);
    EXPECT_FLOAT_EQ(a.environmentDiffusion, b.environmentDiffusion);
    EXPECT_EQ(a.room, b.room);
    EXPECT_EQ(a.roomHF, b.roomHF);
    EXPECT_EQ(a.roomLF, b.roomLF);
    EXPECT_FLOAT_EQ(a.decayTime, b.decayTime);
    EXPECT_FLOAT_EQ(a.decayHFRatio, b.decayHFRatio);
    EXPECT_FLOAT_EQ(a.decayLFRatio, b.decayLFRatio);
    EXPECT_EQ(a.reflections, b.reflections);
    EXPECT_FLOAT_EQ(a.reflectionsDelay, b.reflectionsDelay);
    EXPECT_EQ(a.reverb, b.reverb);
    EXPECT_FLOAT_EQ(a.reverbDelay, b.reverbDelay);
    EXPECT_FLOAT_EQ(a.modulationTime, b.modulationTime);
    EXPECT_FLOAT_EQ(a.modulationDepth, b.modulationDepth);
    EXPECT_FLOAT_EQ(a.hfReference, b.hfReference);
    EXPECT_FLOAT_EQ(a.lfReference, b.lfReference);
    EXPECT_FLOAT_EQ(a.diffusion, b.diffusion);
    EXPECT_FLOAT_EQ(a.density, b.density);
    EXPECT_EQ(a.flags, b.flags);
}

// A new zone has preset 1's fields and hands the library row 1 exactly; other presets hand their rows;
// a preset outside 0-26 hands the user record built from the fields.
TEST_F(AudioReverbZoneTest, PresetDecidesTheRecordAndUserPresetsTakeTheFields)
{
    GameObject& holder = MakeGameObject("zone", Vector3f(1.0f, 2.0f, 3.0f));
    AudioReverbZone& zone = Add<AudioReverbZone>(holder);
    EXPECT_EQ(zone.GetReverbPreset(), 1);
    EXPECT_EQ(zone.GetRoom(), -1000);
    EXPECT_FLOAT_EQ(zone.GetDecayTime(), 1.49f);
    // Fields not assigned here keep the defaults of ReverbProperties, and the comparison covers
    // those too.
    audio::ReverbProperties row1;
    row1.environment = 0;
    row1.room = -1000;
    row1.roomHF = -100;
    row1.decayTime = 1.49f;
    row1.decayHFRatio = 0.83f;
    row1.reflections = -2602;
    row1.reflectionsDelay = 0.007f;
    row1.reverb = 200;
    row1.reverbDelay = 0.011f;
    row1.flags = 0x3f;
    ExpectSameRecord(Applied(zone), row1);
    audio::Vector3 position;
    float inner = 0.0f, outer = 0.0f;
    ASSERT_EQ(zone.GetReverb()->Get3DAttributes(&position, &inner, &outer), audio::StatusCode::kOk);
    // The zone's position reaches the reverb without a Frame() in between; 10 and 15 are a new
    // zone's minimum and maximum distance.
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_EQ(inner, 10.0f);
    EXPECT_EQ(outer, 15.0f);

    zone.SetReverbPreset(23);
    // The two modulation values are written out so that the row is checked against fixed numbers.
    // The comparison with ReverbPresetProperties alone would also pass if the table itself
    // changed.
    EXPECT_FLOAT_EQ(Applied(zone).modulationTime, 1.18f);
    EXPECT_FLOAT_EQ(Applied(zone).modulationDepth, 0.348f);
    ExpectSameRecord(Applied(zone), ReverbPresetProperties(23));

    // One preset just above the range and one below it; both must take the user path.
    for (int preset : {27, -4})
    {
        SCOPED_TRACE(preset);
        zone.SetReverbPreset(preset);
        zone.SetRoom(-500);
        const audio::ReverbProperties user = Applied(zone);
        // Environment -1 and flags 0x33f mark the user record; row 1 above has 0 and 0x3f.
        EXPECT_EQ(user.environment, -1);
        EXPECT_EQ(user.flags, 0x33fu);
        EXPECT_EQ(user.room, -500);
        EXPECT_FLOAT_EQ(user.decayTime, 1.49f);  // the fields still hold preset 1's
        // Preset 23 was applied before with 1.18, so 0.25 shows that the user record does not
        // carry over the previous row's modulation.
        EXPECT_FLOAT_EQ(user.modulationTime, 0.25f);
    }
}

// Loading repairs the distances and overwrites the room fields of a preset, with the rolloff factor 0.
TEST_F(AudioReverbZoneTest, LoadingRepairsDistancesAndAppliesThePreset)
{
    GameObject& holder = MakeGameObject("zone");
    AudioReverbZone& zone = Add<AudioReverbZone>(holder);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float minDistance, maxDistance, repairedMin, repairedMax;
    };
    // The minimum is repaired first in effect, and the maximum is then held to at least that: {8,
    // 5} becomes {8, 8}. A NaN minimum becomes 0 like a negative one, and a NaN maximum becomes
    // the minimum, 2.
    const Case kCases[] = {{-3.0f, 5.0f, 0.0f, 5.0f}, {8.0f, 5.0f, 8.0f, 8.0f}, {nan, 4.0f, 0.0f, 4.0f}, {2.0f, nan, 2.0f, 2.0f}};
    for (const Case& test : kCases)
    {
        zone.SetDistances(test.minDistance, test.maxDistance);
        zone.CheckConsistency();
        // NaN equals nothing, itself included, so a NaN left in place would fail these
        // comparisons.
        EXPECT_EQ(zone.GetMinDistance(), test.repairedMin);
        EXPECT_EQ(zone.GetMaxDistance(), test.repairedMax);
    }

    // Stored fields as a file would have them: rolloff 4 and a room that preset 1 overrides.
    DynamicArray<uint8_t> bytes;
    // Written to memory with preset 1 still selected, so the stored fields contradict the stored
    // preset.
    zone.SetRoom(-20000);
    zone.SetDecayTime(50.0f);
    zone.SetRoomRolloffFactor(4.0f);
    WriteObjectToMemory(zone, bytes, 0);
    AudioReverbZone& loaded = Add<AudioReverbZone>(MakeGameObject("loaded"));
    ReadObjectFromMemory(loaded, bytes, 0);
    // The steps of a load in order: read the bytes, repair the values, then PostLoad. None of the
    // three numbers stored above may be left afterwards.
    loaded.CheckConsistency();
    loaded.PostLoad(0);
    EXPECT_EQ(loaded.GetRoom(), -1000);
    EXPECT_FLOAT_EQ(loaded.GetDecayTime(), 1.49f);
    EXPECT_EQ(loaded.GetRoomRolloffFactor(), 0.0f);
}

// Through the mixer: a listener within the zone's minimum distance hears the tail of a burst after it
// ends, one beyond the maximum hears nothing; a source that bypasses reverb zones feeds none.
TEST_F(AudioReverbZoneTest, ListenerInsideTheZoneHearsItsTail)
{
    GameObject& room = MakeGameObject("room");
    AudioReverbZone& zone = Add<AudioReverbZone>(room);
    // Puts the listener positions used below clearly on either side: 2 is within the minimum of 5,
    // and 12 is beyond the maximum of 10.
    zone.SetDistances(5.0f, 10.0f);
    GameObject& ear = MakeGameObject("ear");
    Add<AudioListener>(ear);
    GameObject& emitter = MakeGameObject("emitter");
    AudioSource& source = Add<AudioSource>(emitter);

    struct Case
    {
        const char* name;
        float listenerX;
        bool bypassZones;
        bool tail;
    };
    const Case kCases[] = {{"inside the minimum", 2.0f, false, true},
                           {"beyond the maximum", 12.0f, false, false},
                           {"source bypasses zones", 2.0f, true, false}};
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        ear.GetTransform()->SetLocalPositionInternal(Vector3f(test.listenerX, 0.0f, 0.0f));
        // Set before Play, so the new sound starts with the case's routing.
        source.SetBypassReverbZones(test.bypassZones);
        source.SetClip(&ConstantClip(0.5f, 2048));
        source.Play(0.0);
        Frame();
        const std::vector<float> out = Mix(16384);
        // The burst ends after 2048 frames and measuring starts at 4096, so the dry sound is over
        // and what remains can only be the reverb.
        const float tail = Rms(out, 4096);
        if (test.tail)
            EXPECT_GT(tail, 1e-3f);
        else
            EXPECT_EQ(tail, 0.0f);
        source.Stop(true);
        source.SetClip(nullptr);
        // Out of the zone the tail is dropped before the next case.
        ear.GetTransform()->SetLocalPositionInternal(Vector3f(100.0f, 0.0f, 0.0f));
        // The move counts only once Frame() has passed the listener's position on; the mix after
        // it then runs with the listener outside, at 100 against a maximum of 10.
        Frame();
        Mix(2048);
    }
}

// A device reset releases the zones' reverbs and makes new, active ones at the zones' positions; a
// disabled zone keeps its reverb inactive and leaves the manager's list, so it no longer moves.
TEST_F(AudioReverbZoneTest, DeviceResetRemakesActiveReverbsAndDisabledZonesRest)
{
    GameObject& holder = MakeGameObject("zone", Vector3f(4.0f, 0.0f, 0.0f));
    AudioReverbZone& zone = Add<AudioReverbZone>(holder);
    ASSERT_NE(zone.GetReverb(), nullptr);
    // A mode other than the current one, followed by PostLoad, makes the manager restart its audio
    // system. Reverbs belong to the system that made them, so GetReverb() has to be asked again
    // afterwards.
    manager->SetSpeakerMode(audio::kSpeakerModeStereo + 1);
    manager->PostLoad(0);
    ASSERT_NE(manager->GetSystem(), nullptr);
    ASSERT_NE(zone.GetReverb(), nullptr);
    bool active = false;
    ASSERT_EQ(zone.GetReverb()->GetActive(&active), audio::StatusCode::kOk);
    EXPECT_TRUE(active);
    audio::Vector3 position;
    // The distances are not needed here, so null is passed for both.
    ASSERT_EQ(zone.GetReverb()->Get3DAttributes(&position, nullptr, nullptr), audio::StatusCode::kOk);
    EXPECT_EQ(position.x, 4.0f);

    holder.GetTransform()->SetLocalPositionInternal(Vector3f(6.0f, 0.0f, 0.0f));
    Frame();
    ASSERT_EQ(zone.GetReverb()->Get3DAttributes(&position, nullptr, nullptr), audio::StatusCode::kOk);
    // Shows that an enabled zone follows its object from 4 to 6, without which the unchanged
    // position after disabling would prove nothing.
    EXPECT_EQ(position.x, 6.0f);

    zone.SetEnabled(false);
    ASSERT_EQ(zone.GetReverb()->GetActive(&active), audio::StatusCode::kOk);
    EXPECT_FALSE(active);
    holder.GetTransform()->SetLocalPositionInternal(Vector3f(9.0f, 0.0f, 0.0f));
    Frame();
    ASSERT_EQ(zone.GetReverb()->Get3DAttributes(&position, nullptr, nullptr), audio::StatusCode::kOk);
    // The object is at 9 now, but the reverb keeps the last position it was given while the zone
    // was enabled.
    EXPECT_EQ(position.x, 6.0f);
    // The restart, the moves and the disabling must all pass without a report; the text is printed
    // if there is one.
    EXPECT_TRUE(reports.Text().empty()) << reports.Text();
}
}
