#include "tolvi_devices/registration.h"

#include <dshow.h>
#include <uuids.h>
#include <wrl/client.h>

#include <cwchar>

#include "filterkit/registry.h"

namespace tolvi::devices {

using Microsoft::WRL::ComPtr;

// {BCC10C59-B794-4575-BF85-A89558E92B6D}
const CLSID CLSID_TolviVirtualDevice = {0xbcc10c59, 0xb794, 0x4575, {0xbf, 0x85, 0xa8, 0x95, 0x58, 0xe9, 0x2b, 0x6d}};
// {91D0D46E-73A6-47BE-B14E-229901500F96}
const CLSID CLSID_TolviUnboundDevice = {0x91d0d46e, 0x73a6, 0x47be, {0xb1, 0x4e, 0x22, 0x99, 0x01, 0x50, 0x0f, 0x96}};
// {6F3C2A9E-4B1D-4E57-A0C8-93D5E2B7F104}
// {5E0C8A74-2B19-4F63-9D47-0A8E61C3B2F5}
const CLSID CLSID_TolviGreyCompressor = {0x5e0c8a74, 0x2b19, 0x4f63, {0x9d, 0x47, 0x0a, 0x8e, 0x61, 0xc3, 0xb2, 0xf5}};
const CLSID CLSID_TolviCameraPropertyPage = {
    0x6f3c2a9e, 0x4b1d, 0x4e57, {0xa0, 0xc8, 0x93, 0xd5, 0xe2, 0xb7, 0xf1, 0x04}};

namespace {

constexpr wchar_t kInstancePrefix[] = L"Tolvi Device ";
constexpr wchar_t kSetValue[] = L"Set";

constexpr wchar_t kFaultValue[] = L"Fault";

std::wstring DeviceKey(const std::wstring& instance) { return StateKeyPath() + L"\\" + instance; }
std::wstring LinesKey(const std::wstring& instance) { return DeviceKey(instance) + L"\\Lines"; }

// A key or value already gone (LSTATUS and HRESULT are both LONG: statuses go through
// HRESULT_FROM_WIN32 first).
bool IsMissing(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// Keeps the first failure of a series of steps that all run.
class FirstFailure {
public:
    void Note(HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(result_)) result_ = hr;
    }
    HRESULT Result() const { return result_; }

private:
    HRESULT result_ = S_OK;
};

class VariantHolder {
public:
    VariantHolder() { VariantInit(&v_); }
    ~VariantHolder() { VariantClear(&v_); }
    VariantHolder(const VariantHolder&) = delete;
    VariantHolder& operator=(const VariantHolder&) = delete;
    VARIANT* Get() { return &v_; }

private:
    VARIANT v_;
};

std::wstring ReadBagString(IPropertyBag* bag, const wchar_t* name) {
    VariantHolder value;
    value.Get()->vt = VT_BSTR;
    if (FAILED(bag->Read(name, value.Get(), nullptr)) || value.Get()->vt != VT_BSTR) return {};
    return value.Get()->bstrVal ? value.Get()->bstrVal : L"";
}

HRESULT WriteBagString(IPropertyBag* bag, const wchar_t* name, const std::wstring& text) {
    VariantHolder value;
    value.Get()->vt = VT_BSTR;
    value.Get()->bstrVal = SysAllocString(text.c_str());
    if (!value.Get()->bstrVal) return E_OUTOFMEMORY;
    return bag->Write(name, value.Get());
}

HRESULT BindMoniker(const std::wstring& displayName, ComPtr<IMoniker>& moniker) {
    ComPtr<IBindCtx> context;
    HRESULT hr = CreateBindCtx(0, &context);
    if (FAILED(hr)) return hr;
    ULONG eaten = 0;
    return MkParseDisplayName(context.Get(), displayName.c_str(), &eaten, &moniker);
}

std::wstring DeviceDisplayName(const CLSID& category, const std::wstring& instance) {
    return L"@device:sw:" + filterkit::GuidToString(category) + L"\\" + instance;
}

HRESULT RegisterDevice(const FixtureSet& set, size_t index) {
    const DeviceRow& device = set.devices[index];
    const CLSID& category = CategoryOf(device.kind);
    const std::wstring instance = InstanceName(index);
    const CLSID& clsid = device.binds ? CLSID_TolviVirtualDevice : CLSID_TolviUnboundDevice;
    REGFILTER2 data{};
    data.dwVersion = 2;
    data.dwMerit = MERIT_DO_NOT_USE;
    HRESULT hr = filterkit::RegisterFilter(clsid, device.name, MERIT_DO_NOT_USE, &category, &instance, &data);
    if (FAILED(hr)) return hr;

    // The filter learns which device it is from its moniker's property bag.
    ComPtr<IMoniker> moniker;
    hr = BindMoniker(DeviceDisplayName(category, instance), moniker);
    if (FAILED(hr)) return hr;
    ComPtr<IPropertyBag> bag;
    hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf()));
    if (FAILED(hr)) return hr;
    hr = WriteBagString(bag.Get(), kDeviceProperty, FormatIdentity({set.name, index}));
    if (FAILED(hr)) return hr;

    for (const auto& pin : device.pins) {
        if (pin.kind != PinKind::AudioLine) continue;
        hr = WriteLineEnabled(instance, pin.name, pin.line_enabled);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

CLSID ReadBagClsid(IPropertyBag* bag) {
    const std::wstring text = ReadBagString(bag, L"CLSID");
    CLSID clsid = GUID_NULL;
    if (!text.empty() && FAILED(CLSIDFromString(text.c_str(), &clsid))) clsid = GUID_NULL;
    return clsid;
}

bool IsOurs(IPropertyBag* bag, const CLSID& clsid) {
    return clsid == CLSID_TolviVirtualDevice || clsid == CLSID_TolviUnboundDevice ||
           !ReadBagString(bag, kDeviceProperty).empty();
}

}  // namespace

const CLSID& CategoryOf(DeviceKind kind) {
    return kind == DeviceKind::Camera ? CLSID_VideoInputDeviceCategory : CLSID_AudioInputDeviceCategory;
}

const wchar_t* RegistryViewName() { return sizeof(void*) == 8 ? L"64-bit" : L"32-bit"; }

std::wstring StateKeyPath() { return std::wstring(kStateRoot) + L"\\" + RegistryViewName(); }

std::wstring InstanceName(size_t index) {
    std::wstring digits = std::to_wstring(index);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), L'0');
    return kInstancePrefix + digits;
}

std::wstring InstanceFromDisplayName(const std::wstring& displayName) {
    const size_t slash = displayName.rfind(L'\\');
    return slash == std::wstring::npos ? displayName : displayName.substr(slash + 1);
}

std::wstring FormatIdentity(const DeviceIdentity& id) { return id.set + L"/" + std::to_wstring(id.index); }

std::optional<DeviceIdentity> ParseIdentity(const std::wstring& text) {
    const size_t slash = text.rfind(L'/');
    if (slash == std::wstring::npos || slash == 0 || slash + 1 >= text.size()) return std::nullopt;
    DeviceIdentity id;
    id.set = text.substr(0, slash);
    wchar_t* end = nullptr;
    const unsigned long index = std::wcstoul(text.c_str() + slash + 1, &end, 10);
    if (!end || *end != L'\0') return std::nullopt;
    id.index = index;
    const FixtureSet* set = FindFixtureSet(id.set);
    if (!set || id.index >= set->devices.size()) return std::nullopt;
    return id;
}

std::optional<bool> ReadLineEnabled(const std::wstring& instance, const std::wstring& line) {
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, LinesKey(instance).c_str(), line.c_str(), RRF_RT_REG_DWORD, nullptr, &value,
                     &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return value != 0;
}

HRESULT WriteLineEnabled(const std::wstring& instance, const std::wstring& line, bool enabled) {
    filterkit::RegistryKey key;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, LinesKey(instance).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                     key.Put(), nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    const DWORD value = enabled ? 1 : 0;
    status =
        RegSetValueExW(key.Get(), line.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    return HRESULT_FROM_WIN32(status);
}

std::optional<long> ReadCameraSetting(const std::wstring& instance, const std::wstring& name) {
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, (DeviceKey(instance) + L"\\Video").c_str(), name.c_str(), RRF_RT_REG_DWORD,
                     nullptr, &value, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<long>(value);
}

HRESULT WriteCameraSetting(const std::wstring& instance, const std::wstring& name, long value) {
    const auto stored = static_cast<DWORD>(value);
    return HRESULT_FROM_WIN32(RegSetKeyValueW(HKEY_CURRENT_USER, (DeviceKey(instance) + L"\\Video").c_str(),
                                              name.c_str(), REG_DWORD, &stored, sizeof(stored)));
}

DeviceFault ReadDeviceFault(const std::wstring& instance) {
    wchar_t value[16] = {};
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, DeviceKey(instance).c_str(), kFaultValue, RRF_RT_REG_SZ, nullptr, value,
                     &bytes) != ERROR_SUCCESS)
        return DeviceFault::None;
    return ParseDeviceFault(value).value_or(DeviceFault::None);
}

HRESULT WriteDeviceFault(const std::wstring& instance, DeviceFault fault) {
    if (fault == DeviceFault::None) {
        const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, DeviceKey(instance).c_str(), kFaultValue);
        return status == ERROR_SUCCESS || IsMissing(HRESULT_FROM_WIN32(status)) ? S_OK : HRESULT_FROM_WIN32(status);
    }
    filterkit::RegistryKey key;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, DeviceKey(instance).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                     key.Put(), nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    const std::wstring text = DeviceFaultName(fault);
    status = RegSetValueExW(key.Get(), kFaultValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    return HRESULT_FROM_WIN32(status);
}

const wchar_t* DeviceFaultName(DeviceFault fault) {
    switch (fault) {
        case DeviceFault::Lost:
            return L"lost";
        case DeviceFault::StreamError:
            return L"error";
        case DeviceFault::DropOut:
            return L"dropout";
        case DeviceFault::None:
            break;
    }
    return L"none";
}

std::optional<DeviceFault> ParseDeviceFault(const std::wstring& name) {
    for (DeviceFault fault : {DeviceFault::None, DeviceFault::Lost, DeviceFault::StreamError, DeviceFault::DropOut})
        if (_wcsicmp(name.c_str(), DeviceFaultName(fault)) == 0) return fault;
    return std::nullopt;
}

std::wstring DllPathBesideModule(HMODULE module) {
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 2);
    std::wstring text(path, n);
    const size_t slash = text.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : text.substr(0, slash + 1)) + kDllName;
}

HRESULT RegisterFixtureSet(const std::wstring& setName, const std::wstring& dllPath) {
    const FixtureSet* set = FindFixtureSet(setName);
    if (!set) return E_INVALIDARG;
    HRESULT hr = UnregisterAllDevices();
    if (FAILED(hr)) return hr;
    hr = filterkit::RegisterInprocServer(CLSID_TolviVirtualDevice, L"Tolvi virtual capture device", dllPath);
    if (SUCCEEDED(hr))
        hr = filterkit::RegisterInprocServer(CLSID_TolviCameraPropertyPage, L"Tolvi camera picture controls", dllPath,
                                             L"Apartment");
    if (FAILED(hr)) return hr;
    // An installed compressor, as a user's machine has them, with every set.
    if (SUCCEEDED(hr)) hr = filterkit::RegisterInprocServer(CLSID_TolviGreyCompressor, kGreyCompressorName, dllPath);
    if (SUCCEEDED(hr)) {
        const std::wstring instance = kGreyCompressorName;
        hr = filterkit::RegisterFilter(CLSID_TolviGreyCompressor, kGreyCompressorName, MERIT_DO_NOT_USE,
                                       &CLSID_VideoCompressorCategory, &instance);
    }
    if (FAILED(hr)) return hr;
    for (size_t i = 0; i < set->devices.size(); ++i) {
        hr = RegisterDevice(*set, i);
        if (FAILED(hr)) {
            UnregisterAllDevices();
            return hr;
        }
    }
    filterkit::RegistryKey key;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, StateKeyPath().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                     key.Put(), nullptr);
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key.Get(), kSetValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(setName.c_str()),
                                static_cast<DWORD>((setName.size() + 1) * sizeof(wchar_t)));
    return HRESULT_FROM_WIN32(status);
}

HRESULT UnregisterAllDevices() {
    FirstFailure failure;
    for (const CLSID* category : {&CLSID_VideoInputDeviceCategory, &CLSID_AudioInputDeviceCategory}) {
        // Our instances are found through the enumerator, as a program sees them.
        std::vector<ListedDevice> listed;
        const HRESULT hr = ListCategory(*category, listed);
        failure.Note(hr);
        if (FAILED(hr)) continue;
        for (const auto& device : listed) {
            if (!device.ours) continue;
            const std::wstring instance = InstanceFromDisplayName(device.display_name);
            const CLSID& clsid = device.clsid == GUID_NULL ? CLSID_TolviVirtualDevice : device.clsid;
            const HRESULT removed = filterkit::UnregisterFilter(clsid, category, &instance);
            if (!IsMissing(removed)) failure.Note(removed);
        }
    }
    const std::wstring codec = kGreyCompressorName;
    const HRESULT codecRemoved =
        filterkit::UnregisterFilter(CLSID_TolviGreyCompressor, &CLSID_VideoCompressorCategory, &codec);
    if (!IsMissing(codecRemoved)) failure.Note(codecRemoved);
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, StateKeyPath().c_str());
    if (!IsMissing(HRESULT_FROM_WIN32(status))) failure.Note(HRESULT_FROM_WIN32(status));
    for (const CLSID* clsid : {&CLSID_TolviVirtualDevice, &CLSID_TolviCameraPropertyPage, &CLSID_TolviGreyCompressor}) {
        const HRESULT hr = filterkit::UnregisterInprocServer(*clsid);
        if (!IsMissing(hr)) failure.Note(hr);
    }
    return failure.Result();
}

std::wstring RegisteredSetName() {
    wchar_t value[256] = {};
    DWORD bytes = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, StateKeyPath().c_str(), kSetValue, RRF_RT_REG_SZ, nullptr, value, &bytes) !=
        ERROR_SUCCESS)
        return {};
    return value;
}

HRESULT ListCategory(const CLSID& category, std::vector<ListedDevice>& devices) {
    ComPtr<ICreateDevEnum> devEnum;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                  reinterpret_cast<void**>(devEnum.GetAddressOf()));
    if (FAILED(hr)) return hr;
    ComPtr<IEnumMoniker> monikers;
    hr = devEnum->CreateClassEnumerator(category, &monikers, 0);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE || !monikers) return S_OK;  // an empty category is an empty list
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ListedDevice device;
        device.category = category;
        LPOLESTR name = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &name)) && name) {
            device.display_name = name;
            CoTaskMemFree(name);
        }
        ComPtr<IPropertyBag> bag;
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                             reinterpret_cast<void**>(bag.GetAddressOf())))) {
            device.friendly_name = ReadBagString(bag.Get(), L"FriendlyName");
            device.clsid = ReadBagClsid(bag.Get());
            device.ours = IsOurs(bag.Get(), device.clsid);
        }
        devices.push_back(std::move(device));
    }
    return S_OK;
}

HRESULT ListDevices(std::vector<ListedDevice>& devices) {
    HRESULT hr = ListCategory(CLSID_VideoInputDeviceCategory, devices);
    if (FAILED(hr)) return hr;
    return ListCategory(CLSID_AudioInputDeviceCategory, devices);
}

HRESULT FindOurDevice(const std::wstring& name, std::wstring& instance) {
    instance.clear();
    std::vector<ListedDevice> devices;
    const HRESULT hr = ListDevices(devices);
    if (FAILED(hr)) return hr;
    size_t matches = 0;
    for (const auto& device : devices) {
        if (!device.ours) continue;
        const std::wstring candidate = InstanceFromDisplayName(device.display_name);
        if (_wcsicmp(candidate.c_str(), name.c_str()) == 0) {
            instance = candidate;
            return S_OK;
        }
        if (device.friendly_name == name) {
            instance = candidate;
            ++matches;
        }
    }
    if (matches == 1) return S_OK;
    instance.clear();
    return matches == 0 ? VFW_E_NOT_FOUND : E_INVALIDARG;
}

HRESULT EnsureDefaultSet(const std::wstring& dllPath) {
    std::vector<ListedDevice> cameras;
    HRESULT hr = ListCategory(CLSID_VideoInputDeviceCategory, cameras);
    if (FAILED(hr)) return hr;
    for (const auto& camera : cameras)
        if (!camera.ours) return S_FALSE;
    hr = RegisterFixtureSet(L"default", dllPath);
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace tolvi::devices
