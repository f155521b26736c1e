#include "RenderBatch.h"

#include "CpuCount.h"
#include "RenderEngine.h"

#include <chrono>
#include <deque>
#include <future>

namespace
{
    // How often, in ms, a batch waiting for its next result tells how many files are done.
    constexpr int batchProgressIntervalMs = 200;
} // namespace

RenderBatch::RenderBatch (const std::atomic<bool>& cancel) : cancelRequested (cancel) {}

int RenderBatch::defaultWorkers()
{
    return CpuCount::usable();
}

std::vector<RenderResult> RenderBatch::run (const std::vector<RenderJob>& jobs, int workers,
                                            const Callbacks& callbacks) const
{
    if (jobs.empty())
        return {};

    const RenderEngine engine (cancelRequested);
    workers = juce::jlimit (1, static_cast<int> (jobs.size()), workers);
    return workers > 1 ? runInParallel (engine, jobs, workers, callbacks)
                       : runOneByOne (engine, jobs, callbacks);
}

void RenderBatch::finish (const RenderEngine& engine, const RenderJob& job, size_t index,
                          RenderResult& result, const Callbacks& callbacks)
{
    if (callbacks.onRendered)
        callbacks.onRendered (index, result);

    // Presets are named after their inputs and never replace one another: they are written in the
    // inputs' order, so that a batch names them the same whatever else ran at the same time.
    engine.writePresets (job, result);

    if (callbacks.onFinished)
        callbacks.onFinished (index, result);
}

std::vector<RenderResult> RenderBatch::runOneByOne (const RenderEngine& engine,
                                                    const std::vector<RenderJob>& jobs,
                                                    const Callbacks& callbacks) const
{
    std::vector<RenderResult> results;

    for (size_t index = 0; index < jobs.size(); ++index)
    {
        results.push_back (engine.render (jobs[index],
                                          [&callbacks, index] (const RenderProgress& progress)
                                          {
                                              if (callbacks.onProgress)
                                                  callbacks.onProgress (index, progress);
                                          }));
        finish (engine, jobs[index], index, results.back(), callbacks);

        if (cancelRequested.load())
            break;
    }

    return results;
}

std::vector<RenderResult> RenderBatch::runInParallel (const RenderEngine& engine,
                                                      const std::vector<RenderJob>& jobs, int workers,
                                                      const Callbacks& callbacks) const
{
    // At most `workers` files are in flight, from their start until they are finished: a finished
    // file waits, with its figures, for those before it.
    std::deque<std::future<RenderResult>> inFlight;
    std::atomic<int> filesDone { 0 };
    size_t next = 0;

    const auto start = [&]
    {
        const auto index = next++;
        inFlight.push_back (std::async (std::launch::async,
                                        [&engine, &jobs, &filesDone, &callbacks, index]
                                        {
                                            auto result =
                                                engine.render (jobs[index],
                                                               [&callbacks, index] (const RenderProgress& p)
                                                               {
                                                                   if (callbacks.onProgress)
                                                                       callbacks.onProgress (index, p);
                                                               });
                                            ++filesDone;
                                            return result;
                                        }));
    };

    while (next < jobs.size() && inFlight.size() < static_cast<size_t> (workers))
        start();

    const auto total = static_cast<int> (jobs.size());
    const auto tellBatchProgress = [&]
    {
        if (callbacks.onBatchProgress)
            callbacks.onBatchProgress (filesDone.load(), total);
    };

    std::vector<RenderResult> results;

    for (size_t index = 0; index < jobs.size(); ++index)
    {
        // A cancel stops every file in flight, which removes its unfinished files; each is waited for.
        while (inFlight.front().wait_for (std::chrono::milliseconds (batchProgressIntervalMs))
               != std::future_status::ready)
            tellBatchProgress();

        results.push_back (inFlight.front().get());
        inFlight.pop_front();

        if (cancelRequested.load())
        {
            // Each file stopped is told of, in the inputs' order; nothing more is written for those
            // that finished.
            if (callbacks.onStopped)
                callbacks.onStopped (index, results.back());

            for (auto& running : inFlight)
            {
                results.push_back (running.get());

                if (callbacks.onStopped)
                    callbacks.onStopped (results.size() - 1, results.back());
            }

            break;
        }

        if (next < jobs.size())
            start();

        finish (engine, jobs[index], index, results.back(), callbacks);
        tellBatchProgress();
    }

    return results;
}
