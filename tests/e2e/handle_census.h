// Counting the kernel handles of a process by object type ("Key", "Event", "Thread"...), from
// the system's handle table: what another process can see of a process's handles, also under
// Wine, where GetProcessHandleCount answers nothing for another process.
#pragma once

#include <windows.h>

#include <map>
#include <string>

// Handles of the process by type name; empty when the table cannot be read.
std::map<std::wstring, DWORD> HandlesByType(DWORD processId);

// Handles of one type of the process by object name (a key's path, say): how many of each.
std::map<std::wstring, DWORD> HandleNames(DWORD processId, const std::wstring& type);

// The census as a JSON object: {"Event":12,"Key":40,...}.
std::string HandlesJson(const std::map<std::wstring, DWORD>& census);
