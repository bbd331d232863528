#pragma once
// The threads of the work that runs in parallel (decoding frames ahead of a
// scan, rendering synthetic frames): started in one place, where a thread
// the system refuses means fewer threads, never a failure.

#include <functional>
#include <thread>
#include <vector>

namespace km {

// Up to `count` threads running work(index), index 1 .. count (the caller
// is index 0 by convention). Join() or the destructor waits for them.
class WorkerThreads {
 public:
  WorkerThreads() = default;
  WorkerThreads(int count, const std::function<void(int index)>& work) { Start(count, work); }
  ~WorkerThreads() { Join(); }
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Starts the threads; returns how many started (fewer when the system
  // refuses one: the work must not depend on their number).
  int Start(int count, const std::function<void(int index)>& work);
  void Join();

 private:
  std::vector<std::thread> threads_;
};

// body(i) for every i in 0 .. count - 1 on up to `threads` threads, the
// caller's included; each i runs exactly once. The first exception a body
// raises stops the others after their current item and is raised here.
void ParallelFor(int count, int threads, const std::function<void(int i)>& body);

}  // namespace km
