#pragma once
// The web addresses of the About menu, in menu order; each item's caption is the address it
// opens. The first is also the web address of the executable's version record (tolvi.rc
// includes this file). A packager changes them here. The addresses stay whole on their lines.
// clang-format off
#define TOLVI_LINK_ITEM1_ADDRESS "https://learn.microsoft.com/en-us/windows/win32/directshow/video-capture"
#define TOLVI_LINK_ITEM2_ADDRESS \
    "https://support.microsoft.com/en-us/windows/manage-app-permissions-for-your-camera-in-windows-87ebc757-1f87-7bbf-84b5-0686afb6ca6b"
#define TOLVI_LINK_ITEM3_ADDRESS \
    "https://support.microsoft.com/en-us/windows/camera-doesn-t-work-in-windows-32adb016-b29c-a928-0073-53d31da0dad5"
// clang-format on

#ifndef RC_INVOKED
namespace app {

// Capturing video with DirectShow, what the program is built on.
inline constexpr const wchar_t* kLinkItem1Address = L"" TOLVI_LINK_ITEM1_ADDRESS;
// Letting programs use the camera in Windows' privacy settings.
inline constexpr const wchar_t* kLinkItem2Address = L"" TOLVI_LINK_ITEM2_ADDRESS;
// What to do when the camera does not work in Windows.
inline constexpr const wchar_t* kLinkItem3Address = L"" TOLVI_LINK_ITEM3_ADDRESS;

}  // namespace app
#endif
