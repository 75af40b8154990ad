// The cameras' property page ("Picture"): a scroll bar for each picture control of
// IAMVideoProcAmp (brightness, contrast, saturation), set on the camera as the bar moves. Shown by
// any program through ISpecifyPropertyPages and OleCreatePropertyFrame.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <ocidl.h>

#include <array>

#include "filterkit/com_object.h"

namespace tolvi::devices {

class CameraPropertyPage final : public IPropertyPage {
public:
    CameraPropertyPage();
    ~CameraPropertyPage();
    CameraPropertyPage(const CameraPropertyPage&) = delete;
    CameraPropertyPage& operator=(const CameraPropertyPage&) = delete;

    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IPropertyPage
    HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
    HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    HRESULT STDMETHODCALLTYPE Deactivate() override;
    HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE Show(UINT command) override;
    HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE IsPageDirty() override;
    HRESULT STDMETHODCALLTYPE Apply() override;
    HRESULT STDMETHODCALLTYPE Help(LPCOLESTR helpDir) override;
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* msg) override;

    static constexpr wchar_t kWindowClass[] = L"TolviCameraPage";
    // Control ids of the scroll bars: kFirstScrollBarId + the control's row.
    static constexpr int kFirstScrollBarId = 100;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnScroll(HWND scrollBar, int request);
    void ShowValue(size_t row);

    LONG refs_ = 1;
    filterkit::ComPtr<IPropertyPageSite> site_;
    filterkit::ComPtr<IAMVideoProcAmp> proc_amp_;
    static constexpr size_t kRows = 3;
    std::array<long, kRows> values_{};
    bool dirty_ = false;
    HWND window_ = nullptr;
    std::array<HWND, kRows> labels_{};
};

}  // namespace tolvi::devices
