// Threads that work beside a busy one, such as the start-up's helpers beside the window's
// thread. A system may queue a new thread on the processor of the thread that starts it (to keep
// few processors awake), where the two then take turns: the new one waits until the busy one
// blocks, then delays it in turn, while other processors stand idle.
#pragma once

#include <thread>

// Keeps `helper` (a std::thread's or std::jthread's handle), just started by the calling thread,
// off the processor the calling thread runs on: the system runs it on one of the other
// processors it may use. Nothing where there is no other, or the system cannot say where the
// calling thread runs.
void KeepOffThisProcessor(std::thread::native_handle_type helper);
