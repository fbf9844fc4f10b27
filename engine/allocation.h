// Raw arrays and records whose failed allocation ends the run with the fatal message it names.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "report/channel.h"

// count value-initialised elements (at least one, so that a count of 0 is never a null result),
// freed with delete[]. failure is the fatal message, a literal of the caller's.
template <typename T>
T* OvNewArray(size_t count, const char* failure) {
  if (count > static_cast<size_t>(-1) / sizeof(T)) OvFatal(failure);
  T* array = new (std::nothrow) T[count > 0 ? count : 1]();
  if (array == nullptr) OvFatal(failure);
  return array;
}

// One record built from args, freed with delete.
template <typename T, typename... Args>
T* OvNewRecord(const char* failure, Args&&... args) {
  T* record = new (std::nothrow) T{std::forward<Args>(args)...};
  if (record == nullptr) OvFatal(failure);
  return record;
}

// Runs grow(), a container's growth, and ends the run with the caller's own fatal message should it
// run out of memory; the message is raised after the exception is gone.
template <typename Grow>
void OvGrowOrFatal(const char* failure, Grow grow) {
  bool failed = false;
  try {
    grow();
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  if (failed) OvFatal(failure);
}

// Other container growth throws instead: the run's entry (and a host's) turns that into this fatal error.
[[noreturn]] void OvFatalAllocation();
