// What the AVI core's output file and the reader's input file share: the last error as an
// HRESULT, and a read or a write of a whole span at a position in parts the system takes.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <span>

namespace tolvi::avi {

inline HRESULT LastErrorResult() {
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// Moves all of `bytes` at `offset` through `transfer` (ReadFile or WriteFile on one handle), at
// most 1 GB a call; a call that moves nothing ends it with `nothing_moved`.
template <class Byte, class Transfer>
HRESULT TransferAt(std::uint64_t offset, std::span<Byte> bytes, HRESULT nothing_moved, Transfer transfer) {
    while (!bytes.empty()) {
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        const DWORD part = DWORD(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD moved = 0;
        if (!transfer(bytes.data(), part, &moved, &at)) return LastErrorResult();
        if (moved == 0) return nothing_moved;
        bytes = bytes.subspan(moved);
        offset += moved;
    }
    return S_OK;
}

}  // namespace tolvi::avi
