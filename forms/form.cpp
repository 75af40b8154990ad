#include "form.h"

#include <windowsx.h>

#include <algorithm>

#include "application.h"
#include "control.h"
#include "dpi.h"
#include "guard.h"
#include "menu.h"
#include "menu_item.h"
#include "menu_painter.h"
#include "sent_message.h"

namespace forms {

namespace {
constexpr wchar_t kFormClass[] = L"TolviForm";
}  // namespace

const wchar_t* Form::WindowClassName() { return kFormClass; }

void Form::RegisterWindowClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW windowClass{sizeof(windowClass)};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &Form::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // The program's main icon (resource 1), where the executable has one.
    windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    windowClass.lpszClassName = kFormClass;
    registered = RegisterClassExW(&windowClass) != 0;
}

LRESULT CALLBACK Form::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Taken once, from the creation's own message: a later WM_NCCREATE (sent by another
    // thread) never replaces the window's form.
    if (message == WM_NCCREATE && GetWindowLongPtrW(window, GWLP_USERDATA) == 0) {
        if (const auto* create = ReadableStructure<CREATESTRUCTW>(lParam)) {
            auto* creating = static_cast<Form*>(create->lpCreateParams);
            creating->window_ = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating));
        }
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return form ? form->Dispatch(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

Form::Form(const std::wstring& caption, int clientWidth, int clientHeight) {
    DropPostedPointerMessages();
    RegisterWindowClass();
    window_ = CreateWindowExW(0, kFormClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, clientWidth, clientHeight, Application::Instance().Handle(), nullptr,
                              GetModuleHandleW(nullptr), this);
    dpi_ = DpiOfWindow(window_);
    // The controls are laid out in the new size before any other handler of WM_SIZE runs.
    AddMessageHandler(WM_SIZE, [this](const Message&) -> MessageResult {
        Realign();
        return std::nullopt;
    });
    SetClientSize(Scaled(clientWidth), Scaled(clientHeight));
}

int Form::Scaled(int designPixels) const { return ScaleToDpi(designPixels, dpi_); }

Form::~Form() {
    // Made without the factory: the derived form and its menus are gone, so neither OnDestroy
    // nor the menus can be reached any more.
    destroyed_ = true;
    menus_.clear();
    mainMenu_ = nullptr;
    DestroyHandle();
}

void Form::RunCreationHandler() {
    if (OnCreate) Guarded(OnCreate);
}

void Form::DestroyHandle() {
    if (!window_) return;
    ShowWindow(window_, SW_HIDE);
    if (!destroyed_ && OnDestroy) Guarded(OnDestroy);
    destroyed_ = true;
    // The menus belong to their Menu objects, not to the window; they forget it.
    for (Menu* menu : menus_) menu->SetWindow(nullptr);
    if (mainMenu_) mainMenu_->SetWindow(nullptr);
    HWND window = window_;
    window_ = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void FormDeleter::operator()(Form* form) const noexcept { FormFactory::Destroy(form); }

void FormFactory::Created(Form& form, bool mainForm) {
    if (mainForm) Application::Instance().SetMainForm(&form);
    form.RunCreationHandler();
}

void FormFactory::Destroy(Form* form) noexcept {
    if (!form) return;
    form->DestroyHandle();
    if (Application::Instance().MainForm() == form) Application::Instance().SetMainForm(nullptr);
    std::default_delete<Form>()(form);
}

void Form::AddMessageHandler(UINT message, MessageHandler handler) {
    if (message == 0 || !handler) return;
    messageHandlers_[message].push_back(std::move(handler));
}

void Form::SetMainMenu(Menu& menu) {
    RECT client{};
    GetClientRect(window_, &client);
    mainMenu_ = &menu;
    menu.SetWindow(window_);
    SetClientSize(client.right, client.bottom);
}

void Form::AttachMenu(Menu& menu) {
    if (std::find(menus_.begin(), menus_.end(), &menu) == menus_.end()) menus_.push_back(&menu);
    menu.SetWindow(window_);
}

void Form::SetMenuBarVisible(bool visible) {
    if (!mainMenu_ || !window_ || visible == MenuBarVisible()) return;
    SetMenu(window_, visible ? mainMenu_->Handle() : nullptr);
    DrawMenuBar(window_);
}

bool Form::MenuBarVisible() const { return window_ && GetMenu(window_) != nullptr; }

void Form::Show() {
    if (!shownBefore_ && centerOnFirstShow_) CenterOnDesktop();
    shownBefore_ = true;
    ShowWindow(window_, SW_SHOW);
    BringToFront();
}

void Form::Hide() { ShowWindow(window_, SW_HIDE); }

void Form::BringToFront() { SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

void Form::Close() {
    Hide();
    if (Application::Instance().MainForm() == this) Application::Instance().Terminate();
}

int Form::ClientWidth() const {
    RECT client{};
    GetClientRect(window_, &client);
    return client.right;
}

int Form::ClientHeight() const {
    RECT client{};
    GetClientRect(window_, &client);
    return client.bottom;
}

void Form::SetClientWidth(int width) { SetClientSize(width, ClientHeight()); }

void Form::SetClientHeight(int height) { SetClientSize(ClientWidth(), height); }

void Form::SetClientSize(int width, int height) {
    // Two rounds: the first from the window metrics, the second corrects what they do not
    // foresee (a menu bar that wraps, for instance).
    for (int round = 0; round < 2; ++round) {
        RECT window{}, client{};
        GetWindowRect(window_, &window);
        GetClientRect(window_, &client);
        const int outerWidth = (window.right - window.left) + (width - client.right);
        const int outerHeight = (window.bottom - window.top) + (height - client.bottom);
        if (client.right == width && client.bottom == height) break;
        SetWindowPos(window_, nullptr, 0, 0, outerWidth, outerHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Form::CenterOnDesktop() {
    RECT window{};
    GetWindowRect(window_, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    const int left = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    const int top = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window moved to a monitor of another DPI (or that monitor's DPI changed): the controls'
// fonts and the menus' items follow it first, so that the new size lays them out anew.
void Form::ChangeDpi(int dpi, const RECT* suggested) {
    if (dpi <= 0) return;
    dpi_ = dpi;
    for (Control* control : controls_) control->DpiChanged(dpi);
    if (mainMenu_) RemeasureMenu(mainMenu_->Handle());
    for (Menu* menu : menus_) RemeasureMenu(menu->Handle());
    if (suggested) {
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (MenuBarVisible()) DrawMenuBar(window_);
    Realign();
    InvalidateRect(window_, nullptr, TRUE);
}

namespace {

// A DPI Windows can give a monitor (100 % is 96; the system goes from 50 % to 500 % and more).
bool PlausibleDpi(WPARAM wParam) {
    const int dpi = LOWORD(wParam);
    return HIWORD(wParam) == dpi && dpi >= 24 && dpi <= 1536;
}

// A window rectangle the system could suggest: a positive size no larger than four virtual
// screens, on a monitor.
bool PlausibleWindowRect(const RECT& rect) {
    const long long width = static_cast<long long>(rect.right) - rect.left;
    const long long height = static_cast<long long>(rect.bottom) - rect.top;
    const long long screenWidth = std::max(1, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    const long long screenHeight = std::max(1, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    return width > 0 && height > 0 && width <= 4 * screenWidth && height <= 4 * screenHeight &&
           MonitorFromRect(&rect, MONITOR_DEFAULTTONULL) != nullptr;
}

}  // namespace

// The message's DPI is taken when it is one a monitor can have, its rectangle only when it can
// be read and is one the system could suggest; otherwise the window keeps its size and place.
// (A posted WM_DPICHANGED never gets here: sent_message.h.)
void Form::DpiChangedMessage(WPARAM wParam, LPARAM lParam) {
    if (!PlausibleDpi(wParam)) return;
    const RECT* suggested = ReadableStructure<RECT>(lParam);
    RECT rect{};
    if (suggested) rect = *suggested;
    ChangeDpi(LOWORD(wParam), suggested && PlausibleWindowRect(rect) ? &rect : nullptr);
}

void Form::AddControl(Control& control) { controls_.push_back(&control); }

void Form::RemoveControl(Control& control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), &control), controls_.end());
}

void Form::Realign() {
    if (!window_) return;
    // A control's own visibility, not IsWindowVisible: the controls of a hidden form are laid
    // out too, so that they are in place when it is shown.
    RECT free{};
    GetClientRect(window_, &free);
    for (Control* control : controls_) {
        if (control->GetAlign() != Align::Bottom || !control->Visible()) continue;
        const int height = control->PreferredHeight();
        free.bottom -= height;
        control->SetBounds(free.left, free.bottom, free.right - free.left, height);
    }
    for (Control* control : controls_) {
        if (control->GetAlign() != Align::Client || !control->Visible()) continue;
        control->SetBounds(free.left, free.top, free.right - free.left, std::max<LONG>(0, free.bottom - free.top));
    }
}

LRESULT Form::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT Form::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    // An error raised anywhere in the form's handling ends that message's handling with 0.
    LRESULT result = 0;
    bool handled = true;
    Guarded([&] {
        const MessageResult own = HandleOwnMessage(message, wParam, lParam);
        handled = own.has_value();
        if (own) result = *own;
    });
    return handled ? result : DefWindowProcW(window_, message, wParam, lParam);
}

MessageResult Form::HandleOwnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto handlers = messageHandlers_.find(message); handlers != messageHandlers_.end()) {
        // A copy: a handler may add others.
        const std::vector<MessageHandler> run = handlers->second;
        for (const MessageHandler& handler : run)
            if (MessageResult result = handler(Message{message, wParam, lParam})) return result;
    }
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == 0 && lParam == 0) {
                if (MenuItem* item = MenuItem::FromCommand(LOWORD(wParam))) item->Click();
                return 0;
            }
            break;
        case WM_CONTEXTMENU:
            if (GET_X_LPARAM(lParam) == -1 && GET_Y_LPARAM(lParam) == -1 && keyboardMenuControl_ &&
                keyboardMenuControl_->Handle()) {
                SendMessageW(keyboardMenuControl_->Handle(), WM_CONTEXTMENU, wParam, lParam);
                return 0;
            }
            break;
        case WM_KEYUP:
            // The Menu key asks for a context menu when it is released, as Windows' default
            // handling does (Wine's does not).
            if (wParam == VK_APPS) {
                SendMessageW(window_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window_), MAKELPARAM(-1, -1));
                return 0;
            }
            break;
        case WM_MENUCHAR:
            // A typed character that matches no & mnemonic of an open menu of ours (owner-drawn
            // items, captions without one).
            if (MenuItem* item = MenuItem::FromSubmenu(reinterpret_cast<HMENU>(lParam)))
                return item->AnswerMenuChar(static_cast<wchar_t>(LOWORD(wParam)));
            break;
        case WM_INITMENUPOPUP:
            if (MenuItem* item = MenuItem::FromSubmenu(reinterpret_cast<HMENU>(wParam))) {
                // An item's click handler runs as its submenu opens (it may fill the submenu); an
                // error it raises is reported and the submenu still shows what it holds.
                Guarded([item] { item->Click(); });
                item->UpdateSubmenu();
            }
            return 0;
        case WM_MEASUREITEM: {
            auto* measure = WritableStructure<MEASUREITEMSTRUCT>(lParam);
            if (measure && measure->CtlType == ODT_MENU && painter_) {
                painter_->Measure(*measure, dpi_);
                return TRUE;
            }
            break;
        }
        case WM_DRAWITEM: {
            const auto* draw = ReadableStructure<DRAWITEMSTRUCT>(lParam);
            if (draw && draw->CtlType == ODT_MENU && painter_) {
                painter_->Draw(*draw, dpi_);
                return TRUE;
            }
            break;
        }
        case WM_SIZE:
            return 0;        // laid out by the form's first handler of WM_SIZE
        case WM_DPICHANGED:  // the new DPI in both words of wParam, the suggested window rectangle in lParam
            DpiChangedMessage(wParam, lParam);
            return 0;
        case WM_SHOWWINDOW:
            if (wParam) Realign();
            break;
        case WM_CLOSE:
            Close();
            return 0;
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace forms
