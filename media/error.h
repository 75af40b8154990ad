#pragma once
// The error the program's own filters and file formats raise (filterkit's, shared with the
// capture components): the text a user can be shown and, where a system call failed, its
// HRESULT, whose text ErrorText gives.
#include "filterkit/error.h"

namespace tolvi::media {

using Error = filterkit::Error;
using filterkit::ErrorText;

}  // namespace tolvi::media
