#pragma once
// An entry of an object in the running object table, named "FilterGraph <address> pid <id>"
// for a filter graph so that graph inspection tools find it; revoked when destroyed.
#include <windows.h>

#include <string>

namespace capture {

class TRunningObjectEntry {
public:
    TRunningObjectEntry() = default;
    TRunningObjectEntry(IUnknown* object, const std::wstring& name);
    ~TRunningObjectEntry() { Revoke(); }
    TRunningObjectEntry(const TRunningObjectEntry&) = delete;
    TRunningObjectEntry& operator=(const TRunningObjectEntry&) = delete;

    bool Registered() const { return registered_; }
    void Revoke();

private:
    DWORD cookie_ = 0;
    bool registered_ = false;
};

// "FilterGraph %p pid %x" for graph in this process.
std::wstring FilterGraphEntryName(IUnknown* graph);

}  // namespace capture
