// Small helpers for COM objects written with filterkit: creation into a ComPtr, the count
// of live objects that DllCanUnloadNow looks at, and a macro for classes that add an
// interface to a filterkit base and must route IUnknown to it.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <new>
#include <utility>

namespace filterkit {

using Microsoft::WRL::ComPtr;

// Joins the calling thread to a COM apartment for its lifetime (CoInitializeEx, then
// CoUninitialize when that succeeded).
class ComApartment {
public:
    explicit ComApartment(DWORD model) : result_(CoInitializeEx(nullptr, model)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    HRESULT Result() const { return result_; }

private:
    HRESULT result_;
};

// Objects of the module alive (filters, enumerators, factories) and server locks.
void ModuleObjectCreated();
void ModuleObjectDestroyed();
void ModuleLock(bool lock);
LONG ModuleObjectCount();

// Creates a COM object whose reference count starts at 1 and hands it over to a ComPtr
// without a further AddRef. Null when memory runs out.
template <class T, class... Args>
ComPtr<T> MakeComObject(Args&&... args) {
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    // ComPtr's constructor takes a reference of its own; the creation's one is given up.
    // (ComPtr::Attach would not do: MinGW-w64's adds a reference where MSVC's does not.)
    ComPtr<T> ptr(object);
    if (object) object->Release();
    return ptr;
}

// Returns the interface pointer through ppv after AddRef; the usual end of QueryInterface.
template <class I>
HRESULT ReturnInterface(I* object, void** ppv) {
    object->AddRef();
    *ppv = object;
    return S_OK;
}

}  // namespace filterkit

// For a class that derives from a filterkit base and from further COM interfaces: routes
// the IUnknown methods of every base to the filterkit base (which calls QueryExtraInterface
// for the interfaces it does not know).
#define FILTERKIT_FORWARD_IUNKNOWN(Base)                                         \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { \
        return Base::QueryInterface(riid, ppv);                                  \
    }                                                                            \
    ULONG STDMETHODCALLTYPE AddRef() override { return Base::AddRef(); }         \
    ULONG STDMETHODCALLTYPE Release() override { return Base::Release(); }
