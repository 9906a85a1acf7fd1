#include "tags/handlers.h"
#include "links/links.h"
#include "reader/host.h"

namespace fff {

int32_t handleJD(FffContext *, const char *, int32_t) { return 1; }
int32_t handleJL(FffContext *, const char *, int32_t) { return 1; }
int32_t handleEL(FffContext *, const char *, int32_t) { return 1; }
int32_t handleOL(FffContext *, const char *, int32_t) { return 1; }
int32_t handlePW(FffContext *, const char *, int32_t) { return 1; }
int32_t handleQL(FffContext *, const char *, int32_t) { return 1; }
int32_t handlePL(FffContext *, const char *, int32_t) { return 1; }

int32_t hotspotHit(FffContext *c, int32_t hotspot) {
    notifyHost(c, FFF_NOTIFY_HOTSPOT, reinterpret_cast<void *>(static_cast<intptr_t>(hotspot)));
    return 0;
}
void getURL(FffContext *, int32_t, char *) {}

}  // namespace fff
