#include "tags/handlers.h"
#include "tags/definitions.h"

namespace fff {

int32_t handlePA(FffContext *, const char *, int32_t) { return 1; }
int32_t handlePD(FffContext *, const char *, int32_t) { return 1; }
int32_t handleOD(FffContext *, const char *, int32_t) { return 1; }

uint32_t definitionHash(const char *name) { return nameHash(name) % kDefBuckets; }
int32_t createDefinition(FffContext *, Definition **, int32_t, const char *, int32_t) { return 1; }
Definition *findDefinition(Definition *const *, const char *) { return nullptr; }
Definition *findDefinitionN(Definition *const *, const char *, int32_t) { return nullptr; }
void freeDefinitions(FffContext *) {}

}  // namespace fff
