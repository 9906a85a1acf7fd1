// The record printer: one record per line in a stable, diffable form (the form of
// `fff records` and of the golden files).
//
// Line forms, one per record kind:
//   text "Hello, \"world\"\x01"
//   indents i1=720 i2=720 i3=0 align=left          (right, centre, full; else align=N!)
//   tabs n=2 [720 kind=0] [1440 kind=129]
//   tab
//   attr +bold                                     (-italic, +underline, +strike, +super, +sub)
//   para-spacing before=120 after=0
//   header announce                                (footer announce)
//   page-number
//   para-end
//   break
//   font index=0 size=10
//   page width=12240 height=15840 left=1440 top=1440 right=1440 bottom=1440 header=-1 footer=-1
//   link start id=3 colour=rgb(0,0,153) cursor=yes (cursor=0 when the handle is 0)
//   link end
//   link dest id=2
//   line-spacing single                            (onehalf, double)
//   colour text rgb(255,0,0)                       (background)
//   object path="C:\\a.bmp" length1=2880 length2=2160
//   shading id=1
//   borders id=-1
//   style-ref para id=2                            (char)
//   error at byte 17: unknown record type 7 (length 5)
//
// Choices: docs/choices.md, fff and the host kit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fffhost/events.h"
#include "fffhost/records.h"

namespace fffhost {

// "..." with \\ \" \n \r \t and \xHH for other bytes below 0x20 or from 0x7f.
std::string quoteText(std::string_view text);
std::string hexByte(uint8_t value);
std::string formatColour(int32_t colour);

std::string printRecord(const Record &record);
// One line per record, each line prefixed with indent and ended with "\n".
std::string printRecords(const std::vector<Record> &records, const std::string &indent = "");

struct PrintOptions {
    bool mergeText = false;  // adjacent text records as one line
    bool notify = false;     // a line for each notify call, where the driver hands it on
};

// The records form as a renderer, the one writer of it (fff records, the golden
// files, printRun): one line per record, each stream between "  begin
// header-stream" and "  end header-stream" with its records indented (fed through
// StreamsAtAnnouncements, so each stream stands where it was announced), a line
// for a failed open, fill or close and for a run that did not finish.
std::unique_ptr<DocumentEvents> makeRecordsPrinter(std::function<void(std::string_view)> write,
                                                   const PrintOptions &options);

// A collected run in the records form: its records and streams handed to the
// records printer in the order the driver delivered them.
std::string printRun(const RunResult &run, bool mergeTextRuns = false);

// The text form (text_form.h) of records, scripts plain, bytes as they are.
std::string renderText(const std::vector<Record> &records);

}  // namespace fffhost
