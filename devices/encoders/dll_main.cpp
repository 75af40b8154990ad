// The exports of tolvi-encoders.dll: the test encoders as COM classes; DllRegisterServer
// registers them with Media Foundation, DllUnregisterServer removes them.
#include <windows.h>

#include "encoder_doubles.h"
#include "filterkit/module.h"

namespace {
const filterkit::ClassEntry kClasses[] = {
    {&tolvi::devices::CLSID_TolviH264EncoderDouble, &tolvi::devices::CreateH264EncoderDouble},
    {&tolvi::devices::CLSID_TolviAacEncoderDouble, &tolvi::devices::CreateAacEncoderDouble},
    {&tolvi::devices::CLSID_TolviAsyncH264EncoderDouble, &tolvi::devices::CreateAsyncH264EncoderDouble}};
}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return filterkit::GetClassObject(kClasses, clsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return filterkit::CanUnloadNow(); }

STDAPI DllRegisterServer() { return tolvi::devices::RegisterEncoderDoubles(filterkit::ThisModulePath().c_str()); }

STDAPI DllUnregisterServer() { return tolvi::devices::UnregisterEncoderDoubles(); }
