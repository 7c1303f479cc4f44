#!/usr/bin/python3
"""Checks the tokenizer against html5lib's on the shapes the reader depends on.

usage: tokenizer_check.py HTML_TOKENS

For each case, `HTML_TOKENS FILE` prints the tokens (start tags with their class, id and
self-closing flag, end tags, comments, doctypes, text between them); html5lib's tokenizer, switched
to the raw text, RCDATA, script data and plaintext states after those start tags as its tree
builder does, must give the same. Exit 1 on any difference.
"""
import os
import subprocess
import sys
import tempfile

try:
    from html5lib import _tokenizer
    from html5lib.constants import tokenTypes
except ImportError:
    print("skipped: python3-html5lib is not installed (scripts/install-deps.sh test)")
    sys.exit(77)

CASES = [
    # Comments end at "-->" and "--!>"; "<!-->" and "<!--->" end at once.
    "<p>a</p><!-- x --!><p>b</p><p>c</p><!-- y -->",
    "<!--><p>a</p><!---><p>b</p><!-- -- - --><p>c</p><!-- a --!b -->d",
    # Script data: "<!--" escapes, "<script" inside double escapes, "-->" leaves both.
    "<script><!--\nw('<script></script><p>x</p>');\n--></script><p>b</p>",
    "<script>a<!--b<script>c</script>d</script>e<p>f",
    "<script><!--<script>x--></script><p>y</p>",
    "<script><!-->x</script><p>y</p>",
    "<SCRIPT>if (a</b) {}</script ><p>z</p>",
    # RCDATA and RAWTEXT end only at their own end tag, in any case.
    "<textarea><p>a</p></textarea ><title>x</p></TITLE><p>b</p>",
    "<style>p>a{}</style><xmp><b></xmp><noscript><p></noscript><iframe><i></iframe>",
    "<noframes></noframesx></noframes><noembed>a</noembed/>b",
    # <plaintext> holds the rest of the page.
    "<p>a</p><plaintext><p>b</p></plaintext>",
    # Self-closing flags: only "/>" right after the name or an attribute, not in a value.
    "<br/><p/><a id=x/><img src=\"a\"/><div class=c/><a id=y / >",
    # Attributes: quoted values may hold '>', the first class and id count.
    "<p title=\"a>b\" alt='<p>' class=x id = \"y\" class=z>t</p><div id=q class= w>u</div>",
    "<p =x class=a>v</p><p class=\"a b\"id='c'>w</p>",
    # Doctypes, bogus comments, a '<' in text.
    "<!DOCTYPE html><?php x ?><!x>< p>a < b <3 </ p></P>",
]


def html5lib_tokens(page):
    lines = []
    text = []

    def flush():
        if text:
            lines.append("text " + "".join(text).replace("\n", "\\n"))
            text.clear()

    tokenizer = _tokenizer.HTMLTokenizer(page)
    states = {"script": tokenizer.scriptDataState, "plaintext": tokenizer.plaintextState}
    for name in ("style", "xmp", "iframe", "noembed", "noframes", "noscript"):
        states[name] = tokenizer.rawtextState
    for name in ("textarea", "title"):
        states[name] = tokenizer.rcdataState
    for token in tokenizer:
        kind = token["type"]
        if kind in (tokenTypes["Characters"], tokenTypes["SpaceCharacters"]):
            text.append(token["data"])
        elif kind in (tokenTypes["StartTag"], tokenTypes["EmptyTag"]):
            flush()
            attributes = token["data"]
            lines.append("start %s class=%s id=%s%s" % (
                token["name"], attributes.get("class", ""), attributes.get("id", ""),
                " /" if token["selfClosing"] else ""))
            if token["name"] in states:
                tokenizer.state = states[token["name"]]
        elif kind == tokenTypes["EndTag"]:
            flush()
            lines.append("end " + token["name"])
        elif kind == tokenTypes["Comment"]:
            flush()
            lines.append("comment")
        elif kind == tokenTypes["Doctype"]:
            flush()
            lines.append("doctype")
    flush()
    return lines


def main():
    program = sys.argv[1]
    faults = 0
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "case.html")
        for case in CASES:
            with open(path, "w", encoding="utf-8") as f:
                f.write(case)
            ours = subprocess.run([program, path], capture_output=True, check=True)
            ours = ours.stdout.decode("utf-8").splitlines()
            theirs = html5lib_tokens(case)
            if ours != theirs:
                faults += 1
                print("case %r:\n  ours:     %r\n  html5lib: %r" % (case, ours, theirs))
    print("%d cases, %d differ" % (len(CASES), faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
