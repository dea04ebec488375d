/*
 * Runs work over many indices on several threads: ReaderCount picks how many, and
 * ForEachInParallel hands out indices through one atomic counter, so each index goes to exactly
 * one thread, the caller included.
 */
#include "filework/uParallel.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

std::size_t ReaderCount() {
  if (const char *text = std::getenv("QUORVEL_READERS")) {
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // The whole text must be the number: "8x", an empty value, 0 or 65 fall back to the core
    // count.
    if (end != text && *end == '\0' && n >= 1 && n <= 64)
      return static_cast<std::size_t>(n);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

void ForEachInParallel(std::size_t count, std::size_t workers,
                       const std::function<void(std::size_t)> &work,
                       const std::function<void(std::size_t)> &progress) {
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;
  std::mutex doneLock;
  const auto run = [&] {
    for (;;) {
      const std::size_t k = next.fetch_add(1);
      if (k >= count)
        return;
      work(k);
      if (progress) {
        const std::lock_guard<std::mutex> hold(doneLock);
        progress(++done);
      }
    }
  };
  // With 3 items and 8 workers, only 2 threads start and the caller makes the third.
  if (workers > count)
    workers = count;
  std::vector<std::thread> threads;
  // A thread that cannot be started leaves its share to the others.
  for (std::size_t w = 1; w < workers; ++w) {
    try {
      threads.emplace_back(run);
    } catch (...) {
      break;
    }
  }
  // The caller works too, so with workers at 0 or 1 no thread is started.
  run();
  for (std::thread &t : threads)
    t.join();
}
