#include "host_answers.h"

#include <memory>
#include <vector>

#include "encoding.h"
#include "fffhost/block_ids.h"
#include "fffhost/notify.h"
#include "fffhost/stream.h"

namespace fff::cli {

void answerAsAHost(fffhost::RunOptions &options) {
    auto previous = options.setupNotify;
    options.setupNotify = [previous](fffhost::NotifyRecorder &notify) {
        if (previous) previous(notify);
        auto byBlock = [](size_t width) {
            return [ids = std::make_shared<fffhost::BlockIds>(width)](const fffhost::NotifyCall &call) {
                return ids->idOf(call.block);
            };
        };
        notify.setShadingAnswer(byBlock(sizeof(FffShading)));
        notify.setBordersAnswer(byBlock(sizeof(FffBorders)));
        // Each style registration (--style-refs) gets an id of its own, so the
        // style-reference records name one definition each; answered 0, the
        // reader would number them itself and the host could not tell which
        // registration a reference means.
        notify.setDefinitionAnswer(
            [next = int32_t{0}](const fffhost::NotifyCall &) mutable { return ++next; });
    };
}

bool documentIsUtf8(fffhost::DocumentSource &source, const fffhost::RunOptions &options) {
    std::string error;
    std::unique_ptr<fffhost::Stream> s = source.open(fffhost::documentStreamOptions(options), &error);
    if (!s) return false;
    HostStream *hs = s->host();
    Utf8Check check;
    std::vector<unsigned char> buffer(1 << 16);
    for (int32_t n = 0;
         !check.decided() && (n = hs->read(hs, buffer.data(), static_cast<int32_t>(buffer.size()))) > 0;)
        check.feed(buffer.data(), static_cast<size_t>(n));
    return check.isUtf8();
}

}  // namespace fff::cli
