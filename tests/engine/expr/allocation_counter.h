#pragma once

#include <atomic>

// A program that links allocation_counter.cpp replaces the global allocator: while gCounting is
// on, every operator new adds one to gAllocations.
extern std::atomic<bool> gCounting;
extern std::atomic<long> gAllocations;
