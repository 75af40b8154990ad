#pragma once
// The web addresses of the About menu: each item's caption is the address it opens.
inline constexpr const wchar_t* kLinkItem1Address = L"https://tolvi.example.org/";
inline constexpr const wchar_t* kLinkItem2Address = L"https://tolvi.example.org/help";
inline constexpr const wchar_t* kLinkItem3Address = L"https://tolvi.example.org/download";
