// Ctrl+Alt+F12: the way back from click-through. With click-through on, the window takes no
// mouse input, and at the desktop level or with the tray icon out of reach nothing else gives
// it back; the key turns click-through off and brings the window forward, and a second press
// turns it on again, as "鼠标穿透" (N8) does. The keys are the system's to give: where another
// program holds them, the window goes without, and the menu shows no shortcut.
#include "main_form.h"

namespace {
constexpr UINT kHotKeyModifiers = MOD_CONTROL | MOD_ALT | MOD_NOREPEAT;
constexpr UINT kHotKey = VK_F12;
constexpr wchar_t kHotKeyText[] = L"Ctrl+Alt+F12";
}  // namespace

void TMainForm::RegisterClickThroughHotKey() {
    AddMessageHandler(WM_HOTKEY, [this](const forms::Message& message) -> forms::MessageResult {
        if (static_cast<int>(message.wParam) != kClickThroughHotKeyId) return std::nullopt;
        ClickThroughHotKey();
        return 0;
    });
    const bool registered = RegisterHotKey(Handle(), kClickThroughHotKeyId, kHotKeyModifiers, kHotKey) != FALSE;
    N8->SetShortCutText(registered ? kHotKeyText : L"");
}

void TMainForm::UnregisterClickThroughHotKey() {
    if (N8->ShortCutText().empty()) return;  // never held
    UnregisterHotKey(Handle(), kClickThroughHotKeyId);
}

void TMainForm::ClickThroughHotKey() {
    const bool wasOn = N8->Checked();
    N8->Click();
    if (!wasOn) return;
    // Back in reach: shown if it was hidden, and in front.
    Show();
    SetForegroundWindow(Handle());
}
