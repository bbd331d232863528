#include "common/thread_pool.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>

namespace km {

int WorkerThreads::Start(int count, const std::function<void(int index)>& work) {
  int started = 0;
  // Indices start at 1 because the caller runs index 0. A refused thread ends the loop, so
  // `started` counts only running threads.
  for (int i = 1; i <= count; ++i) {
    try {
      threads_.emplace_back(work, i);
      ++started;
    } catch (const std::system_error&) {
      break;
    }
  }
  return started;
}

void WorkerThreads::Join() {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void ParallelFor(int count, int threads, const std::function<void(int i)>& body) {
  std::atomic<int> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto work = [&](int) {
    // Each thread takes the next index from the shared atomic, so no index runs twice.
    for (int i = next++; i < count; i = next++) {
      try {
        body(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
        next = count;  // the others stop after their item
      }
    }
  };
  {
    // The block's end joins every worker before `failure` is read, so no thread can still be
    // writing it.
    WorkerThreads workers(threads - 1, work);
    work(0);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace km
