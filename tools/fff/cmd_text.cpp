// fff text: the document's plain text.
#include "command.h"
#include "fffhost/printer.h"

namespace fff::cli {

int runText(Invocation &inv) {
    fffhost::RunResult result;
    bool ok = runReader(inv, result);
    writeOut(renderDocumentText(result));
    return ok ? kExitOk : kExitFailed;
}

}  // namespace fff::cli
