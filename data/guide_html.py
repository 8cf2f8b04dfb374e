#!/usr/bin/python3
"""Writes a Markdown page of the guide as an HTML document that a browser and a screen reader
read as a document: real headings <h1>…<h3> whose ids are the anchors the program's F1 opens
(the same rule as the help window's: lower case, blanks as hyphens, nothing but letters, digits,
hyphens and underscores, a repeated heading with "-1", "-2", … after it), links between the pages
pointing at their HTML, every picture with its text alternative, the page's language, and each
formula (an indented block) read aloud as words while its typeset form stays on the screen; and
beside it, in PAGE.sections/, a page per section (ANCHOR.html) that refers the browser to it.

Usage: guide_html.py LANGUAGE SOURCE.md OUTPUT.html [--formulas]
LANGUAGE is "ru" or "en"; --formulas treats every indented block as a formula.
"""

import html
import os
import re
import sys
import urllib.parse
import xml.etree.ElementTree as etree

import markdown
from markdown.extensions import Extension
from markdown.treeprocessors import Treeprocessor

# How a formula's signs are read, in the order they are replaced.
SPOKEN_SIGNS = {
    "ru": [
        ("√", " корень из "), ("∫", " интеграл "), ("·", " умножить на "),
        ("/", " делить на "), ("²", " в квадрате "), ("³", " в кубе "), ("'", " штрих "),
        ("−", " минус "), ("+", " плюс "), ("≥", " больше или равно "),
        ("≤", " меньше или равно "), ("=", " равно "), (">", " больше "), ("<", " меньше "),
        ("→", ", затем "), ("(", " открыть скобку "), (")", " закрыть скобку "),
        ("[", " открыть квадратную скобку "), ("]", " закрыть квадратную скобку "),
    ],
    "en": [
        ("√", " square root of "), ("∫", " integral of "), ("·", " times "),
        ("/", " divided by "), ("²", " squared "), ("³", " cubed "), ("'", " prime "),
        ("−", " minus "), ("+", " plus "), ("≥", " greater than or equal to "),
        ("≤", " less than or equal to "), ("=", " equals "), (">", " greater than "),
        ("<", " less than "), ("→", ", then "), ("(", " open bracket "),
        (")", " close bracket "), ("[", " open square bracket "),
        ("]", " close square bracket "),
    ],
}

FORMULA_WORD = {"ru": "Формула: ", "en": "Formula: "}

STYLE = """
body { font-family: "DejaVu Sans", sans-serif; font-size: 1rem; line-height: 1.5;
       max-width: 50rem; margin: 1rem auto; padding: 0 1rem; }
h1 { font-size: 1.8rem; } h2 { font-size: 1.45rem; } h3 { font-size: 1.2rem; }
h1, h2, h3 { font-weight: bold; }
img { max-width: 100%; height: auto; }
pre { white-space: pre-wrap; }
table { border-collapse: collapse; } th, td { border: 1px solid; padding: 0.2rem 0.5rem; }
a:focus { outline: 3px solid; outline-offset: 2px; }
.spoken { position: absolute; width: 1px; height: 1px; overflow: hidden;
          clip: rect(0 0 0 0); white-space: nowrap; }
"""

# A page that opens a section of the guide: a browser drops the anchor of a file:// address that it
# is started with, but follows one that a page refers it to.
SECTION_PAGE = """<!DOCTYPE html>
<html lang="%(language)s">
<head>
<meta charset="utf-8">
<meta http-equiv="refresh" content="0; url=%(target)s">
<title>%(title)s</title>
</head>
<body>
<p><a href="%(target)s">%(title)s</a></p>
</body>
</html>
"""


def heading_anchor(text):
    """The anchor of a heading, as the help window and the guide's own links write it."""
    anchor = []
    for c in text.strip().lower():
        if c.isalnum() or c in "-_":
            anchor.append(c)
        elif c == " ":
            anchor.append("-")
    return "".join(anchor)


def spoken_formula(text, language):
    """A formula's text with its signs as words, its lines joined as sentences."""
    lines = []
    for line in text.strip().splitlines():
        # A hyphen used as a minus sign: at the start or after a blank or a bracket.
        line = re.sub(r"(^|[\s(])-(?=\S)", "\\1−", line)
        for sign, words in SPOKEN_SIGNS[language]:
            line = line.replace(sign, words)
        line = " ".join(line.split()).rstrip(",. ")
        if line:
            lines.append(line)
    return FORMULA_WORD[language] + ". ".join(lines) + "."


def all_text(element):
    return "".join(element.itertext())


class DocumentProcessor(Treeprocessor):
    def __init__(self, md, language, formulas):
        super().__init__(md)
        self.language = language
        self.formulas = formulas

    def run(self, root):
        seen = {}
        for element in root.iter():
            if re.fullmatch(r"h[1-6]", element.tag):
                text = all_text(element).strip()
                if not text:
                    continue
                anchor = heading_anchor(text)
                earlier = seen.get(anchor, 0)
                seen[anchor] = earlier + 1
                element.set("id", anchor + ("-%d" % earlier if earlier else ""))
            elif element.tag == "a":
                href = element.get("href", "")
                element.set("href", re.sub(r"^([^:#/]+)\.md(?=#|$)", r"\1.html", href))
            elif element.tag == "img" and not element.get("alt", "").strip():
                raise SystemExit("a picture without a text alternative: %s" % element.get("src"))
        if self.formulas:
            for parent in list(root.iter()):
                for index, child in enumerate(list(parent)):
                    if child.tag == "pre":
                        parent[index] = self.formula(child)
        return root

    def formula(self, pre):
        block = etree.Element("div", {"class": "formula"})
        # The typeset form for the eyes, its words for the ear.
        pre.set("aria-hidden", "true")
        block.append(pre)
        spoken = etree.SubElement(block, "p", {"class": "spoken"})
        spoken.text = spoken_formula(all_text(pre), self.language)
        return block


class GuideExtension(Extension):
    def __init__(self, language, formulas):
        super().__init__()
        self.language = language
        self.formulas = formulas

    def extendMarkdown(self, md):
        md.treeprocessors.register(DocumentProcessor(md, self.language, self.formulas),
                                   "kalvor_guide", 0)


def main(argv):
    if len(argv) not in (4, 5) or argv[1] not in SPOKEN_SIGNS or (
            len(argv) == 5 and argv[4] != "--formulas"):
        raise SystemExit(__doc__)
    language, source, output = argv[1], argv[2], argv[3]
    with open(source, encoding="utf-8") as file:
        text = file.read()
    title_match = re.search(r"^# (.+)$", text, re.MULTILINE)
    title = title_match.group(1).strip() if title_match else source
    body = markdown.markdown(text, extensions=["tables", GuideExtension(language, len(argv) == 5)],
                             output_format="html")
    page = ('<!DOCTYPE html>\n<html lang="%s">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            "<title>%s</title>\n<style>%s</style>\n</head>\n<body>\n<main>\n%s\n</main>\n"
            "</body>\n</html>\n" % (language, html.escape(title), STYLE, body))
    write_whole(output, page)
    # One page per section (a heading of the second level) beside it, in PAGE.sections/.
    folder = os.path.splitext(output)[0] + ".sections"
    os.makedirs(folder, exist_ok=True)
    for match in re.finditer(r'<h2 id="([^"]+)">(.*?)</h2>', body):
        anchor, heading = match.group(1), re.sub(r"<[^>]+>", "", match.group(2))
        target = "../%s#%s" % (os.path.basename(output), urllib.parse.quote(anchor))
        write_whole(os.path.join(folder, anchor + ".html"), SECTION_PAGE % {
            "language": language, "target": html.escape(target), "title": heading})


def write_whole(path, text):
    # The pictures are copied beside the pages by another build step, which may not have run yet.
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as file:
        file.write(text)
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main(sys.argv)
