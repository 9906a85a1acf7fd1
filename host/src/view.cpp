/*
 * Folds a stream of records into the formatting in force at the current point. Records must be
 * applied in stream order, as later ones replace earlier values.
 */
#include "fffhost/view.h"

#include <type_traits>
#include <variant>

namespace fffhost {

// The branch is chosen at compile time for each record type, so each touches only fields its type
// has. Types without a branch, such as text, change nothing.
void FormatView::apply(const Record &record) {
    std::visit(
        [this](const auto &r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, RecPageSetup>) {
                page = r;
            } else if constexpr (std::is_same_v<T, RecParaIndents>) {
                indents = r;
            } else if constexpr (std::is_same_v<T, RecParaSpacing>) {
                spacing = r;
            } else if constexpr (std::is_same_v<T, RecLineSpacing>) {
                lineSpacing = r.value;
            } else if constexpr (std::is_same_v<T, RecTabStops>) {
                // The new list replaces the old one whole; stops are not merged.
                tabs = r.stops;
            } else if constexpr (std::is_same_v<T, RecFont>) {
                font = r.font;
                pointSize = r.pointSize;
            } else if constexpr (std::is_same_v<T, RecCharAttr>) {
                // Bit 15 says on or off, the rest which attribute: 0x8002 adds italic, 0x0002
                // removes it, and other attributes stay.
                const int32_t bit = r.value & 0x7FFF;
                attrs = (r.value & 0x8000) ? (attrs | bit) : (attrs & ~bit);
            } else if constexpr (std::is_same_v<T, RecColour>) {
                (r.which == 0 ? textColour : backColour) = r.colour;
            } else if constexpr (std::is_same_v<T, RecShading>) {
                shadingId = r.id;
            } else if constexpr (std::is_same_v<T, RecBorders>) {
                bordersId = r.id;
            } else if constexpr (std::is_same_v<T, RecStyleRef>) {
                (r.kind == 2 ? paraStyleId : charStyleId) = r.id;
            } else if constexpr (std::is_same_v<T, RecHeaderFooter>) {
                // Counts announcements instead of keeping the last one.
                ++(r.which == FFF_PART_HEADER ? headerAnnouncements : footerAnnouncements);
            }
        },
        record.body);
}

}  // namespace fffhost
