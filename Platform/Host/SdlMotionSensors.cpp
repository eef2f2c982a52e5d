/*
 * Reads an accelerometer through SDL on a thread of its own. The constructor opens the sensor,
 * StartAccelerometer launches Sample, and Sample hands converted readings to the sink until the
 * atomic m_Stop is set; StopAccelerometer sets it and joins the thread.
 */
#include "Platform/Host/SdlMotionSensors.h"

#include <SDL.h>

#include <chrono>

namespace host
{
SdlMotionSensors::SdlMotionSensors()
{
    m_Initialized = SDL_InitSubSystem(SDL_INIT_SENSOR) == 0;
    if (!m_Initialized)
        return;
    for (int index = 0; index < SDL_NumSensors(); ++index)
    {
        if (SDL_SensorGetDeviceType(index) != SDL_SENSOR_ACCEL)
            continue;
        m_Accelerometer = SDL_SensorOpen(index);
        if (m_Accelerometer != nullptr)
            break;
    }
}

SdlMotionSensors::~SdlMotionSensors()
{
    // The sampling thread reads m_Accelerometer, so it has to be joined before the sensor is
    // closed.
    StopAccelerometer();
    if (m_Accelerometer != nullptr)
        SDL_SensorClose(m_Accelerometer);
    if (m_Initialized)
        SDL_QuitSubSystem(SDL_INIT_SENSOR);
}

void SdlMotionSensors::StartAccelerometer(double interval, SampleSink sink)
{
    // Assigning to a std::thread that is still joinable ends the process, so an earlier sampler is
    // joined first.
    StopAccelerometer();
    if (m_Accelerometer == nullptr)
        return;
    m_Stop = false;
    m_Sampler = std::thread([this, interval, sink = std::move(sink)] { Sample(interval, sink); });
}

void SdlMotionSensors::StopAccelerometer()
{
    m_Stop = true;
    if (m_Sampler.joinable())
        m_Sampler.join();
}

void SdlMotionSensors::Sample(double interval, SampleSink sink)
{
    // An interval of zero or less falls back to 60 readings a second. StopAccelerometer may wait
    // out one such sleep.
    const auto period = std::chrono::duration<double>(interval > 0.0 ? interval : 1.0 / 60.0);
    while (!m_Stop)
    {
        SDL_SensorUpdate();
        float values[3] = {};
        Uint64 microseconds = 0;
        if (SDL_SensorGetDataWithTimestamp(m_Accelerometer, &microseconds, values, 3) == 0)
        {
            AccelerometerData sample;
            // SDL gives m/s² and reads +9.80665 along the axis pointing up at rest; dividing and
            // negating makes that -1 g.
            sample.acceleration = {-values[0] / SDL_STANDARD_GRAVITY, -values[1] / SDL_STANDARD_GRAVITY,
                                   -values[2] / SDL_STANDARD_GRAVITY};
            // A sensor without timestamps reports 0; SDL's millisecond ticks then stand in, also
            // turned into seconds.
            sample.timestamp = microseconds != 0 ? static_cast<double>(microseconds) / 1e6
                                                 : static_cast<double>(SDL_GetTicks64()) / 1000.0;
            // Runs on the sampling thread, so the sink must not call StopAccelerometer, which
            // would join its own thread.
            sink(sample);
        }
        std::this_thread::sleep_for(period);
    }
}
}  // namespace host
