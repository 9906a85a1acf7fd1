// Interrupts: SIGINT, SIGTERM and SIGHUP remove every output file still being
// written (their temporary copies; the files they would replace stay as they
// were) and end fff with 128 + the signal's number, 130 for SIGINT and 143 for
// SIGTERM, as a shell reports a command the signal ended.
#pragma once

namespace fff::cli {

// Installs the handlers; once, before any output is opened.
void installInterruptHandlers();

// A file to remove if the run is interrupted; returns its slot, or -1 when every
// slot is taken (the file is then not removed on an interrupt).
int registerPartialFile(const char *path);
// The file is complete or gone: an interrupt leaves it alone.
void releasePartialFile(int slot);

}  // namespace fff::cli
