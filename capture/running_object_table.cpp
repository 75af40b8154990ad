#include "running_object_table.h"

#include <objbase.h>
#include <wrl/client.h>

#include <cstdint>

#include "errors.h"

namespace capture {

using Microsoft::WRL::ComPtr;

TRunningObjectEntry::TRunningObjectEntry(IUnknown* object, const std::wstring& name) {
    ComPtr<IRunningObjectTable> table;
    ComPtr<IMoniker> moniker;
    if (FAILED(GetRunningObjectTable(0, &table)) || FAILED(CreateItemMoniker(L"!", name.c_str(), &moniker))) return;
    registered_ = SUCCEEDED(table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, object, moniker.Get(), &cookie_));
}

void TRunningObjectEntry::Revoke() {
    if (!registered_) return;
    registered_ = false;
    ComPtr<IRunningObjectTable> table;
    if (SUCCEEDED(GetRunningObjectTable(0, &table))) table->Revoke(cookie_);
}

std::wstring FilterGraphEntryName(IUnknown* graph) {
    // The address as %p writes it: upper-case hexadecimal, all digits of a pointer.
    const auto address = reinterpret_cast<std::uintptr_t>(graph);
    std::wstring hex;
    for (int shift = static_cast<int>(sizeof address * 8) - 4; shift >= 0; shift -= 4)
        hex += L"0123456789ABCDEF"[(address >> shift) & 0xF];
    return L"FilterGraph " + hex + L" pid " + Hex(static_cast<unsigned>(GetCurrentProcessId()));
}

}  // namespace capture
