// The command-line options of the structured forms (html, ast, convert), added to
// their commands in one place.
#pragma once

#include <CLI/CLI.hpp>

#include "app.h"

namespace fff::cli {

// The callbacks below keep a reference into c and run while the command line is parsed, after this
// function has returned, so c must stay in place until then.
inline void addStructureOptions(CLI::App *sub, Config &c) {
    StructureOptions &s = c.forms.structure;
    sub->add_option_function<std::string>(
           "--headings",
           [&s](const std::string &v) {
               // The membership check runs before this callback, so the last branch is reached
               // with "auto" alone.
               s.headings = v == "none"    ? StructureOptions::Headings::None
                            : v == "named" ? StructureOptions::Headings::Named
                                           : StructureOptions::Headings::Auto;
           },
           "auto: by style name, else short paragraphs set larger or bolder (default); named: by style "
           "name only; none")
        ->check(CLI::IsMember({"auto", "named", "none"}));
    sub->add_option_function<std::vector<std::string>>(
        "--heading-style",
        [&s](const std::vector<std::string> &list) {
            for (const auto &v : list) {
                // The last equals sign splits the pair, so a style name may contain one itself:
                // A=B=2 is style A=B at level 2.
                const size_t eq = v.rfind('=');
                int level = 0;
                // Exactly one digit must follow the sign and a name must precede it: Title=12,
                // Title=0 and =2 all leave level at 0, which is refused below.
                if (eq != std::string::npos && eq > 0 && eq + 2 == v.size() && v[eq + 1] >= '1' &&
                    v[eq + 1] <= '6')
                    level = v[eq + 1] - '0';
                if (!level) throw CLI::ValidationError("--heading-style", "takes NAME=LEVEL, LEVEL 1 to 6");
                s.headingStyles.emplace_back(v.substr(0, eq), level);
            }
        },
        "paragraphs of style NAME are headings of LEVEL (NAME=LEVEL, repeatable)");
    // Both flags can switch only off; when they are not given, the defaults of StructureOptions
    // stand.
    sub->add_flag_callback(
        "--no-tables", [&s] { s.tables = false; }, "keep tabbed paragraphs as paragraphs");
    sub->add_flag_callback(
        "--no-lists", [&s] { s.lists = false; }, "keep bulleted and numbered paragraphs");
}

inline void addHtmlOptions(CLI::App *html, Config &c) {
    FormsConfig &f = c.forms;
    html->add_flag("--absolute-sizes", f.absoluteSizes,
                   "font sizes in points rather than relative to the body");
    html->add_flag("--embed-images", f.embedImages, "images as data: URLs, so that the page is one file");
    // makeFormRenderer looks at embedCss only when css is set, so --embed-css alone changes
    // nothing.
    html->add_option("--css", f.css, "a stylesheet after fff's own, linked (or embedded with --embed-css)");
    html->add_flag("--embed-css", f.embedCss, "put the --css file's text into the page");
    html->add_option("--lang", f.lang, "the page's language, e.g. en or de-CH");
}

inline void addConvertOptions(CLI::App *convert, Config &c) {
    // Left empty, the format is derived from the output's extension in planConvert.
    convert->add_option(
        "-t,--to", c.forms.to,
        "pandoc's output format (default: from -o's extension: .docx .odt .epub .md .tex .rst)");
}

}  // namespace fff::cli
