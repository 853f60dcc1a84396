#!/usr/bin/env python3
"""Renders a table of scripts with the program and with the reference implementation of the
display's rule set (markdown-it and its anchor, footnote, mark, sub and sup plugins), and fails
on any script whose markup differs once the known differences of markup style are set aside:
attribute order, <s> for <del>, footnote numbering, ids and decoration, table alignment, a
slug's encoding (and no id where the reference writes an empty one), the teleprompter's
spacer blocks and line breaks between tags."""
import argparse
import html.parser
import json
import os
import re
import subprocess
import sys
import urllib.parse

CASES = [
    ("inline footnote", "Inline note^[This note is written inline, with *emphasis*.] and more."),
    ("inline and labelled footnotes", "First^[inline one] then[^a] last.\n\n[^a]: labelled one"),
    ("labelled footnote", "Text[^1].\n\n[^1]: The note."),
    ("escaped space in superscript", "x^a\\ b^"),
    ("escaped space in subscript", "H~a\\ b~O"),
    ("superscript", "2^10^ and H~2~O"),
    ("mark", "a ==marked== word"),
    ("en and em dash", "a -- b --- c"),
    ("four and five dashes", "four ---- and five -----"),
    ("dash at a word", "a-- b"),
    ("ellipsis", "wait... and.."),
    ("quote before digits", "the '90s"),
    ("quotes that pair", "\"double\" and 'single' quotes"),
    ("apostrophe", "it's 'tis"),
    ("empty heading", "#"),
    ("headings with the same text", "# Intro\n\n# Intro\n\n## Intro"),
    ("heading with accents", "## Überblick ünd Café"),
    ("protocol-relative address", "see //example.com/x now"),
    ("web address", "visit https://example.org/a?b=1 now"),
    ("line break", "one\ntwo"),
    ("emphasis", "*one* **two** ***three***"),
    ("inline code", "use `code` here"),
    ("list", "- one\n- two\n\n1. first\n2. second"),
    ("blockquote", "> quoted\n> text"),
    ("strikethrough", "~~gone~~"),
    ("raw HTML", "<b>bold</b> and <i>it</i>"),
    ("link", "[a link](https://example.org \"title\")"),
    ("table", "| a | b |\n|:--|--:|\n| 1 | 2 |"),
]

DROPPED_ATTRIBUTES = {"align", "style", "tabindex", "class", "aria-label"}


class Tokens(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tokens = []
        self.skipping = 0  # inside a spacer block or the footnotes' rule

    def handle_starttag(self, tag, attrs):
        classes = dict(attrs).get("class") or ""
        if "teleprompter-padding" in classes or (tag == "hr" and "footnotes-sep" in classes):
            self.skipping += tag != "hr"
            return
        if tag == "del":
            tag = "s"
        kept = []
        for name, value in attrs:
            if name in DROPPED_ATTRIBUTES or name.startswith("data-"):
                continue
            if name in ("id", "href") and value and re.match(r"#?fn", value):
                value = "footnote"
            # The reference percent-encodes a heading's slug and writes an empty one.
            if name == "id":
                value = urllib.parse.unquote(value or "")
                if not value:
                    continue
            kept.append((name, value or ""))
        self.tokens.append(("<", tag, tuple(sorted(kept))))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if self.skipping and tag == "div":
            self.skipping -= 1
            return
        if tag in ("br", "hr", "img"):
            return
        self.tokens.append((">", "s" if tag == "del" else tag))

    def handle_data(self, data):
        if self.skipping:
            return
        # The reference writes footnote marks as [1] and the back link with a text variant selector.
        text = re.sub(r"\[(\d+)\]", r"\1", data).replace("\u21a9\ufe0e", "\u21a9")
        text = re.sub(r"\s+", " ", text)
        if text.strip():
            self.tokens.append(("text", text.strip()))


def normalised(markup):
    parser = Tokens()
    parser.feed(markup)
    parser.close()
    return parser.tokens


def ours(program, text):
    run = subprocess.run([program, "--render-markdown", "-"], input=text.encode(), capture_output=True, timeout=120,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if run.returncode != 0:
        sys.exit(f"{program} --render-markdown failed: {run.stderr.decode(errors='replace')}")
    return run.stdout.decode()


def main():
    arguments = argparse.ArgumentParser(description=__doc__)
    arguments.add_argument("--program", required=True, help="the vellumora program")
    arguments.add_argument("--reference", required=True, help="the folder scripts/setup.sh installed markdown-it in")
    arguments.add_argument("--renderer", required=True, help="reference_render.js")
    options = arguments.parse_args()
    try:
        run = subprocess.run(["node", options.renderer, options.reference], input=json.dumps([c[1] for c in CASES]).encode(),
                             capture_output=True, timeout=120)
    except FileNotFoundError:
        sys.exit("node is missing: scripts/setup.sh installs it")
    if run.returncode != 0:
        sys.exit("the reference did not render (run scripts/setup.sh): " + run.stderr.decode(errors="replace"))
    references = json.loads(run.stdout)
    failed = 0
    for (name, text), reference in zip(CASES, references):
        mine = ours(options.program, text)
        if normalised(mine) != normalised(reference):
            failed += 1
            print(f"FAIL {name}: {text!r}\n  reference: {reference.strip()}\n  ours:      {mine.strip()}")
        else:
            print(f"PASS {name}")
    print(f"{len(CASES) - failed} of {len(CASES)} scripts render as the reference does")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
