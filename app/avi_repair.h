#pragma once
// "Repair Avi...": an AVI file that a recording left incomplete (the process died: zero sizes
// in its headers, no index) is written again, complete, into a copy beside it,
// "<name> (repaired).avi"; the file itself is only read. The copy is made on a worker thread
// (AviRepairTask) with a progress window owned by the main window; the result is told in a
// message box when the worker's message arrives.
#include <memory>

#include "avi_repair_task.h"

namespace forms {
class Form;
}  // namespace forms

namespace app {

class AviRepair {
public:
    // Hears the message the worker posts to form's window when it has ended.
    explicit AviRepair(forms::Form& form);
    AviRepair(const AviRepair&) = delete;
    AviRepair& operator=(const AviRepair&) = delete;

    // Asks for the file (proposing none) and starts its repair. While a repair runs, its
    // progress window is brought forward instead.
    void AskAndStart();

    // The repair under way; null when none.
    AviRepairTask* Task() const { return task_.get(); }

private:
    void Ended();

    forms::Form& form_;
    std::unique_ptr<AviRepairTask> task_;
};

}  // namespace app
