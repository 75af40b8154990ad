#pragma once
// A filter's own property pages (ISpecifyPropertyPages), shown in the system's property frame.
#include <windows.h>

#include <string>

namespace capture {

// Whether object names at least one property page: false when it has no
// ISpecifyPropertyPages, its GetPages fails or names none.
bool HasPropertyPages(IUnknown* object);

// Shows object's property pages in the system's modal property frame, owned by owner and
// captioned caption; returns once the frame is closed. The owner is disabled meanwhile. An object without
// ISpecifyPropertyPages raises "Interface not supported"; a failed GetPages or frame raises
// the framework's error text.
void ShowPropertyPages(HWND owner, IUnknown* object, const std::wstring& caption);

}  // namespace capture
