#pragma once
// A window message as a handler sees it, and the handlers that forms and the application
// window run for the messages registered with them.
#include <windows.h>

#include <functional>
#include <optional>

namespace forms {

struct Message {
    UINT id;
    WPARAM wParam;
    LPARAM lParam;
};

// A handler's answer: the message's result, or nothing to let the window's own handling and
// then the default handling go on.
using MessageResult = std::optional<LRESULT>;
using MessageHandler = std::function<MessageResult(const Message& message)>;

}  // namespace forms
