#include "click_through_hot_key.h"

#include <windows.h>

#include "forms/command.h"
#include "forms/form.h"

namespace app {

namespace {
constexpr int kHotKeyId = 1;
constexpr UINT kHotKeyModifiers = MOD_CONTROL | MOD_ALT | MOD_NOREPEAT;
constexpr UINT kHotKey = VK_F12;
constexpr wchar_t kHotKeyText[] = L"Ctrl+Alt+F12";
}  // namespace

void ClickThroughHotKey::Register(forms::Command& clickThrough) {
    clickThrough_ = &clickThrough;
    form_.AddMessageHandler(WM_HOTKEY, [this](const forms::Message& message) -> forms::MessageResult {
        if (static_cast<int>(message.wParam) != kHotKeyId) return std::nullopt;
        Pressed();
        return 0;
    });
    registered_ = RegisterHotKey(form_.Handle(), kHotKeyId, kHotKeyModifiers, kHotKey) != FALSE;
    for (forms::MenuItem* item : clickThrough.Items()) item->SetShortCutText(registered_ ? kHotKeyText : L"");
}

void ClickThroughHotKey::Unregister() {
    if (!registered_) return;  // never held
    registered_ = false;
    UnregisterHotKey(form_.Handle(), kHotKeyId);
}

void ClickThroughHotKey::Pressed() {
    const bool wasOn = clickThrough_->Checked();
    clickThrough_->Execute();
    if (!wasOn) return;
    // Back in reach: shown if it was hidden, and in front.
    form_.Show();
    SetForegroundWindow(form_.Handle());
}

}  // namespace app
