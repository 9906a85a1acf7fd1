#include "structure.h"

namespace fff::cli {

using namespace fffhost;

bool applyChar(CharState &c, const Record &r) {
    if (const auto *a = std::get_if<RecCharAttr>(&r.body)) {
        const int32_t bit = a->value & 0x3F;
        c.attrs = (a->value & 0x8000) ? (c.attrs | bit) : (c.attrs & ~bit);
    } else if (const auto *f = std::get_if<RecFont>(&r.body)) {
        c.font = f->font;
        c.size = f->pointSize;
    } else if (const auto *col = std::get_if<RecColour>(&r.body)) {
        if (col->which == 0) c.text = col->colour;
        if (col->which == 1) c.back = col->colour;
    } else if (const auto *s = std::get_if<RecStyleRef>(&r.body)) {
        if (s->kind != 1) return false;
        c.style = s->id;
    } else {
        return false;
    }
    return true;
}

}  // namespace fff::cli
