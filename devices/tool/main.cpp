// tolvi-devices: registers the project's virtual capture devices (a named fixture set), lists
// what the system device enumerator offers, removes ours, and registers the stand-in
// multiplexer and file writer in a Wine prefix. See devices/README.md.
#include <windows.h>
#include <shellapi.h>
#include <dshow.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "filterkit/module.h"
#include "filterkit/registry.h"
#include "tolvi_devices/registration.h"

namespace {

using namespace tolvi::devices;

void Print(const std::wstring& text, FILE* out = stdout) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
    std::fputs(utf8.c_str(), out);
    std::fputs("\n", out);
}

std::wstring Hex(HRESULT hr) {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring text = L"0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(static_cast<unsigned long>(hr) >> shift) & 0xF];
    return text;
}

int Fail(const std::wstring& what, HRESULT hr) {
    Print(what + L" failed (" + Hex(hr) + L")", stderr);
    return 1;
}

int Usage() {
    Print(
        L"usage: tolvi-devices <command>\n"
        L"  sets                  names of the fixture sets\n"
        L"  register <set>        registers a set (replacing the one registered)\n"
        L"  unregister            removes every device of ours\n"
        L"  list                  what the system device enumerator lists, per category\n"
        L"  ensure-default        registers the set \"default\" unless a camera of the machine's own is listed\n"
        L"  fault <device> <lost|error|dropout|none>\n"
        L"                        switches a device of ours (friendly or instance name) lost, to a\n"
        L"                        streaming error, or back to working\n"
        L"  register-standins     registers tolvi-standins.dll beside this program (Wine only)\n"
        L"  unregister-standins   unregisters it (Wine only)\n"
        L"  register-encoders     registers the test H.264 and AAC encoders of tolvi-encoders.dll\n"
        L"                        beside this program with Media Foundation (Wine only)\n"
        L"  unregister-encoders   unregisters them (Wine only)",
        stderr);
    return 2;
}

int Sets() {
    for (const auto& set : FixtureSets()) Print(set.name + L"\t" + set.description);
    return 0;
}

int List() {
    std::vector<ListedDevice> devices;
    const HRESULT hr = ListDevices(devices);
    if (FAILED(hr)) return Fail(L"Listing the devices", hr);
    const std::wstring set = RegisteredSetName();
    Print(L"Registered set: " + (set.empty() ? std::wstring(L"(none)") : set));
    for (const CLSID* category : {&CLSID_VideoInputDeviceCategory, &CLSID_AudioInputDeviceCategory}) {
        Print(*category == CLSID_VideoInputDeviceCategory ? L"Video capture devices:" : L"Audio capture devices:");
        for (const auto& device : devices) {
            if (device.category != *category) continue;
            std::wstring line =
                std::wstring(device.ours ? L"  [tolvi] " : L"  ") + device.friendly_name + L"  " + device.display_name;
            if (device.ours) {
                const DeviceFault fault = ReadDeviceFault(InstanceFromDisplayName(device.display_name));
                if (fault != DeviceFault::None) line += std::wstring(L"  [fault: ") + DeviceFaultName(fault) + L"]";
            }
            Print(line);
        }
    }
    return 0;
}

std::wstring BesideThisProgram(const wchar_t* file) {
    std::wstring path = DllPathBesideModule(nullptr);
    return path.substr(0, path.size() - wcslen(kDllName)) + file;
}

// Calls DllRegisterServer or DllUnregisterServer of a DLL beside this program that only a
// Wine prefix is to have.
int RegisterWineOnlyDll(const wchar_t* file, bool doRegister, const wchar_t* refusal) {
    if (!filterkit::RunningUnderWine()) {
        Print(refusal, stderr);
        return 1;
    }
    const std::wstring path = BesideThisProgram(file);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Print(L"note: " + path + L" is not built; nothing to do.");
        return 0;
    }
    HMODULE dll = LoadLibraryW(path.c_str());
    if (!dll) return Fail(L"Loading " + path, HRESULT_FROM_WIN32(GetLastError()));
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const char* name = doRegister ? "DllRegisterServer" : "DllUnregisterServer";
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    HRESULT hr = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    FreeLibrary(dll);
    if (FAILED(hr)) return Fail(std::wstring(doRegister ? L"Registering " : L"Unregistering ") + path, hr);
    Print(std::wstring(doRegister ? L"Registered " : L"Unregistered ") + path);
    return 0;
}

int StandIns(bool doRegister) {
    // The stand-ins replace Windows' own multiplexer and file writer: never on Windows.
    return RegisterWineOnlyDll(L"tolvi-standins.dll", doRegister,
                               L"register-standins/unregister-standins only run under Wine: the stand-ins replace "
                               L"Windows' own AVI multiplexer and file writer.");
}

int Encoders(bool doRegister) {
    // Test encoders that keep no picture worth keeping and no sound: never on Windows.
    return RegisterWineOnlyDll(L"tolvi-encoders.dll", doRegister,
                               L"register-encoders/unregister-encoders only run under Wine: the test encoders "
                               L"would stand beside Windows' own.");
}

int Fault(const std::wstring& device, const std::wstring& state) {
    const std::optional<DeviceFault> fault = ParseDeviceFault(state);
    if (!fault) return Usage();
    std::wstring instance;
    const HRESULT found = FindOurDevice(device, instance);
    if (found == VFW_E_NOT_FOUND) {
        Print(L"no device of ours is named \"" + device + L"\"; `tolvi-devices list` lists them", stderr);
        return 1;
    }
    if (found == E_INVALIDARG) {
        Print(L"more than one device is named \"" + device + L"\"; give its instance name (Tolvi Device NN)", stderr);
        return 1;
    }
    if (FAILED(found)) return Fail(L"Listing the devices", found);
    const HRESULT hr = WriteDeviceFault(instance, *fault);
    if (FAILED(hr)) return Fail(L"Switching " + instance, hr);
    Print(instance + L": " + DeviceFaultName(*fault));
    return 0;
}

int Run(const std::vector<std::wstring>& args) {
    if (args.empty()) return Usage();
    const std::wstring& command = args[0];
    if (command == L"sets") return Sets();
    if (command == L"list") return List();
    if (command == L"register") {
        if (args.size() != 2) return Usage();
        if (!FindFixtureSet(args[1])) {
            Print(L"unknown set \"" + args[1] + L"\"; `tolvi-devices sets` lists them", stderr);
            return 1;
        }
        const HRESULT hr = RegisterFixtureSet(args[1], DllPathBesideModule(nullptr));
        if (FAILED(hr)) return Fail(L"Registering the set " + args[1], hr);
        Print(L"Registered the set " + args[1]);
        return 0;
    }
    if (command == L"unregister") {
        const HRESULT hr = UnregisterAllDevices();
        if (FAILED(hr)) return Fail(L"Removing the devices", hr);
        Print(L"Removed every Tolvi device");
        return 0;
    }
    if (command == L"ensure-default") {
        const HRESULT hr = EnsureDefaultSet(DllPathBesideModule(nullptr));
        if (FAILED(hr)) return Fail(L"Registering the default set", hr);
        Print(hr == S_OK ? L"Registered the set default" : L"The machine has a camera of its own; nothing registered");
        return 0;
    }
    if (command == L"fault") return args.size() == 3 ? Fault(args[1], args[2]) : Usage();
    if (command == L"register-standins") return StandIns(true);
    if (command == L"unregister-standins") return StandIns(false);
    if (command == L"register-encoders") return Encoders(true);
    if (command == L"unregister-encoders") return Encoders(false);
    return Usage();
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    const int result = Run(args);
    CoUninitialize();
    return result;
}
