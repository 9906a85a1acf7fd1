// The parts subsystem's state: header and footer definitions and their streams, and
// the document information.
#pragma once

#include <cstdint>

namespace fff {

// Header and footer definitions as the main text found them, and the stream a host
// reads with fffOpenStream.
struct PartState {
    uint32_t headerPos;  // docPos where the latest header definition began
    uint32_t footerPos;
    // The latest header and footer definitions whose body had content.
    uint32_t headerContentPos;
    uint32_t footerContentPos;
    bool headerContentSeen;
    bool footerContentSeen;
    // Where the main text's skip of each of those definitions ended (the offset just
    // past its closing text), 0 while it has not: the stream of the definition ends
    // there too, whatever its scanner makes of the bytes before.
    uint32_t headerEnd;
    uint32_t footerEnd;
    uint32_t headerContentEnd;
    uint32_t footerContentEnd;
    uint32_t streamLimit;  // the open stream's end in the document, 0 for none
    bool readingHeader;    // the stream being read is the header's (footer's) text
    bool readingFooter;
    bool headerDone;  // its closing tag was met
    bool footerDone;
    bool streamOpen;       // fffOpenStream ran and fffCloseStream has not yet
    int32_t streamSerial;  // counts fffOpenStream calls: tells the streams' output apart
    bool streamEnded;      // the stream's text has been reported finished (100)
    // A failed fffOpenStream could not put the document stream back where the main
    // text stands: each fill seeks there first and fails until it can.
    bool seekBackPending;

    // A header or footer text is being read.
    bool reading() const { return readingHeader || readingFooter; }
    // The stream has been reported finished; fills write nothing more until
    // fffCloseStream.
    bool ended() const { return streamEnded != 0; }
};

// Header and footer definitions met in one text. Part of TextFlow.
struct PartFlow {
    bool inHeaderDef;
    bool inFooterDef;
};

// The document information and the summary mode.
struct InfoState {
    int32_t charSet;
    char *ttText;
    char *suText;
    char *auText;
    char *asText;
    char *rmText;
    char *reText;
    bool summaryScan;   // summary mode: the scan writes nothing
    bool summaryTaken;  // the summary scan has run; later summaries only copy out
};

}  // namespace fff
