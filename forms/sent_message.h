#pragma once
// Messages that carry a pointer (a RECT, a MEASUREITEMSTRUCT...) are read only as the system
// sends them. Any process may post such a message to any window with whatever lParam it likes,
// and a handler that reads through it dies; the system itself only ever sends them. So:
// - DropPostedPointerMessages() turns every such message that arrives through the thread's
//   queue (posted, by this process or another) into WM_NULL before any message loop, the
//   system's menu and dialog loops included, dispatches it;
// - a handler reads the structure of a sent one only when ReadableMemory says it can, and
//   takes what it says only when it is plausible (a window rectangle, for instance).
#include <windows.h>

#include <cstddef>

namespace forms {

// Hooks the calling thread's message retrieval, once per thread; the hook lives as long as
// the thread. Done by every form as it is made.
void DropPostedPointerMessages();

// A message whose wParam or lParam points to a structure the receiver reads.
bool CarriesPointer(UINT message);

// The bytes [address, address + size) are committed memory this process may read (and, with
// write, also write).
bool ReadableMemory(const void* address, size_t size, bool write = false);

// The structure lParam points to, when it is readable; null otherwise.
template <class T>
const T* ReadableStructure(LPARAM lParam) {
    const auto* structure = reinterpret_cast<const T*>(lParam);
    return ReadableMemory(structure, sizeof(T)) ? structure : nullptr;
}
template <class T>
T* WritableStructure(LPARAM lParam) {
    auto* structure = reinterpret_cast<T*>(lParam);
    return ReadableMemory(structure, sizeof(T), true) ? structure : nullptr;
}

}  // namespace forms
