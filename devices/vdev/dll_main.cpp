// The exports of tolvi-vdev.dll. DllRegisterServer registers the COM class and the
// "default" set (one camera, one microphone), which is what regsvr32 does on Windows;
// DllUnregisterServer removes every device of ours and the class.
#include <windows.h>

#include "camera_property_page.h"
#include "device_filter.h"
#include "grey_compressor.h"
#include "filterkit/module.h"
#include "tolvi_devices/registration.h"

namespace {
const filterkit::ClassEntry kClasses[] = {
    {&tolvi::devices::CLSID_TolviVirtualDevice, &tolvi::devices::DeviceFilter::Create},
    {&tolvi::devices::CLSID_TolviCameraPropertyPage, &tolvi::devices::CameraPropertyPage::Create},
    {&tolvi::devices::CLSID_TolviGreyCompressor, &tolvi::devices::CreateGreyCompressor}};
}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return filterkit::GetClassObject(kClasses, clsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return filterkit::CanUnloadNow(); }

STDAPI DllRegisterServer() {
    // COM for the registration calls, when the caller (regsvr32) has not started it.
    filterkit::ComApartment com(COINIT_APARTMENTTHREADED);
    return tolvi::devices::RegisterFixtureSet(L"default", filterkit::ThisModulePath());
}

STDAPI DllUnregisterServer() {
    // COM for the registration calls, when the caller (regsvr32) has not started it.
    filterkit::ComApartment com(COINIT_APARTMENTTHREADED);
    return tolvi::devices::UnregisterAllDevices();
}
