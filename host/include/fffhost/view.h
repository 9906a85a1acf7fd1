// The formatting a host has been told: the records of a stream applied in order to
// the values a fresh document starts with. A flush reports only what differs from
// what it sent before, so after a flush this view is the reader's formatting as the
// host must render it; tests read formatting through it instead of the context.
#pragma once

#include <cstdint>
#include <vector>

#include "fffhost/records.h"

namespace fffhost {

struct FormatView {
    // A fresh document's values (the first flush sends the page, the paragraph's
    // indents and spacing, the line spacing and the font in any case).
    RecPageSetup page{2, 12240, 15840, 1440, 1440, 1440, 1440, -1, -1};
    RecParaIndents indents{720, 720, 0, 0};
    RecParaSpacing spacing{0, 0};
    uint8_t lineSpacing = 0;
    std::vector<TabStop> tabs;
    int32_t font = 0, pointSize = 10;
    int32_t attrs = 0;  // FFF_ATTR_* bits switched on
    int32_t textColour = 0, backColour = 0xFFFFFF;
    int32_t shadingId = 0;   // 0: the default shading
    int32_t bordersId = -1;  // -1: no borders
    int32_t paraStyleId = -1, charStyleId = -1;
    int32_t headerAnnouncements = 0, footerAnnouncements = 0;

    void apply(const Record &record);
    void apply(const std::vector<Record> &records) {
        for (const Record &r : records) apply(r);
    }
};

}  // namespace fffhost
