#include "camera_property_page.h"

#include <olectl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "camera_controls.h"
#include "filterkit/module.h"

namespace tolvi::devices {
namespace {

constexpr long kRowProperties[] = {VideoProcAmp_Brightness, VideoProcAmp_Contrast, VideoProcAmp_Saturation};
constexpr SIZE kPageSize{280, 130};
constexpr int kRowHeight = 40;

LPOLESTR TaskMemString(const wchar_t* text) {
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

void RegisterPageClass() {
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window in Activate
        windowClass.hInstance = filterkit::ThisModule();
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = CameraPropertyPage::kWindowClass;
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
}

}  // namespace

CameraPropertyPage::CameraPropertyPage() { filterkit::ModuleObjectCreated(); }

CameraPropertyPage::~CameraPropertyPage() {
    if (window_) DestroyWindow(window_);
    filterkit::ModuleObjectDestroyed();
}

HRESULT CameraPropertyPage::Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto page = filterkit::MakeComObject<CameraPropertyPage>();
    if (!page) return E_OUTOFMEMORY;
    return page->QueryInterface(riid, ppv);
}

HRESULT CameraPropertyPage::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IPropertyPage)
        return filterkit::ReturnInterface(static_cast<IPropertyPage*>(this), ppv);
    return E_NOINTERFACE;
}

ULONG CameraPropertyPage::AddRef() { return InterlockedIncrement(&refs_); }

ULONG CameraPropertyPage::Release() {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
}

HRESULT CameraPropertyPage::SetPageSite(IPropertyPageSite* site) {
    site_ = site;
    return S_OK;
}

HRESULT CameraPropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    proc_amp_.Reset();
    if (count == 0) return S_OK;
    if (!objects || !objects[0]) return E_POINTER;
    HRESULT hr = objects[0]->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(proc_amp_.GetAddressOf()));
    if (FAILED(hr)) return hr;
    for (size_t row = 0; row < kRows; ++row) {
        long flags = 0;
        hr = proc_amp_->Get(kRowProperties[row], &values_[row], &flags);
        if (FAILED(hr)) return hr;
    }
    dirty_ = false;
    return S_OK;
}

HRESULT CameraPropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    if (!rect) return E_POINTER;
    if (!proc_amp_) return E_UNEXPECTED;
    if (window_) return S_OK;
    RegisterPageClass();
    window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"", WS_CHILD | WS_CLIPCHILDREN, rect->left, rect->top,
                              rect->right - rect->left, rect->bottom - rect->top, parent, nullptr,
                              filterkit::ThisModule(), nullptr);
    if (!window_) return HRESULT_FROM_WIN32(GetLastError());
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CameraPropertyPage::WindowProc));
    for (size_t row = 0; row < kRows; ++row) {
        const ProcAmpControl* control = FindProcAmpControl(kRowProperties[row]);
        const int top = 8 + static_cast<int>(row) * kRowHeight;
        labels_[row] = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 8, top, kPageSize.cx - 16, 16, window_,
                                       nullptr, filterkit::ThisModule(), nullptr);
        HWND bar = CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 8, top + 18,
                                   kPageSize.cx - 16, 16, window_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstScrollBarId + row)),
                                   filterkit::ThisModule(), nullptr);
        // Scroll positions run from 0: the control's value less its minimum.
        SCROLLINFO info{sizeof(info),
                        SIF_RANGE | SIF_POS | SIF_PAGE,
                        0,
                        control->max - control->min,
                        1,
                        values_[row] - control->min,
                        0};
        SetScrollInfo(bar, SB_CTL, &info, FALSE);
        ShowValue(row);
    }
    return S_OK;
}

HRESULT CameraPropertyPage::Deactivate() {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    labels_ = {};
    return S_OK;
}

HRESULT CameraPropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = TaskMemString(L"Picture");
    info->size = kPageSize;
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return info->pszTitle ? S_OK : E_OUTOFMEMORY;
}

HRESULT CameraPropertyPage::Show(UINT command) {
    if (!window_) return E_UNEXPECTED;
    ShowWindow(window_, static_cast<int>(command));
    return S_OK;
}

HRESULT CameraPropertyPage::Move(LPCRECT rect) {
    if (!rect) return E_POINTER;
    if (!window_) return E_UNEXPECTED;
    MoveWindow(window_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT CameraPropertyPage::IsPageDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT CameraPropertyPage::Apply() {
    if (!proc_amp_) return E_UNEXPECTED;
    if (!dirty_) return S_OK;
    for (size_t row = 0; row < kRows; ++row) {
        const HRESULT hr = proc_amp_->Set(kRowProperties[row], values_[row], VideoProcAmp_Flags_Manual);
        if (FAILED(hr)) return hr;
    }
    dirty_ = false;
    return S_OK;
}

HRESULT CameraPropertyPage::Help(LPCOLESTR) { return E_NOTIMPL; }
HRESULT CameraPropertyPage::TranslateAccelerator(MSG*) { return S_FALSE; }

LRESULT CALLBACK CameraPropertyPage::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* page = reinterpret_cast<CameraPropertyPage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (page && message == WM_HSCROLL && lParam) {
        page->OnScroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void CameraPropertyPage::OnScroll(HWND scrollBar, int request) {
    const int id = GetDlgCtrlID(scrollBar) - kFirstScrollBarId;
    if (id < 0 || static_cast<size_t>(id) >= kRows) return;
    const auto row = static_cast<size_t>(id);
    SCROLLINFO info{sizeof(info), SIF_ALL};
    GetScrollInfo(scrollBar, SB_CTL, &info);
    int position = info.nPos;
    switch (request) {
        case SB_LINELEFT:
            --position;
            break;
        case SB_LINERIGHT:
            ++position;
            break;
        case SB_PAGELEFT:
            position -= 10;
            break;
        case SB_PAGERIGHT:
            position += 10;
            break;
        case SB_LEFT:
            position = info.nMin;
            break;
        case SB_RIGHT:
            position = info.nMax;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            position = info.nTrackPos;
            break;
        default:
            return;
    }
    position = std::clamp(position, info.nMin, info.nMax);
    SetScrollPos(scrollBar, SB_CTL, position, TRUE);
    const ProcAmpControl* control = FindProcAmpControl(kRowProperties[row]);
    if (values_[row] == control->min + position) return;
    values_[row] = control->min + position;
    ShowValue(row);
    // The camera follows the bar at once, as a camera driver's own page does: the picture
    // shows the change while the bar moves, in any frame (Wine's never calls Apply).
    if (proc_amp_ && SUCCEEDED(proc_amp_->Set(kRowProperties[row], values_[row], VideoProcAmp_Flags_Manual))) return;
    dirty_ = true;  // not taken: Apply tries again
    if (site_) site_->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

void CameraPropertyPage::ShowValue(size_t row) {
    if (!labels_[row]) return;
    const ProcAmpControl* control = FindProcAmpControl(kRowProperties[row]);
    const std::wstring text = std::wstring(control->name) + L": " + std::to_wstring(values_[row]);
    SetWindowTextW(labels_[row], text.c_str());
}

}  // namespace tolvi::devices
