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
    std::string failure;   // what the work threw, if it threw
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
// travels in its result. An exception must not end a worker thread (that aborts the
// whole process without a word); it travels too, as the words of the failure.
std::shared_ptr<void> runJob(Job& job, std::string& failure)
{
    clearError();
    std::shared_ptr<void> r;
    try {
        r = job.work();
    } catch (const std::exception& e) {
        failure = *e.what() ? e.what() : typeid(e).name();
    } catch (...) {
        failure = "unknown exception";
    }
    clearError();
    return r;
}

// Where a job is taken, on the taker's thread: a failed job ends the program the same
// way whether a worker or the taker itself ran it.
std::shared_ptr<void> resultOrFail(const std::string& key, std::shared_ptr<void> r, const std::string& failure)
{
    if (!failure.empty())
        fail("Loading '%s' failed: %s", key.c_str(), failure.c_str());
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
        std::string failure;
        std::shared_ptr<void> r = runJob(*job, failure);
        lock.lock();
        job->result = std::move(r);
        job->failure = std::move(failure);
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
    // A worker the system refuses leaves the jobs to their takers, who run any that no
    // worker has begun.
    while (p.workers < workerCount() && startDetachedThread(workerLoop))
        ++p.workers;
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
            lock.unlock();
            return resultOrFail(key, std::move(job->result), job->failure);
        }
    }
    // The caller's own pending error survives the job run on its thread.
    const char* pending = getError();
    std::string saved = pending ? pending : "";
    bool hadError = pending != nullptr;
    std::string failure;
    std::shared_ptr<void> r = runJob(*job, failure);
    if (hadError)
        setError("%s", saved.c_str());
    return resultOrFail(key, std::move(r), failure);
}

} // namespace detail

} // namespace FW
