#include "click_through_hot_key.h"

#include <windows.h>

#include "forms/command.h"
#include "forms/form.h"

namespace app {

namespace {
// The form's other keys are the recording's (recording_hot_keys.cpp).
constexpr int kHotKeyId = 1;
}  // namespace

ClickThroughHotKey::ClickThroughHotKey(forms::Form& form)
    : form_(form), key_(form, kHotKeyId, MOD_CONTROL | MOD_ALT, VK_F12, L"Ctrl+Alt+F12") {}

void ClickThroughHotKey::Register(forms::Command& clickThrough) {
    clickThrough_ = &clickThrough;
    key_.Register({&clickThrough}, [this] { Pressed(); });
}

void ClickThroughHotKey::Unregister() { key_.Unregister(); }

void ClickThroughHotKey::Pressed() {
    const bool wasOn = clickThrough_->Checked();
    clickThrough_->Execute();
    if (!wasOn) return;
    // Back in reach: shown if it was hidden, and in front.
    form_.Show();
    SetForegroundWindow(form_.Handle());
}

}  // namespace app
