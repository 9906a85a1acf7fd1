// fff json: JSON Lines. Every line is one object whose "type" names what it is:
// "document" (the summary) first, then the records in stream order, each with its
// fields by name and "stream" (main, header, footer); "font-answer",
// "shading-answer", "borders-answer" and "style-answer" where the reader asked the
// host, so the ids in later records can be looked up; "stream-begin" and
// "stream-end" around a header or footer; "end" last.
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "render.h"

namespace fff::cli {

using Json = nlohmann::ordered_json;

const char *recordTypeName(uint8_t type) {
    switch (type) {
    case FFF_REC_TEXT: return "text";
    case FFF_REC_PARA_INDENTS: return "para-indents";
    case FFF_REC_TAB_STOPS: return "tab-stops";
    case FFF_REC_TAB: return "tab";
    case FFF_REC_CHAR_ATTR: return "char-attr";
    case FFF_REC_PARA_SPACING: return "para-spacing";
    case FFF_REC_HEADER_FOOTER: return "header-footer";
    case FFF_REC_PARA_END: return "para-end";
    case FFF_REC_BREAK: return "break";
    case FFF_REC_FONT: return "font";
    case FFF_REC_PAGE_SETUP: return "page-setup";
    case FFF_REC_LINK: return "link";
    case FFF_REC_LINE_SPACING: return "line-spacing";
    case FFF_REC_COLOUR: return "colour";
    case FFF_REC_OBJECT: return "object";
    case FFF_REC_SHADING: return "shading";
    case FFF_REC_BORDERS: return "borders";
    case FFF_REC_STYLE_REF: return "style-ref";
    default: return nullptr;
    }
}

namespace {

const char *streamName(fffhost::Where where) {
    switch (where) {
    case fffhost::Where::Header: return "header";
    case fffhost::Where::Footer: return "footer";
    default: return "main";
    }
}

Json colour(int32_t value) {
    Json c;
    const auto v = static_cast<uint32_t>(value);
    c["red"] = v & 0xFF;
    c["green"] = (v >> 8) & 0xFF;
    c["blue"] = (v >> 16) & 0xFF;
    // Bits above the three components are kept, so nothing is lost.
    if (v >> 24) c["raw"] = value;
    return c;
}

Json attribute(int32_t value) {
    static const std::pair<int32_t, const char *> kNames[] = {
        {FFF_ATTR_BOLD, "bold"},           {FFF_ATTR_ITALIC, "italic"},        {FFF_ATTR_UNDERLINE, "underline"},
        {FFF_ATTR_STRIKE, "strike"},       {FFF_ATTR_SUPER, "superscript"},   {FFF_ATTR_SUB, "subscript"}};
    Json j;
    const int32_t bit = value & ~FFF_ATTR_ON;
    const char *name = nullptr;
    for (const auto &n : kNames)
        if (n.first == bit) name = n.second;
    if (name) j["attribute"] = name;
    else j["attribute"] = bit;
    j["on"] = (value & FFF_ATTR_ON) != 0;
    return j;
}

const char *alignName(uint8_t align) {
    static const char *kNames[] = {"left", "right", "centre", "justified"};
    return align < 4 ? kNames[align] : nullptr;
}

const char *lineSpacingName(uint8_t value) {
    static const char *kNames[] = {"single", "one-and-a-half", "double"};
    return value < 3 ? kNames[value] : nullptr;
}

int32_t i32At(const std::vector<uint8_t> &b, size_t at) {
    if (at + 4 > b.size()) return 0;
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return static_cast<int32_t>(v);
}

class JsonRenderer final : public fffhost::DocumentEvents {
public:
    JsonRenderer(Output &out, const TextDecoder &decoder) : out_(out), decoder_(decoder) {}

    void begin(const fffhost::DocumentInfo &info, fffhost::DocumentQueries &) override {
        Json j;
        j["type"] = "document";
        j["path"] = decoder_.toUtf8(info.path);
        auto opt = [&](const char *key, const std::optional<std::string> &v) {
            if (v) j[key] = decoder_.toUtf8(*v);
            else j[key] = nullptr;
        };
        opt("title", info.title);
        opt("subject", info.subject);
        opt("author", info.author);
        opt("abstract", info.abstract);
        opt("remarks", info.remarks);
        opt("revision", info.revision);
        j["size"] = info.docSize;
        j["charset"] = info.charSet;
        emit(j);
    }

    void notify(const fffhost::NotifyCall &call) override {
        Json j;
        switch (call.code) {
        case FFF_NOTIFY_FONT:
            j["type"] = "font-answer";
            j["font"] = call.answer > 0 ? call.answer - 1 : 0;
            j["face"] = decoder_.toUtf8(call.face);
            j["family"] = call.family >> 4;
            j["pitch"] = call.family & 0x0F;
            break;
        case FFF_NOTIFY_SHADING:
            j["type"] = "shading-answer";
            j["id"] = call.answer;
            j["colour"] = colour(i32At(call.block, offsetof(FffShading, shadeColour)));
            break;
        case FFF_NOTIFY_BORDERS: {
            j["type"] = "borders-answer";
            j["id"] = call.answer;
            Json sides = Json::array();
            for (size_t i = 0; i < 4; ++i) {
                Json side;
                side["colour"] = colour(i32At(call.block, i * sizeof(FffBorderSide)));
                side["width"] = i32At(call.block, i * sizeof(FffBorderSide) + 4);
                sides.push_back(side);
            }
            j["sides"] = sides;
            break;
        }
        case FFF_NOTIFY_DEFINITION:
            j["type"] = "style-answer";
            j["id"] = call.answer;
            j["kind"] = call.defType == 0 ? "paragraph" : call.defType == 1 ? "character" : "other";
            j["name"] = decoder_.toUtf8(call.defName);
            break;
        default:
            return;  // display mode and hotspots say nothing about the document
        }
        emit(j);
    }

    void record(const fffhost::Record &r, fffhost::Where where) override {
        Json j;
        const char *name = recordTypeName(r.type);
        if (r.is<fffhost::RecError>()) {
            j["type"] = "decode-error";
            j["message"] = r.as<fffhost::RecError>().message;
            emit(j);
            return;
        }
        j["type"] = name ? name : "unknown";
        j["stream"] = streamName(where);
        std::visit([&](const auto &body) { fields(j, body); }, r.body);
        emit(j);
    }

    void streamBegin(int32_t which) override {
        Json j;
        j["type"] = "stream-begin";
        j["stream"] = which == 0 ? "header" : "footer";
        emit(j);
    }
    void streamDone(const fffhost::StreamOutcome &o) override {
        Json j;
        j["type"] = "stream-end";
        j["stream"] = o.which == 0 ? "header" : "footer";
        j["finished"] = o.ok();
        if (o.openRc) j["open-rc"] = o.openRc;
        if (o.fillFailed) j["fill-rc"] = o.failCode;
        if (o.closeRc) j["close-rc"] = o.closeRc;
        emit(j);
    }
    void end(const fffhost::Outcome &o) override {
        Json j;
        j["type"] = "end";
        j["finished"] = o.finished && o.problem.empty();
        if (!o.problem.empty()) j["problem"] = o.problem;
        emit(j);
    }

private:
    void emit(const Json &j) {
        out_.write(j.dump(-1, ' ', false, Json::error_handler_t::replace));
        out_.put('\n');
    }

    void fields(Json &j, const fffhost::RecText &r) { j["text"] = decoder_.toUtf8(r.text); }
    void fields(Json &j, const fffhost::RecParaIndents &r) {
        j["indent1"] = r.indent1;
        j["indent2"] = r.indent2;
        j["indent3"] = r.indent3;
        if (const char *a = alignName(r.align)) j["align"] = a;
        else j["align"] = r.align;
    }
    void fields(Json &j, const fffhost::RecTabStops &r) {
        Json stops = Json::array();
        for (const auto &s : r.stops) stops.push_back(Json{{"position", s.pos}, {"kind", s.kind}});
        j["stops"] = stops;
    }
    void fields(Json &, const fffhost::RecTab &) {}
    void fields(Json &j, const fffhost::RecCharAttr &r) { j.update(attribute(r.value)); }
    void fields(Json &j, const fffhost::RecParaSpacing &r) {
        j["before"] = r.before;
        j["after"] = r.after;
    }
    void fields(Json &j, const fffhost::RecHeaderFooter &r) {
        j["form"] = "announce";
        j["which"] = r.which == 0 ? "header" : "footer";
    }
    void fields(Json &j, const fffhost::RecPageNumber &) { j["form"] = "page-number"; }
    void fields(Json &, const fffhost::RecParaEnd &) {}
    void fields(Json &, const fffhost::RecBreak &) {}
    void fields(Json &j, const fffhost::RecFont &r) {
        j["font"] = r.font;
        j["size"] = r.pointSize;
    }
    void fields(Json &j, const fffhost::RecPageSetup &r) {
        j["width"] = r.pageWidth;
        j["height"] = r.pageHeight;
        j["margin-left"] = r.marginLeft;
        j["margin-top"] = r.marginTop;
        j["margin-right"] = r.marginRight;
        j["margin-bottom"] = r.marginBottom;
        j["header-state"] = r.headerState;
        j["footer-state"] = r.footerState;
    }
    void fields(Json &j, const fffhost::RecLinkEnd &) { j["kind"] = "end"; }
    void fields(Json &j, const fffhost::RecLinkStart &r) {
        j["kind"] = "start";
        j["id"] = r.id;
        j["colour"] = colour(r.colour);
        j["cursor"] = r.cursor != 0;
    }
    void fields(Json &j, const fffhost::RecLinkDest &r) {
        j["kind"] = "destination";
        j["id"] = r.id;
    }
    void fields(Json &j, const fffhost::RecLineSpacing &r) {
        if (const char *n = lineSpacingName(r.value)) j["spacing"] = n;
        else j["spacing"] = r.value;
    }
    void fields(Json &j, const fffhost::RecColour &r) {
        j["which"] = r.which == 0 ? "text" : "background";
        j["colour"] = colour(r.colour);
    }
    void fields(Json &j, const fffhost::RecObject &r) {
        j["path"] = decoder_.toUtf8(r.path);
        j["length1"] = r.length1;
        j["length2"] = r.length2;
    }
    void fields(Json &j, const fffhost::RecShading &r) { j["id"] = r.id; }
    void fields(Json &j, const fffhost::RecBorders &r) { j["id"] = r.id; }
    void fields(Json &j, const fffhost::RecStyleRef &r) {
        j["kind"] = r.kind == 2 ? "paragraph" : r.kind == 1 ? "character" : "other";
        j["id"] = r.id;
    }
    void fields(Json &, const fffhost::RecError &) {}

    Output &out_;
    const TextDecoder &decoder_;
};

}  // namespace

std::unique_ptr<fffhost::DocumentEvents> makeJsonRenderer(Output &out, const TextDecoder &decoder) {
    return std::make_unique<JsonRenderer>(out, decoder);
}

}  // namespace fff::cli
