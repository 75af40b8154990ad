#pragma once
// The pipeline's own errors: a recording that cannot be set up, or has nothing to record. They
// are capture errors (the text the user sees and the HRESULT behind it), so whoever shows the
// capture components' errors shows these too.
#include <windows.h>

#include <string>

#include "capture/errors.h"

namespace pipeline {

class Error : public capture::Error {
public:
    using capture::Error::Error;
};

}  // namespace pipeline
