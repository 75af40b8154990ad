#pragma once
// Answers the modal dialogs of this process from a second thread, as a user would: while the
// test's thread sits in a modal dialog (a save dialog, its replace question), the driver waits
// for the dialog that is enabled and visible, performs one step on it and waits for the next.
// A step it cannot perform (no dialog in time, no such control) is reported and every dialog
// still open is cancelled, so the test's thread never stays blocked.
#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tolvi::test {

class DialogDriver {
public:
    // One step on the dialog that has the input: an action after which that dialog closes or
    // gives the input to another. Returns an empty text when done, or what went wrong.
    using Step = std::function<std::string(HWND dialog)>;

    explicit DialogDriver(std::vector<Step> steps);
    ~DialogDriver();  // waits for the steps to end
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // Waits for the steps; the failures met, empty when every step was done.
    std::string Finish();

    // The steps a user takes in a file dialog and in a question box.
    // Types the name into the file name box and presses OK; with fileTypes, first reads the
    // entries of the file-type list into it.
    static Step TypeFileNameAndConfirm(std::wstring name, std::vector<std::wstring>* fileTypes = nullptr);
    // Reads the file name box into name, then cancels.
    static Step Cancel(std::wstring* name = nullptr);
    static Step Answer(int buttonId);  // IDYES, IDNO, IDOK...
    // The text of the dialog (a question box's message) into text, then the answer.
    static Step ReadAndAnswer(std::wstring& text, int buttonId);

private:
    std::thread thread_;
    std::string failures_;
};

}  // namespace tolvi::test
