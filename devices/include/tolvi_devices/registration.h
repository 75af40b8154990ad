// Registers a fixture set's devices in the system device categories (IFilterMapper2), lists
// what the system device enumerator offers, removes ours, and keeps each device's line
// flags under its registry key. Used by the tool, by the filter DLL's DllRegisterServer and
// by test programs that switch sets in-process. COM must be initialised by the caller.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "tolvi_devices/fixture_sets.h"

namespace tolvi::devices {

// The class of the filter in tolvi-vdev.dll.
extern const CLSID CLSID_TolviVirtualDevice;
// The class the device that fails to bind is registered with; no server is ever registered
// for it, so binding fails with REGDB_E_CLASSNOTREG.
extern const CLSID CLSID_TolviUnboundDevice;
// The cameras' property page (their picture controls), served by tolvi-vdev.dll too.
extern const CLSID CLSID_TolviCameraPropertyPage;
// The installed compressor every set registers in the Video Compressors category (RGB24 in,
// 8-bit grey 'Y800' out), under this friendly name.
extern const CLSID CLSID_TolviGreyCompressor;
inline constexpr wchar_t kGreyCompressorName[] = L"Tolvi Grey Codec";

// The property the filter reads from its moniker's property bag: "<set>/<index>".
constexpr wchar_t kDeviceProperty[] = L"TolviDevice";
// Per-user root of the devices' state. Each registry view (a 64-bit and a 32-bit build
// register their own devices) keeps its state under its own subkey, StateKeyPath():
// <root>\<view>\Set is the set registered, <root>\<view>\<instance> a device's state.
constexpr wchar_t kStateRoot[] = L"Software\\Tolvi\\VirtualDevices";
constexpr wchar_t kDllName[] = L"tolvi-vdev.dll";

// "64-bit" or "32-bit": the registry view of this build.
const wchar_t* RegistryViewName();
// HKCU-relative key of this view's state: <kStateRoot>\<view>.
std::wstring StateKeyPath();

const CLSID& CategoryOf(DeviceKind kind);
// The instance (registry key) name of the index-th device of a set, e.g. "Tolvi Device 03".
std::wstring InstanceName(size_t index);
// The instance part of a device moniker's display name ("@device:sw:{cat}\<instance>").
std::wstring InstanceFromDisplayName(const std::wstring& displayName);

struct DeviceIdentity {
    std::wstring set;
    size_t index = 0;
};
std::wstring FormatIdentity(const DeviceIdentity& id);
std::optional<DeviceIdentity> ParseIdentity(const std::wstring& text);

// Line flags kept under HKCU\<StateKeyPath()>\<instance>\Lines.
std::optional<bool> ReadLineEnabled(const std::wstring& instance, const std::wstring& line);
HRESULT WriteLineEnabled(const std::wstring& instance, const std::wstring& line, bool enabled);

// A camera's settings kept under HKCU\<StateKeyPath()>\<instance>\Video, a DWORD per name:
// the picture controls ("Brightness", "Contrast", "Saturation") and the flip mode ("Flip").
std::optional<long> ReadCameraSetting(const std::wstring& instance, const std::wstring& name);
HRESULT WriteCameraSetting(const std::wstring& instance, const std::wstring& name, long value);

// The fault switch, set from outside the program (the tool, a test): the string value
// HKCU\<StateKeyPath()>\<instance>\Fault, "lost", "error" or "dropout"; absent or anything
// else is none. While lost or error is on, a streaming device delivers nothing more and reports
// it to its graph: lost sends EC_DEVICE_LOST (the filter, 0), error sends EC_ERRORABORT
// (kDeviceFaultError). Turned off, a lost device sends EC_DEVICE_LOST (the filter, 1); either
// delivers again from its next start. A drop-out reports nothing: while it is on the device
// delivers nothing, and when it is off again it goes on with what it captures from then on
// (its time stamps jump over the drop-out, as a USB microphone's do).
enum class DeviceFault { None, Lost, StreamError, DropOut };
// HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED): the streaming error a faulty device reports.
constexpr HRESULT kDeviceFaultError = static_cast<HRESULT>(0x8007048FL);
DeviceFault ReadDeviceFault(const std::wstring& instance);
HRESULT WriteDeviceFault(const std::wstring& instance, DeviceFault fault);
const wchar_t* DeviceFaultName(DeviceFault fault);  // "none", "lost", "error", "dropout"
std::optional<DeviceFault> ParseDeviceFault(const std::wstring& name);

// The tolvi-vdev.dll beside the running program (or beside the given module).
std::wstring DllPathBesideModule(HMODULE module = nullptr);

// Removes every device of ours (and the set's state), then registers the set with the COM
// server at dllPath. E_INVALIDARG for an unknown set.
HRESULT RegisterFixtureSet(const std::wstring& setName, const std::wstring& dllPath);
// Removes every device of ours from both categories, their state and the COM class, going
// on past failures; answers the first real one (something missing is none), so removal
// without the rights to do it reports its failure.
HRESULT UnregisterAllDevices();
// The name of the set last registered, or empty.
std::wstring RegisteredSetName();

struct ListedDevice {
    CLSID category;
    std::wstring friendly_name;
    std::wstring display_name;
    CLSID clsid = GUID_NULL;  // the class the device is registered with
    bool ours = false;
};
// What the system device enumerator lists in the video and the audio input category, in its
// order (video first).
HRESULT ListDevices(std::vector<ListedDevice>& devices);
HRESULT ListCategory(const CLSID& category, std::vector<ListedDevice>& devices);

// Our device whose friendly name or instance name ("Tolvi Device 01") is name: S_OK with its
// instance name; VFW_E_NOT_FOUND when none matches; E_INVALIDARG when a friendly name is
// shared by more than one device (the instance name tells them apart).
HRESULT FindOurDevice(const std::wstring& name, std::wstring& instance);

// Registers the "default" set when no video capture device other than ours is listed.
// S_OK when it registered, S_FALSE when the machine has a camera of its own.
HRESULT EnsureDefaultSet(const std::wstring& dllPath);

}  // namespace tolvi::devices
