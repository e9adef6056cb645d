#include "platform/Prefetch.hpp"
#include "platform/Types.hpp"
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace FW {

namespace {

struct Job {
    const std::type_info* type = nullptr;
    std::function<std::shared_ptr<void>()> work;
    enum State { Queued, Running, Done } state = Queued;
    std::shared_ptr<void> result;
};

// Never destroyed: workers may still be decoding when the program exits from a fatal
// path, and the state they use must outlive them.
struct Pool {
    std::mutex lock;
    std::condition_variable queued;     // a job was queued
    std::condition_variable finished;   // a job is done
    std::map<std::string, std::shared_ptr<Job>> jobs;   // started and not yet taken
    std::deque<std::shared_ptr<Job>> queue;             // not yet begun, oldest first
    int workers = 0;
};

Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}

// A job sees no pending error from before it and leaves none behind: what it reports
// travels in its result.
std::shared_ptr<void> runJob(Job& job)
{
    clearError();
    std::shared_ptr<void> r = job.work();
    clearError();
    return r;
}

void workerLoop()
{
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.lock);
    for (;;) {
        p.queued.wait(lock, [&] { return !p.queue.empty(); });
        std::shared_ptr<Job> job = p.queue.front();
        p.queue.pop_front();
        job->state = Job::Running;
        lock.unlock();
        std::shared_ptr<void> r = runJob(*job);
        lock.lock();
        job->result = std::move(r);
        job->work = nullptr;
        job->state = Job::Done;
        p.finished.notify_all();
    }
}

// One thread stays for the main thread, which does the GL work meanwhile.
int workerCount()
{
    int n = (int)std::thread::hardware_concurrency() - 1;
    return std::max(1, std::min(n, 7));
}

} // namespace

namespace detail {

void startPrefetch(const std::string& key, const std::type_info& type, std::function<std::shared_ptr<void>()> work)
{
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.lock);
    if (p.jobs.count(key))
        return;
    std::shared_ptr<Job> job = std::make_shared<Job>();
    job->type = &type;
    job->work = std::move(work);
    p.jobs[key] = job;
    p.queue.push_back(job);
    for (; p.workers < workerCount(); ++p.workers)
        std::thread(workerLoop).detach();
    p.queued.notify_one();
}

std::shared_ptr<void> takePrefetch(const std::string& key, const std::type_info& type)
{
    Pool& p = pool();
    std::shared_ptr<Job> job;
    {
        std::unique_lock<std::mutex> lock(p.lock);
        auto it = p.jobs.find(key);
        if (it == p.jobs.end() || *it->second->type != type)
            return nullptr;
        job = it->second;
        p.jobs.erase(it);
        if (job->state == Job::Queued) {
            // Not begun: run it here rather than wait for a worker to reach it.
            p.queue.erase(std::find(p.queue.begin(), p.queue.end(), job));
        } else {
            p.finished.wait(lock, [&] { return job->state == Job::Done; });
            return std::move(job->result);
        }
    }
    // The caller's own pending error survives the job run on its thread.
    const char* pending = getError();
    std::string saved = pending ? pending : "";
    bool hadError = pending != nullptr;
    std::shared_ptr<void> r = runJob(*job);
    if (hadError)
        setError("%s", saved.c_str());
    return r;
}

} // namespace detail

} // namespace FW
