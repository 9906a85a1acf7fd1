/*
 * Receives the reader's notify callbacks, decodes the argument of each into a NotifyCall and
 * returns the number the reader gets as its answer. The static notify finds its recorder through
 * hostUser, refills the shared scratch_ call, asks answer for a number, then shows the call to the
 * listener and, if keep_ is set, stores a copy in calls_. Answers come from a function the host
 * has set or else from built-in numbering: fonts by face and family, shadings and borders by a
 * running count. describe turns a recorded call into one line of text for printing.
 */
#include "fffhost/notify.h"

#include <algorithm>
#include <cstring>

#include "fffhost/printer.h"

namespace fffhost {

namespace {

// A name the reader hands over is at most 127 bytes and a NUL; read no further.
std::string boundedString(const char *s, size_t max = 128) {
    if (!s) return {};
    // The count is tested before the byte is read, so a name without a NUL yields 128 bytes and
    // byte 128 is not touched.
    size_t n = 0;
    while (n < max && s[n] != '\0') ++n;
    return std::string(s, n);
}

void readFont(NotifyCall &call, const void *arg) {
    // The record is copied first and then read from the copy, so the fields and the raw bytes kept
    // in the call agree.
    std::memcpy(call.fontRaw.data(), arg, call.fontRaw.size());
    const uint8_t *raw = call.fontRaw.data();
    call.family = raw[offsetof(FffFontRecord, pitchAndFamily)];
    const size_t faceAt = offsetof(FffFontRecord, faceName);
    size_t n = 0;
    while (faceAt + n < call.fontRaw.size() && raw[faceAt + n] != 0) ++n;
    call.face.assign(reinterpret_cast<const char *>(raw + faceAt), n);
    // Every byte but the family byte and the face itself, ORed a word at a time
    // (a font comes with most changes): a copy with those bytes cleared.
    static_assert(sizeof(FffFontRecord) <= 64);
    uint8_t rest[64] = {};
    std::memcpy(rest, raw, sizeof(FffFontRecord));
    rest[offsetof(FffFontRecord, pitchAndFamily)] = 0;
    std::memset(rest + faceAt, 0, n);
    // One set bit anywhere in the remaining bytes makes this nonzero. That includes bytes after
    // the face's NUL: "Arial", NUL, "x" leaves the "x" standing and clears the flag.
    uint64_t set = 0;
    for (size_t i = 0; i < sizeof rest; i += 8) {
        uint64_t w = 0;
        // memcpy reads the word without asking for alignment or breaking the aliasing rules.
        std::memcpy(&w, rest + i, 8);
        set |= w;
    }
    // The face must end with its NUL inside the record, and nothing follows it.
    call.fontOtherBytesZero = set == 0 && faceAt + n < call.fontRaw.size();
}

void readRegistration(NotifyCall &call, const void *arg) {
    const auto *reg = static_cast<const FffStyleRegistration *>(arg);
    const auto *bytes = static_cast<const uint8_t *>(arg);
    call.registrationRaw.assign(bytes, bytes + sizeof(FffStyleRegistration));
    call.defType = reg->type;
    // The fixed fields are checked together here; a missing names or block pointer, or a nonzero
    // reserved byte in the block, clears the flag further down.
    call.registrationConstantsOk =
        reg->reserved0 == 0 && reg->seven == 7 && reg->reserved20 == 0 && reg->reserved24 == 0;
    const char *pairName = nullptr;
    if (reg->names) {
        pairName = reg->names->name;
        call.defName = boundedString(pairName);
        call.nameLength = reg->names->length;
    } else {
        call.registrationConstantsOk = false;
    }
    if (reg->block) {
        call.blockName = boundedString(reg->block->name);
        call.blockLength = reg->block->length;
        // This compares addresses, not text: two equal names stored in different places give
        // false, and so do two null pointers.
        call.sameNamePointer = pairName != nullptr && pairName == reg->block->name;
        for (uint8_t b : reg->block->reserved)
            if (b != 0) call.registrationConstantsOk = false;
    } else {
        call.registrationConstantsOk = false;
    }
}

// A call's fields as a fresh NotifyCall has them, the room of its strings and
// vectors kept. fontRaw is left to readFont, which writes all of it.
void resetCall(NotifyCall &call, int32_t code, const void *arg) {
    call.code = code;
    call.answer = 0;
    call.nullArg = arg == nullptr;
    call.face.clear();
    call.family = 0;
    call.fontOtherBytesZero = true;
    // Zeroed when readFont will not run, or the bytes of an earlier font would show up in this
    // call.
    if (code != FFF_NOTIFY_FONT || !arg) call.fontRaw.fill(0);
    call.block.clear();
    call.defName.clear();
    call.blockName.clear();
    call.nameLength = call.blockLength = call.defType = 0;
    call.sameNamePointer = false;
    call.registrationConstantsOk = true;
    call.registrationRaw.clear();
    call.value = 0;
}

}  // namespace

int32_t FFF_CALL NotifyRecorder::notify(uintptr_t hostUser, int32_t code, void *arg) {
    // hostUser must be the address of a live NotifyRecorder; zero means there is none, and the
    // reader is answered 0.
    auto *self = reinterpret_cast<NotifyRecorder *>(hostUser);
    if (!self) return 0;
    NotifyCall &call = self->scratch_;
    resetCall(call, code, arg);
    switch (code) {
        case FFF_NOTIFY_FONT:
            if (arg) readFont(call, arg);
            break;
        case FFF_NOTIFY_SHADING:
            if (arg) {
                const auto *p = static_cast<const uint8_t *>(arg);
                call.block.assign(p, p + sizeof(FffShading));
            }
            break;
        case FFF_NOTIFY_BORDERS:
            if (arg) {
                const auto *p = static_cast<const uint8_t *>(arg);
                call.block.assign(p, p + sizeof(FffBorders));
            }
            break;
        case FFF_NOTIFY_DEFINITION:
            if (arg) readRegistration(call, arg);
            break;
        default:
            // For the other codes the argument is a number carried in the pointer, so it is stored
            // and not dereferenced.
            call.value = reinterpret_cast<intptr_t>(arg);
            break;
    }
    // The answer goes into the call before the listener and the stored copy see it. The local
    // holds the return value, so it does not depend on scratch_ once the listener has run.
    const int32_t answer = call.answer = self->answer(call);
    if (self->listener_) self->listener_(call);
    if (self->keep_) self->calls_.push_back(call);
    return answer;
}

int32_t NotifyRecorder::answer(NotifyCall &call) {
    switch (call.code) {
        case FFF_NOTIFY_FONT:
            return fontFn_ ? fontFn_(call) : fontNumber(call);
        case FFF_NOTIFY_SHADING:
            // These counters do not compare blocks: the same shading sent twice gets two numbers.
            return shadingFn_ ? shadingFn_(call) : nextShading_++;
        case FFF_NOTIFY_BORDERS:
            return bordersFn_ ? bordersFn_(call) : nextBorders_++;
        case FFF_NOTIFY_DEFINITION:
            return defFn_ ? defFn_(call) : 0;
        default:
            return 0;
    }
}

int32_t NotifyRecorder::fontNumber(NotifyCall &call) {
    // A number once given never changes, so the recent faces answer as the map would.
    const size_t length = call.face.size();
    // Searches the small array of recent fonts before the map. The length is compared first, so
    // memcmp stays inside the bytes that were stored.
    for (size_t i = 0; i < recentCount_; ++i) {
        const RecentFont &f = recentFonts_[i];
        if (f.family == call.family && f.length == length &&
            std::memcmp(f.face, call.face.data(), length) == 0)
            return f.number;
    }
    // The face is lent to the key and given back: it is looked up without a copy.
    auto key = std::make_pair(std::move(call.face), call.family);
    auto it = fonts_.find(key);
    int32_t n = 0;
    if (it != fonts_.end()) {
        n = it->second;
    } else {
        // Numbers follow the order of first appearance: with two fonts in the map, a new one
        // becomes 3. Entries must not be erased singly, or a number would be given twice.
        n = static_cast<int32_t>(fonts_.size()) + 1;
        fonts_.emplace(key, n);
    }
    // emplace copied the key, so the face can move back. It has to be back before the copy into
    // the array below and before the listener sees the call.
    call.face = std::move(key.first);
    // readFont reads a face of at most the field's size.
    if (length <= sizeof RecentFont::face) {
        RecentFont &f = recentFonts_[recentNext_];
        // The array is a ring, and the oldest entry is overwritten once it is full. When
        // recentNext_ wraps to 0 the count becomes kRecentFonts and stays there; before that it
        // equals recentNext_.
        recentNext_ = (recentNext_ + 1) % kRecentFonts;
        recentCount_ = std::max(recentCount_, recentNext_ == 0 ? kRecentFonts : recentNext_);
        f.number = n;
        f.family = call.family;
        f.length = static_cast<uint8_t>(length);
        std::memcpy(f.face, call.face.data(), length);
    }
    return n;
}

void NotifyRecorder::setFixedFontAnswer(int32_t answer) {
    // From now on answer calls this function and fontNumber is bypassed; clear does not undo it.
    fontFn_ = [answer](const NotifyCall &) { return answer; };
}

void NotifyRecorder::clear() {
    calls_.clear();
    fonts_.clear();
    // The ring must be emptied along with fonts_, or a recent face would still answer with its old
    // number while numbering restarts at 1.
    recentCount_ = recentNext_ = 0;
    nextShading_ = 1;
    nextBorders_ = 1;
}

std::vector<NotifyCall> NotifyRecorder::callsWith(int32_t code) const {
    // Returns copies in order of arrival; the list is empty if keep_ was not set while the calls
    // came in.
    std::vector<NotifyCall> out;
    for (const auto &c : calls_)
        if (c.code == code) out.push_back(c);
    return out;
}

std::string NotifyRecorder::describe(const NotifyCall &call) {
    std::string s = "notify ";
    auto hexBlock = [](const std::vector<uint8_t> &b) {
        static const char *digits = "0123456789abcdef";
        std::string h;
        for (uint8_t v : b) {
            h += digits[v >> 4];
            h += digits[v & 15];
        }
        return h;
    };
    switch (call.code) {
        case FFF_NOTIFY_FONT:
            s += "font face=" + quoteText(call.face) + " family=" + hexByte(call.family);
            if (!call.fontOtherBytesZero) s += " other-bytes-set!";
            break;
        case FFF_NOTIFY_DISPLAY_MODE:
            s += "display-mode " + std::to_string(static_cast<int32_t>(call.value));
            break;
        case FFF_NOTIFY_HOTSPOT:
            s += "hotspot " + std::to_string(static_cast<int32_t>(call.value));
            break;
        case FFF_NOTIFY_SHADING:
            s += "shading " + hexBlock(call.block);
            break;
        case FFF_NOTIFY_BORDERS:
            s += "borders " + hexBlock(call.block);
            break;
        case FFF_NOTIFY_DEFINITION:
            s += "definition type=" + std::to_string(call.defType) + " name=" + quoteText(call.defName) +
                 " length=" + std::to_string(call.nameLength) + " block-name=" + quoteText(call.blockName) +
                 " block-length=" + std::to_string(call.blockLength);
            if (!call.registrationConstantsOk) s += " constants!";
            break;
        default:
            s += "code=" + std::to_string(call.code) +
                 " arg=" + std::to_string(static_cast<int32_t>(call.value));
            break;
    }
    // For these two codes the argument is a number and 0 is an ordinary value, so it is not marked
    // as a null pointer.
    if (call.nullArg && call.code != FFF_NOTIFY_DISPLAY_MODE && call.code != FFF_NOTIFY_HOTSPOT)
        s += " null-arg!";
    s += " -> " + std::to_string(call.answer);
    return s;
}

}  // namespace fffhost
