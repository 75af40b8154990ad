// The DLL's exports: the class factory of the stand-in filters and their registration.
#include "decoder/mjpeg_decompressor.h"
#include "mux/avi_mux.h"
#include "registration.h"
#include "writer/file_writer.h"

#include "filterkit/module.h"

#include <uuids.h>

namespace {

const filterkit::ClassEntry kClasses[] = {
    {&CLSID_AviDest, &tolvi::standins::CreateAviMux},
    {&CLSID_FileWriter, &tolvi::standins::CreateFileWriter},
    {&CLSID_MjpegDec, &tolvi::standins::CreateMjpegDecompressor},
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return filterkit::GetClassObject(kClasses, clsid, riid, ppv);
}

STDAPI DllCanUnloadNow() { return filterkit::CanUnloadNow(); }

STDAPI DllRegisterServer() { return tolvi::standins::RegisterStandIns(); }

STDAPI DllUnregisterServer() { return tolvi::standins::UnregisterStandIns(); }
