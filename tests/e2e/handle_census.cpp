#include "handle_census.h"

#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

using QuerySystemProc = LONG(WINAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
using QueryObjectProc = LONG(WINAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);

template <typename Proc>
Proc NtFunction(const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

std::vector<BYTE> SystemHandleTable() {
    const auto query = NtFunction<QuerySystemProc>("NtQuerySystemInformation");
    if (!query) return {};
    std::vector<BYTE> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        if (query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) == 0)
            return buffer;
        if (buffer.size() >= (1u << 26)) return {};
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed));
    }
}

// The type name of another process's handle, through a copy of it in this process.
std::wstring TypeName(HANDLE process, USHORT value) {
    static const auto queryObject = NtFunction<QueryObjectProc>("NtQueryObject");
    HANDLE copy = nullptr;
    if (!queryObject || !DuplicateHandle(process, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(value)),
                                         GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return L"?";
    alignas(8) BYTE info[1024] = {};
    std::wstring name = L"?";
    if (queryObject(copy, ObjectTypeInformation, info, sizeof(info), nullptr) == 0) {
        const auto& type = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(info)->TypeName;
        if (type.Buffer) name.assign(type.Buffer, type.Length / sizeof(wchar_t));
    }
    CloseHandle(copy);
    return name;
}

// The object name of another process's handle (a registry key's path, say), through a copy.
std::wstring ObjectName(HANDLE process, USHORT value) {
    static const auto queryObject = NtFunction<QueryObjectProc>("NtQueryObject");
    HANDLE copy = nullptr;
    if (!queryObject || !DuplicateHandle(process, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(value)),
                                         GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return L"?";
    alignas(8) BYTE info[4096] = {};
    std::wstring name = L"?";
    if (queryObject(copy, static_cast<OBJECT_INFORMATION_CLASS>(1) /* ObjectNameInformation */, info, sizeof(info),
                    nullptr) == 0) {
        const auto& text = *reinterpret_cast<const UNICODE_STRING*>(info);
        if (text.Buffer) name.assign(text.Buffer, text.Length / sizeof(wchar_t));
    }
    CloseHandle(copy);
    return name;
}

std::string Utf8(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

std::map<std::wstring, DWORD> HandlesByType(DWORD processId) {
    std::map<std::wstring, DWORD> census;
    const std::vector<BYTE> buffer = SystemHandleTable();
    HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId);
    if (buffer.empty() || !process) {
        if (process) CloseHandle(process);
        return census;
    }
    const auto* table = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    const auto* entries =
        reinterpret_cast<const SYSTEM_HANDLE_ENTRY*>(buffer.data() + offsetof(SYSTEM_HANDLE_INFORMATION, Handle));
    std::map<BYTE, std::wstring> names;  // the type number stands for one type within the table
    for (ULONG i = 0; i < table->Count; ++i) {
        if (entries[i].OwnerPid != processId) continue;
        auto name = names.find(entries[i].ObjectType);
        if (name == names.end() || name->second == L"?")
            name = names.insert_or_assign(entries[i].ObjectType, TypeName(process, entries[i].HandleValue)).first;
        ++census[name->second];
    }
    CloseHandle(process);
    return census;
}

std::map<std::wstring, DWORD> HandleNames(DWORD processId, const std::wstring& type) {
    std::map<std::wstring, DWORD> counts;
    const std::vector<BYTE> buffer = SystemHandleTable();
    HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId);
    if (buffer.empty() || !process) {
        if (process) CloseHandle(process);
        return counts;
    }
    const auto* table = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    const auto* entries =
        reinterpret_cast<const SYSTEM_HANDLE_ENTRY*>(buffer.data() + offsetof(SYSTEM_HANDLE_INFORMATION, Handle));
    for (ULONG i = 0; i < table->Count; ++i) {
        if (entries[i].OwnerPid != processId) continue;
        if (TypeName(process, entries[i].HandleValue) != type) continue;
        ++counts[ObjectName(process, entries[i].HandleValue)];
    }
    CloseHandle(process);
    return counts;
}

std::string HandlesJson(const std::map<std::wstring, DWORD>& census) {
    std::string out = "{";
    for (const auto& [type, count] : census) {
        if (out.size() > 1) out += ',';
        out += '"';
        out += Utf8(type);
        out += "\":";
        out += std::to_string(count);
    }
    out += '}';
    return out;
}
