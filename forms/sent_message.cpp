#include "sent_message.h"

#include <cstdint>

namespace forms {

namespace {

// A message retrieved from the queue (posted) that would carry a pointer is emptied: the
// system sends these and never posts them.
LRESULT CALLBACK EmptyPostedPointerMessage(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        auto* message = reinterpret_cast<MSG*>(lParam);
        if (message && CarriesPointer(message->message)) {
            message->message = WM_NULL;
            message->wParam = 0;
            message->lParam = 0;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

}  // namespace

void DropPostedPointerMessages() {
    thread_local HHOOK hook =
        SetWindowsHookExW(WH_GETMESSAGE, &EmptyPostedPointerMessage, nullptr, GetCurrentThreadId());
    (void)hook;
}

bool CarriesPointer(UINT message) {
    switch (message) {
        case WM_DPICHANGED:
        case 0x02E4:  // WM_GETDPISCALEDSIZE: a SIZE
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
        case WM_COMPAREITEM:
        case WM_DELETEITEM:
        case WM_NCCREATE:
        case WM_CREATE:
        case WM_NCCALCSIZE:
        case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED:
        case WM_GETMINMAXINFO:
        case WM_STYLECHANGING:
        case WM_STYLECHANGED:
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_NOTIFY:
        case WM_COPYDATA:
        case WM_HELP:
            return true;
        default:
            return false;
    }
}

bool ReadableMemory(const void* address, size_t size, bool write) {
    auto at = reinterpret_cast<std::uintptr_t>(address);
    if (!address || at + size < at) return false;
    const std::uintptr_t end = at + size;
    while (at < end) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof(region)) == 0) return false;
        if (region.State != MEM_COMMIT || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
            !(region.Protect & (write ? kWritable : kReadable)))
            return false;
        at = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    return true;
}

}  // namespace forms
