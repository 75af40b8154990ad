#include "dialog_driver.h"

#include <utility>

namespace tolvi::test {

namespace {

constexpr DWORD kWaitMs = 20000;
constexpr int kFileNameCombo = 0x47c;  // cmb13
constexpr int kFileNameEdit = 0x480;   // edt1
constexpr int kFileTypeCombo = 0x470;  // cmb1

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool IsDialogClass(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    return std::wstring(name) == L"#32770";
}

struct DialogSearch {
    DWORD Process;
    HWND Found = nullptr;
};

BOOL CALLBACK FindActiveDialog(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->Process && IsDialogClass(window) && IsWindowVisible(window) && IsWindowEnabled(window)) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

// The enabled, visible dialog of this process: the one the user can act on.
HWND ActiveDialog() {
    DialogSearch search{GetCurrentProcessId()};
    EnumWindows(FindActiveDialog, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

HWND WaitForDialog() {
    const ULONGLONG end = GetTickCount64() + kWaitMs;
    while (GetTickCount64() < end) {
        if (HWND dialog = ActiveDialog()) return dialog;
        Sleep(50);
    }
    return nullptr;
}

void Press(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The file name box: an edit, or a combo box with an edit inside.
HWND FileNameBox(HWND dialog) {
    if (HWND edit = GetDlgItem(dialog, kFileNameEdit)) return edit;
    if (HWND combo = GetDlgItem(dialog, kFileNameCombo)) {
        if (HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr)) return edit;
        return combo;
    }
    return nullptr;
}

void CancelEveryDialog() {
    for (int i = 0; i < 20; ++i) {
        HWND dialog = ActiveDialog();
        if (!dialog) {
            Sleep(300);
            if (!ActiveDialog()) return;
            continue;
        }
        Press(dialog, GetDlgItem(dialog, IDNO) ? IDNO : IDCANCEL);
        Sleep(300);
    }
}

}  // namespace

DialogDriver::DialogDriver(std::vector<Step> steps) {
    thread_ = std::thread([this, steps = std::move(steps)] {
        for (size_t i = 0; i < steps.size() && failures_.empty(); ++i) {
            HWND dialog = WaitForDialog();
            if (!dialog) {
                failures_ = "step " + std::to_string(i + 1) + ": no dialog came up";
                break;
            }
            const std::string failure = steps[i](dialog);
            if (!failure.empty()) {
                failures_ = "step " + std::to_string(i + 1) + ": " + failure;
                break;
            }
            // The dialog answered closes, or hands the input to the next one.
            const ULONGLONG end = GetTickCount64() + kWaitMs;
            while (ActiveDialog() == dialog) {
                if (GetTickCount64() > end) {
                    failures_ = "step " + std::to_string(i + 1) + ": the dialog stayed";
                    break;
                }
                Sleep(50);
            }
        }
        if (!failures_.empty()) CancelEveryDialog();
    });
}

DialogDriver::~DialogDriver() {
    if (thread_.joinable()) thread_.join();
}

std::string DialogDriver::Finish() {
    if (thread_.joinable()) thread_.join();
    return failures_;
}

DialogDriver::Step DialogDriver::TypeFileNameAndConfirm(std::wstring name, std::vector<std::wstring>* fileTypes) {
    return [name = std::move(name), fileTypes](HWND dialog) -> std::string {
        HWND box = FileNameBox(dialog);
        if (!box) return "no file name box";
        if (fileTypes) {
            fileTypes->clear();
            HWND types = GetDlgItem(dialog, kFileTypeCombo);
            const LRESULT count = types ? SendMessageW(types, CB_GETCOUNT, 0, 0) : 0;
            for (LRESULT i = 0; i < count; ++i) {
                wchar_t text[256] = {};
                SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                fileTypes->push_back(text);
            }
        }
        SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
        Press(dialog, IDOK);
        return {};
    };
}

DialogDriver::Step DialogDriver::Cancel(std::wstring* name) {
    return [name](HWND dialog) -> std::string {
        if (name) {
            HWND box = FileNameBox(dialog);
            if (!box) return "no file name box";
            *name = TextOf(box);
        }
        Press(dialog, IDCANCEL);
        return {};
    };
}

DialogDriver::Step DialogDriver::Answer(int buttonId) {
    return [buttonId](HWND dialog) -> std::string {
        if (!GetDlgItem(dialog, buttonId)) return "no button " + std::to_string(buttonId) + " in the dialog";
        Press(dialog, buttonId);
        return {};
    };
}

DialogDriver::Step DialogDriver::ReadAndAnswer(std::wstring& text, int buttonId) {
    return [&text, buttonId](HWND dialog) -> std::string {
        // A question box's message is its longest static text.
        text.clear();
        for (HWND child = FindWindowExW(dialog, nullptr, L"Static", nullptr); child;
             child = FindWindowExW(dialog, child, L"Static", nullptr)) {
            std::wstring own = TextOf(child);
            if (own.size() > text.size()) text = std::move(own);
        }
        if (!GetDlgItem(dialog, buttonId)) return "no button " + std::to_string(buttonId) + " in the dialog";
        Press(dialog, buttonId);
        return {};
    };
}

}  // namespace tolvi::test
