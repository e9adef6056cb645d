#pragma once
// Start-up work that needs no GL (reading and decoding files, parsing meshes) started on
// a few worker threads as soon as the program knows it will need it, and taken once, by
// name, at the point where the program used to do it. The work carries its own errors
// in its result: the taker reports them there, exactly as if the work had run in place.
//
// Jobs run in the order they were started, so the earliest needs come first. Taking a job
// no worker has begun runs it on the taker's thread instead of waiting behind the others;
// so a job may itself take other jobs without ever waiting for one that cannot start.
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace FW {

namespace detail {
void startPrefetch(const std::string& key, const std::type_info& type, std::function<std::shared_ptr<void>()> work);
std::shared_ptr<void> takePrefetch(const std::string& key, const std::type_info& type);
} // namespace detail

// Starts work under key unless a job of that key waits to be taken already. Keys name
// the work completely (a kind and a path, say): whoever takes the key gets this result.
template <class T>
void prefetch(const std::string& key, std::function<T()> work)
{
    detail::startPrefetch(key, typeid(T), [work]() -> std::shared_ptr<void> { return std::make_shared<T>(work()); });
}

// The result of the job under key, waiting for it if need be; false when no job of that
// key and type was started (or it was taken already): the caller then does the work.
template <class T>
bool takePrefetched(const std::string& key, T& out)
{
    std::shared_ptr<void> r = detail::takePrefetch(key, typeid(T));
    if (!r)
        return false;
    out = std::move(*std::static_pointer_cast<T>(r));
    return true;
}

} // namespace FW
