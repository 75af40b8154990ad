#include "hot_key.h"

#include "command.h"
#include "form.h"

namespace forms {

HotKey::HotKey(Form& form, int id, UINT modifiers, UINT key, std::wstring text)
    : form_(form), id_(id), modifiers_(modifiers), key_(key), text_(std::move(text)) {}

void HotKey::Register(std::initializer_list<Command*> shownOn, std::function<void()> pressed) {
    pressed_ = std::move(pressed);
    form_.AddMessageHandler(WM_HOTKEY, [this](const Message& message) -> MessageResult {
        if (static_cast<int>(message.wParam) != id_) return std::nullopt;  // another of the form's keys
        pressed_();
        return 0;
    });
    held_ = RegisterHotKey(form_.Handle(), id_, modifiers_ | MOD_NOREPEAT, key_) != FALSE;
    for (Command* command : shownOn)
        for (MenuItem* item : command->Items()) item->SetShortCutText(held_ ? text_ : L"");
}

void HotKey::Unregister() {
    if (!held_) return;  // another program's, perhaps: left alone
    held_ = false;
    UnregisterHotKey(form_.Handle(), id_);
}

}  // namespace forms
