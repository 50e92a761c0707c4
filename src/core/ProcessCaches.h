#pragma once

#include <functional>

namespace kivo {

// Caches that live as long as the process (decoded copies of kept answers,
// rows made of the last large list, measured tile heights) register here how
// to empty themselves. Emptying them all leaves the process as a fresh start
// finds it: the next read decodes, makes and measures everything again.
// Caches held per thread are emptied for the calling thread (the UI thread,
// where they are filled).
void registerProcessCache(std::function<void()> clear);
void clearProcessCaches();

} // namespace kivo
