/*
 * Runs queued tasks on one detached thread, started by the first call that needs it. Post appends
 * to a queue guarded by the worker's mutex, and the loop takes tasks from its front one at a time,
 * so they run in the order they were queued. RunSync and PostRelease are built on Post, the one
 * adding a wait and the other a count. The GL context and its failure text are kept beside the
 * queue and set up by EnsureGL.
 */
#include "Platform/Metal/GpuThread.h"

#include "Platform/Base/StatusSink.h"
#include "Platform/Host/GLContext.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace mtl::gpu
{
namespace
{
// Made once and never destroyed: the thread waits on it until the process ends, and static destructors
// must not pull the mutex from under it.
struct GpuWorker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    std::thread::id threadId;
    std::unique_ptr<host::GLContext> context;
    bool triedGL = false;
    std::string failure;

    void Loop()
    {
        for (;;)
        {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return !tasks.empty(); });
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            // Run with the mutex released, so a task may itself call Post without deadlocking.
            task();
        }
    }
};

std::once_flag gWorkerOnce;
GpuWorker* gWorker = nullptr;
std::atomic<size_t> gPendingReleases{0};

GpuWorker& Worker()
{
    std::call_once(gWorkerOnce, [] {
        gWorker = new GpuWorker();
        std::thread thread([] { gWorker->Loop(); });
        gWorker->threadId = thread.get_id();
        thread.detach();
    });
    return *gWorker;
}
} // namespace

bool Started()
{
    return gWorker != nullptr;
}

bool OnGpuThread()
{
    return gWorker != nullptr && std::this_thread::get_id() == gWorker->threadId;
}

void Post(std::function<void()> task)
{
    GpuWorker& worker = Worker();
    {
        std::lock_guard<std::mutex> lock(worker.mutex);
        worker.tasks.push_back(std::move(task));
    }
    worker.wake.notify_one();
}

void PostRelease(std::function<void()> task)
{
    // Counted before queuing, so the count can neither miss a waiting task nor drop below zero.
    gPendingReleases.fetch_add(1);
    Post([task = std::move(task)] {
        task();
        gPendingReleases.fetch_sub(1);
    });
}

size_t PendingReleaseCount()
{
    return gPendingReleases.load();
}

void RunSync(const std::function<void()>& task)
{
    // Waiting here would block the very thread that has to run the task.
    if (OnGpuThread())
    {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    Post([&] {
        task();
        // Notified under the lock: otherwise the waiter could see done, return and destroy
        // doneWake while it is still being notified.
        std::lock_guard<std::mutex> lock(doneMutex);
        done = true;
        doneWake.notify_one();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
}

bool EnsureGL()
{
    GpuWorker& worker = Worker();
    if (worker.context != nullptr)
        return true;
    if (worker.triedGL)
        return false;
    // Set before the attempt, so a failure is kept and later calls return false without trying or
    // reporting again.
    worker.triedGL = true;
    host::GLContextParams params;
    params.width = 1;
    params.height = 1;
    platform::Status status;
    worker.context = host::CreateHeadlessGLContext(params, &status);
    if (worker.context == nullptr)
    {
        worker.failure = "the GPU stand-in has no OpenGL ES context: " + status.Text();
        PLATFORM_REPORT_STATUS(platform::Status(platform::StatusCode::kInitializationFailed, worker.failure));
        return false;
    }
    host::KeepGLDriverLoaded();
    return true;
}

const std::string& GLFailure()
{
    return Worker().failure;
}
} // namespace mtl::gpu
