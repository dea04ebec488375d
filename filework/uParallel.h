// Work on many files at once: every core the machine has takes files in
// turn, and the results land in the order of the input, so what is written
// from them does not depend on the number of workers.
#pragma once

#include <cstddef>
#include <functional>

// The workers ForEachInParallel uses: the environment's QUORVEL_READERS
// when it holds a number from 1 to 64 (tests compare 1 with several),
// else the machine's cores.
std::size_t ReaderCount();

// Calls work(k) for each k below count, on `workers` threads (the calling
// one among them) that each take the next k in turn; work(k) must touch
// only what belongs to k. progress(done), when given, is called after each
// k, one call at a time. Returns when every k is done. Nothing throws.
void ForEachInParallel(
    std::size_t count, std::size_t workers,
    const std::function<void(std::size_t)> &work,
    const std::function<void(std::size_t)> &progress = nullptr);
