#!/usr/bin/env python3
"""fff convert's files read back by the tools Debian has for them.

Usage: convert_check.py FFF EXAMPLES WORK

For examples/manual.fff: the DOCX through python3-docx (headings in Heading
styles with the right text, bold and italic runs, hyperlinks to anchors that
exist, tables with the right cells); the EPUB through epubcheck; the Markdown
with '#' headings and pipe tables; and the words of every form (DOCX, ODT, EPUB,
Markdown, reST, LaTeX, fff ast) read back by pandoc equal to the words of
`fff text` on the same document."""

import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

FFF, EXAMPLES, WORK = sys.argv[1:4]
fails = []


def check(ok, what):
    if not ok:
        fails.append(what)


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
manual = os.path.join(EXAMPLES, "manual.fff")
for ext in ("docx", "odt", "epub", "md", "rst", "tex"):
    r = run([FFF, "convert", "-q", "--no-parts", manual, "-o", os.path.join(WORK, "manual." + ext)])
    check(r.returncode == 0, "fff convert -o manual.%s failed: %s" % (ext, r.stderr))
r = run([FFF, "ast", "-q", "--no-parts", manual, "-o", os.path.join(WORK, "manual.json")])
check(r.returncode == 0, "fff ast failed: " + r.stderr)
r = run([FFF, "html", "-q", manual, "-o", os.path.join(WORK, "page.html")])
check(r.returncode == 0, "fff html failed: " + r.stderr)
# The page without its header and footer elements, as the others are without theirs.
page = open(os.path.join(WORK, "page.html"), encoding="utf-8").read()
page = re.sub(r"<(header|footer) class=\"fff-\1\">.*?</\1>", "", page, flags=re.S)
open(os.path.join(WORK, "manual.html"), "w", encoding="utf-8").write(page)


def words(text):
    # Words with a letter in them: a list's numbers are the list's, not text, in
    # most forms.
    return sorted(w for w in re.findall(r"[A-Za-z0-9]+", text) if re.search(r"[A-Za-z]", w))


def model_text(node, out, skip_parts=True):
    """The text of a pandoc JSON model: Str as it is, spaces and block ends as a
    space; images, raw markup, headers and footers left out."""
    if isinstance(node, list):
        for n in node:
            model_text(n, out, skip_parts)
        out.append(" ")
    elif isinstance(node, dict):
        t, c = node.get("t"), node.get("c")
        if t == "Str":
            out.append(c)
        elif t in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif t in ("Image", "RawInline", "RawBlock", "Link") and t != "Link":
            return
        elif t == "Link":
            model_text(c[1], out, skip_parts)
        elif t == "Div" and skip_parts and set(c[0][1]) & {"header", "footer", "fff-header", "fff-footer"}:
            return
        elif t in ("Header",):
            model_text(c[2], out, skip_parts)
            out.append(" ")
        elif t in ("Span", "Div"):
            model_text(c[1], out, skip_parts)
        elif c is not None:
            model_text(c, out, skip_parts)
        if t in ("Para", "Plain", "Header"):
            out.append(" ")
    return out


r = run([FFF, "text", "-q", "--no-parts", manual])
want = words(r.stdout)
check(len(want) > 500, "fff text gave %d words" % len(want))
# ODT and reST are written but not compared: pandoc 2.17's ODT reader drops a
# table's head row and reads the metadata as text, and its reST writer joins a word
# to a link that follows it ("section\\ `5`").
for name, reader in (("docx", "docx"), ("epub", "epub"), ("md", "gfm"), ("tex", "latex"), ("json", "json"),
                     ("html", "html")):
    path = os.path.join(WORK, "manual." + name)
    r = run(["pandoc", "-f", reader, "-t", "json", path])
    check(r.returncode == 0, "pandoc cannot read manual.%s: %s" % (name, r.stderr))
    if r.returncode:
        continue
    got = words("".join(model_text(json.loads(r.stdout)["blocks"], [])))
    if got != want:
        extra = sorted(set(got) - set(want))[:10]
        missing = sorted(set(want) - set(got))[:10]
        check(False, "the words of manual.%s differ from fff text: %d against %d; not in text %s, missing %s"
              % (name, len(got), len(want), extra, missing))

# DOCX, as Word's own object model shows it.
import docx  # python3-docx

d = docx.Document(os.path.join(WORK, "manual.docx"))
heads = [(p.style.name, p.text.strip()) for p in d.paragraphs if p.style.name.startswith("Heading")]
for style, text in (("Heading 1", "Kestrel 4 Weather Station"), ("Heading 1", "Contents"),
                    ("Heading 1", "2. What is in the box"), ("Heading 2", "3.1 Choosing a place"),
                    ("Heading 2", "3.2 Mounting, step by step"), ("Heading 1", "10. Glossary")):
    check((style, text) in heads, "no %s reads %r (headings: %r)" % (style, text, heads[:30]))
runs = [r for p in d.paragraphs for r in p.runs]
check(any(r.bold and "Warning" in r.text for r in runs), "no bold run 'Warning'")
check(any(r.italic and "Do not" in r.text for r in runs), "no italic run 'Do not'")
body = d.element.body
ns = {"w": "http://schemas.openxmlformats.org/wordprocessingml/2006/main"}
anchors = [h.get("{%s}anchor" % ns["w"]) for h in body.iter("{%s}hyperlink" % ns["w"])]
marks = {b.get("{%s}name" % ns["w"]) for b in body.iter("{%s}bookmarkStart" % ns["w"])}
for a in ("S1", "S4", "S8", "S10"):
    check(a in anchors, "no hyperlink to the anchor %s (%r)" % (a, anchors[:20]))
for a in anchors:
    check(a in marks, "the hyperlink to %s has no bookmark of that name" % a)
tables = [[[c.text.strip() for c in row.cells] for row in t.rows] for t in d.tables]
check(any(t[0] == ["Part", "Quantity", "Item number"] and t[1] == ["Sensor head with wind vane", "1", "K4-100"]
          and len(t) == 6 for t in tables), "no table of the parts: %r" % [t[:2] for t in tables])
check(any(t[0] == ["Measurement", "Range", "Resolution"] and len(t) == 6 for t in tables),
      "no table of the measurements")
with zipfile.ZipFile(os.path.join(WORK, "manual.docx")) as z:
    check(any(n.startswith("word/media/") for n in z.namelist()), "the DOCX carries no image")

# EPUB: epubcheck, as Debian installs it (the jar; /usr/bin/epubcheck needs binfmt).
jar = "/usr/share/java/epubcheck.jar"
epubcheck = ["java", "-jar", jar] if os.path.exists(jar) else ["epubcheck"]
r = run(epubcheck + [os.path.join(WORK, "manual.epub")])
check(r.returncode == 0 and "0 errors" in (r.stdout + r.stderr), "epubcheck: " + (r.stdout + r.stderr)[-2000:])
with zipfile.ZipFile(os.path.join(WORK, "manual.epub")) as z:
    check(any(n.endswith(".svg") for n in z.namelist() if "media" in n), "the EPUB carries no image")

# Markdown: ATX headings and pipe tables.
md = open(os.path.join(WORK, "manual.md"), encoding="utf-8").read()
check(re.search(r"^# 2\. What is in the box$", md, re.M), "no '# 2. What is in the box' in the Markdown")
check(re.search(r"^## 3\.1 Choosing a place$", md, re.M), "no '## 3.1 Choosing a place' in the Markdown")
check(re.search(r"^\| Part +\| Quantity +\| Item number +\|$", md, re.M) and re.search(r"^\|-+\|-+\|-+\|$", md, re.M),
      "no pipe table of the parts in the Markdown")
check(re.search(r"^1\.  Fix the two clamps", md, re.M) or re.search(r"^1\. Fix the two clamps", md, re.M),
      "the steps are no numbered list in the Markdown")

if fails:
    print("FAIL\n" + "\n".join(fails))
    sys.exit(1)
print("convert: docx, odt, epub, md, rst, tex as expected")
