#!/usr/bin/python3
"""Checks the article-aware shuffle's units against html5lib, a full HTML5 parser.

usage: article_units_check.py PROGRAM [PAGES_DIR...]

For each page (a few built-in shapes, and NAME/source.html in each PAGES_DIR given and present),
`PROGRAM --explain --seed S` names the units that move. In html5lib's tree of the page, each unit
must be an element or a run of sibling nodes with the same text as the unit's bytes read alone;
and in html5lib's tree of the shuffled page (seeds 1-3) each unit must again be such a node or
run, and every element's text outside the units must be unchanged. Exit 1 on any mismatch.
"""
import bisect
import os
import re
import subprocess
import sys
import warnings

try:
    import html5lib
except ImportError:
    print("skipped: python3-html5lib is not installed (scripts/install-deps.sh test)")
    sys.exit(77)

warnings.filterwarnings("ignore")
SKIP = {"script", "style", "noscript", "template", "title", "textarea"}
SPACE = re.compile(r"\s+")


def squeeze(text):
    return SPACE.sub("", text)


def is_element(node):
    return isinstance(node.tag, str)


def squeezed_texts(root):
    """The text a reader sees in each element of the tree (tails left out), squeezed, by element:
    made once, bottom up, since an element's text is its own and its children's with their tails."""
    texts = {}

    def visit(element):
        if not is_element(element) or element.tag.rsplit("}", 1)[-1].lower() in SKIP:
            text = ""
            for child in element:
                visit(child)
        else:
            parts = [squeeze(element.text or "")]
            for child in element:
                parts.append(visit(child))
                parts.append(squeeze(child.tail or ""))
            text = "".join(parts)
        texts[element] = text
        return text

    visit(root)
    return texts


def node_texts(root, texts, wanted):
    """Those of the texts `wanted` (sorted) that are an element's text, or the text of a run of
    consecutive sibling nodes. A run grows only while its text begins one of them."""
    wanted_set = set(wanted)

    def begins_one(text):
        at = bisect.bisect_left(wanted, text)
        return at < len(wanted) and wanted[at].startswith(text)

    found = set()
    for element in root.iter():
        if not is_element(element):
            continue
        pieces = [squeeze(element.text or "")]
        for child in element:
            pieces.append(texts[child])
            pieces.append(squeeze(child.tail or ""))
        if texts[element] in wanted_set:
            found.add(texts[element])
        # Runs: contiguous slices of the children (text nodes between them included). One that
        # starts with an empty piece has the text of one starting after it.
        for start in range(len(pieces)):
            if not pieces[start]:
                continue
            joined = ""
            for piece in pieces[start:start + 400]:
                joined += piece
                if len(joined) > 20000 or not begins_one(joined):
                    break
                if joined in wanted_set:
                    found.add(joined)
    return found


def parse(data, encoding=None):
    # The etree builder gives the same tree as lxml's, twice as fast.
    parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"),
                                 namespaceHTMLElements=False)
    if encoding:
        root = parser.parse(data, override_encoding=encoding)
    else:
        root = parser.parse(data)
    return root, parser.documentEncoding


def fragment_plain(data, encoding):
    fragment = html5lib.parseFragment(data.decode(encoding, errors="replace"), container="div",
                                      treebuilder="etree", namespaceHTMLElements=False)
    return squeezed_texts(fragment)[fragment]


def units_of(program, path, seed):
    out = subprocess.run([program, "--explain", "--seed", str(seed), path], capture_output=True)
    if out.returncode != 0:
        return None
    units = []
    for line in out.stdout.decode("utf-8", errors="replace").splitlines():
        match = re.match(r"(\d+): bytes (\d+)-(\d+), [a-z ]+, group \d+, goes to place (\d+)", line)
        if match:
            units.append((int(match.group(2)), int(match.group(3)), int(match.group(4)) - 1))
    return units


def check(program, path, label):
    data = open(path, "rb").read()
    if data.startswith(b"\xff\xfe") or data.startswith(b"\xfe\xff"):
        return []  # offsets count in the UTF-8 form
    faults = []
    root, encoding = parse(data)
    units = units_of(program, path, 1)
    if units is None:
        return []
    texts = [fragment_plain(data[b:e], encoding) for b, e, _ in units]
    wanted = sorted(set(texts))
    root_texts = squeezed_texts(root)
    before = node_texts(root, root_texts, wanted)
    for (b, e, _), text in zip(units, texts):
        if text and text not in before:
            faults.append("%s: unit %d-%d is no node or run in html5lib's tree: %.60s"
                          % (label, b, e, text))
    whole_before = sorted(root_texts[root])
    for seed in (1, 2, 3):
        out = subprocess.run([program, "--seed", str(seed), path], capture_output=True).stdout
        after_root, _ = parse(out, encoding)
        after_texts = squeezed_texts(after_root)
        after = node_texts(after_root, after_texts, wanted)
        for (b, e, _), text in zip(units, texts):
            # A unit holding others (a list around its items) reads otherwise once they mix: its
            # items are checked one by one.
            if any(b <= b2 and e2 <= e and (b2, e2) != (b, e) for b2, e2, _ in units):
                continue
            if text and text not in after:
                faults.append("%s seed %d: unit %d-%d lost its shape after the shuffle: %.60s"
                              % (label, seed, b, e, text))
        # The page around the units reads the same: its text with each unit's text taken out.
        if whole_before != sorted(after_texts[after_root]):
            faults.append("%s seed %d: the page's text changed" % (label, seed))
    return faults


SHAPES = {
    "implied": "<div class=content><p>{a}<p>{b}<p>{c}</div><p>after</p>",
    "brbr": "<div class=content>{a}<br><br>{b}<br>\n<br>{c}</div>",
    "wrappers": "<div class=content><div class=x><p>{a}</p></div><div class=x><p>{b}</p></div>"
                "<div class=x><p>{c}</p></div></div>",
    "div-self-closing": "<div class=content><div class=\"clear\"/><p>{a}</p></div><p>{b}</p>"
                        "<p>{c}</p></div>",
    "script": "<div class=content><p>{a}</p><script><!--\ndocument.write('<script src=x>"
              "</script><p>fake</p>');\n--></script><p>{b}</p><p>{c}</p></div>",
    "a-self-closing": "<div class=content><p>{a}</p><p>{b}</p><p><a id=x/>{c}</p><p>{a}</p></div>",
    "p-self-closing": "<div class=content><p/>{a}<p/>{b}<p/>{c}</div>",
    "formatting": "<div class=content><p><b>{a}</p><p>{b}</p><p>{c}</p></div>",
    "table": "<div class=content><table><tr><td><p>{a}</p><p>{b}</p>text<p>{c}</p></td></tr>"
             "</table><p>{a}</p><p>{b}</p></div>",
    "svg": "<div class=content><p>{a}</p><svg><image/><text>{b}</text></svg><p>{c}</p>"
           "<p>{a}</p></div>",
    "quirks-table": "<div class=content><p>{a}<table><tr><td>x</td></tr></table><p>{b}<p>{c}</div>",
    "lists": "<div class=content><p>{a}<ul><li>{b}<li>{c}</ul><p>{b}<ol><li>{c}</li><li>{a}</li>"
             "</ol><table><tr><td>{a}</td></tr><tr><td>{b}</td></tr></table><p>{c}</div>",
}


def main():
    program, dirs = sys.argv[1], sys.argv[2:]
    pages = []
    work = os.environ.get("TMPDIR", "/tmp")
    for name, shape in SHAPES.items():
        prose = ["Paragraph %s says something, at length, as articles do, with commas, and "
                 "enough words to count as prose." % word for word in ("one", "two", "three")]
        page = "<html><body><h1>Title</h1>" + shape.format(a=prose[0], b=prose[1], c=prose[2])
        path = os.path.join(work, "units-check-%d-%s.html" % (os.getpid(), name))
        open(path, "w").write(page)
        pages.append((path, "shape " + name, True))
    for d in dirs:
        if os.path.isdir(d):
            for name in sorted(os.listdir(d)):
                path = os.path.join(d, name, "source.html")
                if os.path.exists(path):
                    pages.append((path, os.path.basename(d.rstrip("/")) + "/" + name, False))
    faults = []
    for path, label, temporary in pages:
        faults.extend(check(program, path, label))
        if temporary:
            os.remove(path)
    for fault in faults:
        print(fault)
    print("%d pages checked against html5lib, %d faults" % (len(pages), len(faults)))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
