// A recording notify: every call the reader makes, with a copy of what it pointed
// at, and answers the tests can set.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fffreader/fffreader.h"

namespace fffhost {

struct NotifyCall {
    int32_t code = 0;
    int32_t answer = 0;  // what the recorder returned
    bool nullArg = false;

    // code 1
    std::string face;                // face name, up to its NUL within the 32 bytes
    uint8_t family = 0;              // byte 27: pitch and family
    bool fontOtherBytesZero = true;  // every byte but 27 and the face name is 0
    std::array<uint8_t, sizeof(FffFontRecord)> fontRaw{};

    // codes 10 and 11: the 16-byte shading or 32-byte borders block
    std::vector<uint8_t> block;

    // code 12
    std::string defName;      // the name the pair points at (up to 127 bytes and a NUL)
    std::string blockName;    // the name the block points at
    int32_t nameLength = 0;   // the pair's length
    int32_t blockLength = 0;  // the block's length
    int32_t defType = 0;
    bool sameNamePointer = false;          // pair and block point at one string
    bool registrationConstantsOk = true;   // 0, 7, 0, 0 and a zero reserved block
    std::vector<uint8_t> registrationRaw;  // the record's own bytes (28 on 32-bit builds)

    // codes 5 and 6, and any unknown code: the argument as an integer
    intptr_t value = 0;
};

class NotifyRecorder {
public:
    NotifyRecorder() = default;
    NotifyRecorder(const NotifyRecorder &) = delete;
    NotifyRecorder &operator=(const NotifyRecorder &) = delete;

    FffNotifyFn fn() const { return &NotifyRecorder::notify; }
    uintptr_t user() const { return reinterpret_cast<uintptr_t>(this); }

    const std::vector<NotifyCall> &calls() const { return calls_; }
    std::vector<NotifyCall> callsWith(int32_t code) const;
    void clear();

    // Font answers. By default every distinct (face, family) gets the next number
    // from 1, and a face asked for again gets its number again.
    void setFixedFontAnswer(int32_t answer);
    void setFontAnswer(std::function<int32_t(const NotifyCall &)> answer) { fontFn_ = std::move(answer); }
    // Shading and borders ids: by default each increments from 1, separately.
    void setShadingAnswer(std::function<int32_t(const NotifyCall &)> answer) {
        shadingFn_ = std::move(answer);
    }
    void setBordersAnswer(std::function<int32_t(const NotifyCall &)> answer) {
        bordersFn_ = std::move(answer);
    }
    // Definition ids: by default 0 (the reader numbers it).
    void setDefinitionAnswer(std::function<int32_t(const NotifyCall &)> answer) {
        defFn_ = std::move(answer);
    }

    // Called with every call as it happens, after the answer was chosen (call.answer).
    void setListener(std::function<void(const NotifyCall &)> listener) { listener_ = std::move(listener); }
    // Whether calls() keeps each call (default yes); a long run that only listens
    // turns it off so memory does not grow with the document.
    void setKeepCalls(bool keep) { keep_ = keep; }

    // One line per call, stable across platforms (no pointers).
    static std::string describe(const NotifyCall &call);

    static int32_t FFF_CALL notify(uintptr_t hostUser, int32_t code, void *arg);

private:
    int32_t answer(NotifyCall &call);
    int32_t fontNumber(NotifyCall &call);

    std::vector<NotifyCall> calls_;
    // The call being made, when calls are not kept: its strings and vectors keep
    // their room from one call to the next.
    NotifyCall scratch_;
    std::map<std::pair<std::string, uint8_t>, int32_t> fonts_;
    // The faces numbered last, looked at before the map: a document changes among a
    // few faces, and asks for each again at nearly every change.
    struct RecentFont {
        int32_t number = 0;
        uint8_t family = 0;
        uint8_t length = 0;
        char face[sizeof(FffFontRecord::faceName)] = {};
    };
    static constexpr size_t kRecentFonts = 8;
    RecentFont recentFonts_[kRecentFonts];
    size_t recentCount_ = 0, recentNext_ = 0;
    int32_t nextShading_ = 1;
    int32_t nextBorders_ = 1;
    std::function<int32_t(const NotifyCall &)> fontFn_, shadingFn_, bordersFn_, defFn_;
    std::function<void(const NotifyCall &)> listener_;
    bool keep_ = true;
};

}  // namespace fffhost
