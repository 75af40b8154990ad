// Points the system's class identifiers of the AVI multiplexer and the file writer at this
// DLL in a Wine prefix, and gives them back to Wine's own DLL; registers the MJPEG
// Decompressor, which Wine lacks, and removes it again. Never done on Windows.
#pragma once
#include <windows.h>

namespace tolvi::standins {

HRESULT RegisterStandIns();
HRESULT UnregisterStandIns();

}  // namespace tolvi::standins
