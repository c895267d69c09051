#pragma once
// How the host's process keeps its heap between frames.

// glibc gives freed memory back to the kernel as soon as the top of the heap is free and serves blocks over 128 KiB
// (later, a moving threshold) with their own mappings, so a frame that builds and drops the same large buffers as
// the frame before faults every page in again. The host keeps up to kHeapKeptBytes of freed memory for the next
// frame and serves blocks below kHeapMappedFrom from the heap itself. Call once, before the first allocation that
// matters; other C libraries ignore it.
void ApplyHostHeapPolicy();

constexpr long kHeapKeptBytes = 256L << 20;
constexpr long kHeapMappedFrom = 64L << 20;
