#pragma once
// What a recording's ending could not bring into its file (pipeline::Ended), said once the
// command's steps are done (the file itself is complete).
#include "forms/error.h"
#include "pipeline/capture_pipeline.h"

namespace app {

inline void ReportShortfall(const pipeline::Ended& ended) {
    if (ended.Shortfall) throw forms::Error(*ended.Shortfall);
}

}  // namespace app
