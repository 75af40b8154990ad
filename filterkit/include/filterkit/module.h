// The in-process server side of a filter DLL: a class factory over a table of classes and
// the bodies of DllGetClassObject and DllCanUnloadNow, plus the DLL's own path.
//
//   const filterkit::ClassEntry kClasses[] = {{&CLSID_MyFilter, &CreateMyFilter}};
//   STDAPI DllGetClassObject(REFCLSID c, REFIID i, void** p) {
//     return filterkit::GetClassObject(kClasses, c, i, p);
//   }
//   STDAPI DllCanUnloadNow() { return filterkit::CanUnloadNow(); }
#pragma once

#include <span>
#include <string>

#include "filterkit/com_object.h"

namespace filterkit {

// Creates an object of one class (outer is the aggregating object, usually null).
using CreateInstanceFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

struct ClassEntry {
    const CLSID* clsid;
    CreateInstanceFn create;
};

HRESULT CreateClassFactory(CreateInstanceFn create, REFIID riid, void** ppv);
HRESULT GetClassObject(std::span<const ClassEntry> classes, REFCLSID clsid, REFIID riid, void** ppv);
HRESULT CanUnloadNow();

// The module (DLL or program) this code is linked into, and its full path.
HMODULE ThisModule();
std::wstring ThisModulePath();

// True when the process runs under Wine (its ntdll exports wine_get_version).
bool RunningUnderWine();

}  // namespace filterkit
