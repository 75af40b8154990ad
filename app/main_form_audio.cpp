// The audio device, format and input-line menus. A device pick binds the device, lists the
// formats of its output pin and its input lines (checking the line the device reports as
// enabled) and leaves the graph torn down with Start enabled; "<none>" takes the sound out of
// the next graph. Format and line picks only record the choice: Start applies them. The check
// in the Audio menu moves as soon as the picked device (or "<none>") is what Start will use, so
// a pick that fails half-way leaves it naming the device that is attached. "Properties..." is
// enabled only while the checked device is one with property pages.
#include <string>

#include "check_marks.h"
#include "device_menus.h"
#include "main_form.h"

namespace app {

void TMainForm::Audio1SubClick(forms::MenuItem& sender) {
    if (sender.Tag() == 0) {
        // "<none>"
        AudioFormats1->Clear();
        AudioInputLines1->Clear();
        Capture.Release(pipeline::RecordingSession::Ending::DevicePicked);
        Pipeline.DropSound();
        MoveCheck(*Audio1, sender);
        AudioProperties1->SetEnabled(false);
        Capture.ShowGraphStopped();
        return;
    }

    // The filter examined below must be the newly chosen device's.
    Capture.Release(pipeline::RecordingSession::Ending::DevicePicked);
    SysDevEnum->SelectCategory(CLSID_AudioInputDeviceCategory);
    Pipeline.ChooseSound(SysDevEnum->GetMoniker(sender.Tag() - 1).Get());
    MoveCheck(*Audio1, sender);           // from here on Start uses this device
    AudioProperties1->SetEnabled(false);  // until the device is found to have pages
    CaptureGraph.SetActive(true);
    AudioProperties1->SetEnabled(capture::HasPropertyPages(AudioSourceFilter.QueryBaseFilter()));

    // The formats of the output pin (of the last one, when there are several); the output pins
    // are taken out of the list, which then holds the input lines in the filter's order.
    capture::TPinList pins(AudioSourceFilter.QueryBaseFilter());
    for (int i = 0; i < pins.Count();) {
        if (pins.PinInfo(i).Direction == PINDIR_OUTPUT) {
            AudioMediaTypes->LoadFromPin(pins.Items(i));
            pins.Delete(i);
        } else {
            ++i;
        }
    }
    AudioFormats1->SetTag(0);
    AudioFormats1->Clear();
    for (int i = 0; i < AudioMediaTypes->Count(); ++i)
        AddChoiceItem(*AudioFormats1, L"AudioFormats1_sub_" + std::to_wstring(i), i,
                      AudioMediaTypes->MediaDescription(i), BoundClick{this, &TMainForm::AudioFormats1SubClick});
    if (AudioFormats1->Count() > 0) AudioFormats1->Item(0).SetChecked(true);

    CaptureGraph.SetActive(false);

    // The input lines; the last one that reports itself enabled is checked.
    int enabledLine = -1;
    AudioInputLines1->SetTag(0);
    AudioInputLines1->Clear();
    for (int i = 0; i < pins.Count(); ++i) {
        AddChoiceItem(*AudioInputLines1, L"AudioInputLines1_sub_" + std::to_wstring(i), i, pins.Name(i),
                      BoundClick{this, &TMainForm::AudioInputLines1SubClick});
        BOOL enabled = FALSE;
        capture::QueryInterface<IAMAudioInputMixer>(pins.Items(i), IID_IAMAudioInputMixer)->get_Enable(&enabled);
        if (enabled) enabledLine = i;
    }
    AudioInputLines1->SetTag(enabledLine);
    if (AudioInputLines1->Count() > 0 && enabledLine != -1) AudioInputLines1->Item(enabledLine).SetChecked(true);

    Capture.ShowGraphStopped();
}

void TMainForm::AudioFormats1SubClick(forms::MenuItem& sender) { MoveCheck(*AudioFormats1, sender); }

// No line may be checked yet (a Tag of -1).
void TMainForm::AudioInputLines1SubClick(forms::MenuItem& sender) { MoveCheck(*AudioInputLines1, sender); }

}  // namespace app
