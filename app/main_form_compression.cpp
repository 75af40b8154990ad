// "Compression" (both File menus): how the next recording's picture is stored, which Start hands
// to the pipeline (it puts the compressor between the capture stream and the multiplexer). The
// preview branch is never touched: the choice applies to the recorded picture only, from the
// next Start Capture Avi on.
#include "main_form.h"

namespace app {

namespace {

// The picture format the Video Formats menu checks; null while it lists none.
const AM_MEDIA_TYPE* PickedPictureFormat(const TMainForm& form) {
    if (!form.VideoMediaTypes || form.VideoFormats1->Count() == 0) return nullptr;
    return form.VideoMediaTypes->Items(form.VideoFormats1->Tag());
}

}  // namespace

// Either menu opened: both list the installed compressors that take the picked format
// (compression_menus.h).
void TMainForm::Compression1Click(forms::MenuItem&) { CompressorList.List(PickedPictureFormat(*this)); }

// Records the choice for the next recording; a recording under way keeps its own.
void TMainForm::CompressionSubClick(forms::MenuItem& sender) { CompressorList.Pick(sender); }

}  // namespace app
