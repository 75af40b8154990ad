#pragma once
// The commands of TMainForm's description, one per action, each bound to every item that offers
// it: the File menu's in both menus (Start1 and Start2 run Start, ...), the context menu's own
// once. Choices (Compression, transparency, shape) check the items of one choice in every menu.
#include "forms/command.h"

namespace app {

struct MainCommands {
    forms::Command Start, Stop, StartCaptureAvi, StopCaptureAvi;
    forms::Command SavePicture, RepairAvi, Compression;
    forms::Command HideShow, CompactView, RestoreSize, ClickThrough;
    forms::Command DesktopLevel, StandardLevel, FrontLevel;
    forms::Command Transparency, Mirror, Shape;
    forms::Command PauseCaptureAvi;
    forms::Command RememberSettings;
};

}  // namespace app
