#!/usr/bin/python3
"""Prints how encodings are decided on real pages and on copies made from them in other encodings.

Usage: bench/encoding_corpus.py BUILD [PAGES_DIR]...

Reads every *.html under /usr/share/doc and every source.html under each PAGES_DIR (default
../shared/pages, when present); makes GBK, gb18030, Big5 and Big5-HKSCS copies of the Chinese
pages (Traditional through opencc for Big5), UTF-16 copies of every page there, windows-1252
copies of those without Chinese, and
Shift_JIS and EUC-JP copies of the Japanese ones, declared and undeclared; UTF-8 copies of the
Chinese pages under a stale gb2312 declaration; and undeclared pages of their text cut in pieces
of 2 KB and more. Asks BUILD/bench/encoding_probe how each is decided and whether the default
shuffle takes it, and compares every declared page with the prescan of html5lib
(python3-html5lib), which implements the HTML standard's. Prints one table of figures.
"""
import os
import re
import sys
import tempfile
import subprocess
from collections import Counter, defaultdict

import webencodings
from html5lib._inputstream import HTMLBinaryInputStream

META_CHARSET = re.compile(rb"<meta[^>]*charset[^>]*>", re.I)
CJK = re.compile(r"[\u4e00-\u9fff]")
KANA = re.compile(r"[\u3040-\u30ff]")


def browser_declared(data):
    """The encoding html5lib's BOM check and prescan find, or None when the page declares none."""
    stream = HTMLBinaryInputStream(data, useChardet=False)
    found = stream.detectBOM() or stream.detectEncodingMeta()
    if found is None:
        return None
    # The HTML standard's prescan reads x-user-defined as windows-1252; html5lib does not.
    return "windows-1252" if found.name == "x-user-defined" else found.name


def browser_text(data):
    """The page as a browser decodes it without help: declared encoding, else UTF-8 if valid."""
    name = browser_declared(data)
    if name is None:
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError:
            name = "windows-1252"
    return webencodings.decode(data, webencodings.lookup(name))[0]


def text_chunks(text):
    """The page's visible text cut into pieces of 1,100 characters (2 KB and more in a
    double-byte encoding), those with at least 300 Chinese characters."""
    text = re.sub(r"(?is)<(script|style)\b.*?</\1>|<[^>]*>", " ", text)
    text = re.sub(r"\s+", " ", text)
    pieces = [text[i:i + 1100] for i in range(0, len(text), 1100)]
    return [p for p in pieces if len(CJK.findall(p)) >= 300 and len(p) == 1100]


def redeclared(text, label):
    """`text` with its charset declarations dropped and, when `label` is set, one of its own."""
    body = re.sub(r"<meta[^>]*charset[^>]*>", "", text, flags=re.I)
    if label:
        body = f'<meta charset="{label}">\n' + body
    return body


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    probe = os.path.join(sys.argv[1], "bench", "encoding_probe")
    here = os.path.dirname(os.path.abspath(__file__))
    page_dirs = sys.argv[2:] or [os.path.join(here, "..", "..", "shared", "pages")]
    originals = []  # (group, path)
    for root, _, files in os.walk("/usr/share/doc"):
        originals += [("Debian docs", os.path.join(root, f)) for f in files if f.endswith(".html")]
    for pages in page_dirs:
        for root, _, files in os.walk(pages):
            if "source.html" in files:
                group = "shared pages, " + os.path.basename(os.path.dirname(root))
                originals.append((group, os.path.join(root, "source.html")))

    work = tempfile.mkdtemp(prefix="encoding_corpus_")
    cases = []  # (group, path, expected encoding or None, declared by a copy: True/False/None)

    def add(group, name, data, expected=None):
        path = os.path.join(work, f"{len(cases):05d}-{name}.html")
        with open(path, "wb") as f:
            f.write(data)
        cases.append((group, path, expected))

    for group, path in originals:
        with open(path, "rb") as f:
            data = f.read()
        cases.append((group, path, None))
        text = browser_text(data)
        stem = os.path.basename(os.path.dirname(path)) if path.endswith("source.html") else "doc"
        if group.endswith(", zh"):
            traditional = subprocess.run(["opencc", "-c", "s2t.json"], input=text.encode(),
                                         capture_output=True, check=True).stdout.decode()
            for codec, label, name, words in (
                    ("gbk", "gbk", "GBK", text), ("gb18030", "gb18030", "gb18030", text),
                    ("big5", "big5", "Big5", traditional),
                    ("big5hkscs", "big5-hkscs", "Big5", traditional)):
                add(f"copies, {codec} declared", stem,
                    redeclared(words, label).encode(codec, "xmlcharrefreplace"), name)
                if codec in ("gb18030", "big5"):
                    add(f"copies, {codec} undeclared", stem,
                        redeclared(words, None).encode(codec, "xmlcharrefreplace"), name)
                    for i, chunk in enumerate(text_chunks(words)):
                        page = f"<html><body><p>{chunk}</p></body></html>\n"
                        add(f"2 KB text pages, {codec} undeclared", f"{stem}-{i}",
                            page.encode(codec, "xmlcharrefreplace"), name)
            add("copies, UTF-8 under a stale gb2312", stem,
                redeclared(text, "gb2312").encode("utf-8"), "UTF-8")
        if group != "Debian docs":
            for codec, name in (("utf-16-le", "UTF-16LE"), ("utf-16-be", "UTF-16BE")):
                add("copies, UTF-16 with a mark", stem, "\ufeff".encode(codec) + text.encode(codec),
                    name)
            if not CJK.search(text):
                add("copies, windows-1252 declared", stem,
                    redeclared(text, "iso-8859-1").encode("cp1252", "xmlcharrefreplace"),
                    "windows-1252")
                latin = redeclared(text, None).encode("cp1252", "xmlcharrefreplace")
                if any(byte >= 0x80 for byte in latin):
                    add("copies, windows-1252 undeclared", stem, latin, "windows-1252")
            if len(KANA.findall(text)) > 300:
                for codec, name in (("cp932", "Shift_JIS"), ("euc_jp", "EUC-JP")):
                    add(f"copies, {name} undeclared", stem,
                        redeclared(text, None).encode(codec, "xmlcharrefreplace"), name)

    results = {}
    paths = [path for _, path, _ in cases]
    for start in range(0, len(paths), 200):
        out = subprocess.run([probe] + paths[start:start + 200], capture_output=True, check=True)
        for line in out.stdout.decode("utf-8", "replace").splitlines():
            fields = line.split("\t")
            results[fields[0]] = fields[1:]

    groups = defaultdict(Counter)
    mismatches = []
    for group, path, expected in cases:
        name, how, note, warning, refusal = results[path]
        with open(path, "rb") as f:
            data = f.read()
        row = groups[group]
        row["pages"] += 1
        row["refused"] += bool(refusal)
        row["stray bytes kept"] += bool(warning)
        declared = browser_declared(data)
        if declared is not None:
            row["declared"] += 1
            if note:
                row["stale set aside"] += 1
            elif declared.lower() == name.lower():
                row["as html5lib"] += 1
            else:
                mismatches.append(f"{path}: html5lib {declared}, here {name} ({how})")
        if expected is not None:
            row["expected"] += 1
            row["as expected"] += name == expected
            if name != expected:
                mismatches.append(f"{path}: made as {expected}, decided {name} ({how})")

    columns = ["pages", "refused", "stray bytes kept", "declared", "as html5lib",
               "stale set aside", "expected", "as expected"]
    print("| group | " + " | ".join(columns) + " |")
    print("|---|" + "---|" * len(columns))
    for group in sorted(groups):
        print(f"| {group} | " + " | ".join(str(groups[group][c]) for c in columns) + " |")
    for line in mismatches:
        print("mismatch:", line, file=sys.stderr)
    compare_random_prescans(probe, work)
    subprocess.run(["rm", "-rf", work], check=True)


# Pieces of markup that random inputs for the prescan are made of.
PIECES = ["<meta", " ", "charset", "=", '"big5"', "'gbk'", "gb2312", ">", "<!--", "-->", "<div",
          " title=", '"<meta charset=koi8-r>"', "http-equiv", "content",
          '"text/html; charset=shift_jis"', "content-type", "/", "<!", "<?", "</", "a", "<", "\t",
          "no-such", "CHARSET", "x-user-defined", "utf-16le", "Content-Type", '"', "'", "<META ",
          "charset = euc-kr", "<p>", "x" * 50]


def compare_random_prescans(probe, work, count=3000):
    """Random markup from PIECES, some of it reaching past byte 1024: how often the decision here
    and html5lib's prescan differ, and in which way (html5lib's encoding, this program's)."""
    import random
    random.seed(7)
    paths = []
    for i in range(count):
        text = "".join(random.choice(PIECES) for _ in range(random.randint(3, 30)))
        if random.random() < 0.3:
            text = " " * random.randint(900, 1023) + text
        paths.append(os.path.join(work, f"prescan-{i}.html"))
        with open(paths[-1], "w") as f:
            f.write(text)
    kinds = Counter()
    for start in range(0, len(paths), 300):
        out = subprocess.run([probe] + paths[start:start + 300], capture_output=True, check=True)
        for line in out.stdout.decode().splitlines():
            path, name, how, _, _, refusal = line.split("\t")
            ours = "replacement" if refusal.startswith("the page declares") else (
                None if how == "valid UTF-8" else name.lower())
            with open(path, "rb") as f:
                theirs = browser_declared(f.read())
            kinds[(theirs, ours)] += (theirs or None) != ours
    differing = sum(kinds.values())
    print(f"\nrandom prescan inputs: {count}, decided as html5lib's prescan: {count - differing}")
    for (theirs, ours), n in sorted(kinds.items(), key=lambda kv: -kv[1]):
        if n:
            print(f"  html5lib {theirs}, here {ours}: {n}")


if __name__ == "__main__":
    main()
