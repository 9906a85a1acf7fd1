// fff records: the decoded record stream.
#include "command.h"
#include "fffhost/notify.h"

namespace fff::cli {

int runRecords(Invocation &inv) {
    fffhost::RunResult result;
    bool ok = runReader(inv, result);
    // A failed run is printed too, since runReader fills the result either way; notifications
    // follow after all the records, not interleaved with them.
    std::string out = fffhost::printRun(result, inv.options.mergeText);
    if (inv.options.notify)
        for (const auto &call : result.notifications) out += fffhost::NotifyRecorder::describe(call) + "\n";
    writeOut(out);
    return ok ? kExitOk : kExitFailed;
}

}  // namespace fff::cli
