#include "property_pages.h"

#include <ocidl.h>
#include <olectl.h>

#include "errors.h"

namespace capture {
namespace {

// The page list that GetPages fills; its array is the caller's to free.
class PageList {
public:
    PageList() = default;
    ~PageList() { CoTaskMemFree(pages_.pElems); }
    PageList(const PageList&) = delete;
    PageList& operator=(const PageList&) = delete;

    CAUUID* Receive() { return &pages_; }
    ULONG Count() const { return pages_.pElems ? pages_.cElems : 0; }
    GUID* Ids() { return pages_.pElems; }

private:
    CAUUID pages_{};
};

// The owner takes no input while the frame is open, as under any modal window, and is the
// active window again after it. Windows' frame does that itself; Wine's frame is made without
// an owner and would leave the window usable (and closable) under it.
class OwnerDisabled {
public:
    explicit OwnerDisabled(HWND owner)
        : owner_(owner), wasEnabled_(owner && IsWindowEnabled(owner)), wasActive_(owner && GetActiveWindow() == owner) {
        if (wasEnabled_) EnableWindow(owner_, FALSE);
    }
    ~OwnerDisabled() {
        if (wasEnabled_) EnableWindow(owner_, TRUE);
        if (wasActive_ && GetActiveWindow() != owner_) SetActiveWindow(owner_);
    }
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;

private:
    HWND owner_;
    bool wasEnabled_;
    bool wasActive_;
};

}  // namespace

bool HasPropertyPages(IUnknown* object) {
    ComPtr<ISpecifyPropertyPages> specify;
    if (!object ||
        FAILED(object->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(specify.GetAddressOf()))))
        return false;
    PageList pages;
    return SUCCEEDED(specify->GetPages(pages.Receive())) && pages.Count() > 0;
}

void ShowPropertyPages(HWND owner, IUnknown* object, const std::wstring& caption) {
    auto specify = QueryInterface<ISpecifyPropertyPages>(object, IID_ISpecifyPropertyPages);
    PageList pages;
    Check(specify->GetPages(pages.Receive()));
    IUnknown* objects[] = {object};
    OwnerDisabled modal(owner);
    Check(OleCreatePropertyFrame(owner, 0, 0, caption.c_str(), 1, objects, pages.Count(), pages.Ids(),
                                 GetUserDefaultLCID(), 0, nullptr));
}

}  // namespace capture
