#!/usr/bin/python3
"""Runs the README's command-line examples and checks that they print what the README shows.

usage: readme_examples_test.py PROGRAM BUILD_DIR SOURCE_DIR

- The before/after: the first two ```html blocks. The before must be lines of docs/news.html and
  the after the same lines of `PROGRAM --seed 2 docs/news.html`; nothing else may differ.
- Each ```console block: its `$ ` lines run in order with bash, in a scratch folder holding
  docs/news.html, build/sample.html and build/cli/tessivane-shuffle, as from the repository's
  root after the Quick start; standard output then standard error must be the block's other lines
  (a run's time, "in 0.04 s", read as any time).
Exit 1 on any difference.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\w*)\n(.*?)^```$", re.M | re.S)
RUN_TIME = re.compile(r" in [0-9]+\.[0-9]+ s$", re.M)
failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)


def scratch_root(program, build_dir, source_dir):
    root = tempfile.mkdtemp(prefix="readme-examples.")
    os.makedirs(os.path.join(root, "docs"))
    os.makedirs(os.path.join(root, "build", "cli"))
    shutil.copy(os.path.join(source_dir, "docs", "news.html"), os.path.join(root, "docs"))
    shutil.copy(os.path.join(build_dir, "sample.html"), os.path.join(root, "build"))
    os.symlink(program, os.path.join(root, "build", "cli", "tessivane-shuffle"))
    return root


def main():
    program, build_dir, source_dir = (os.path.abspath(a) for a in sys.argv[1:4])
    with open(os.path.join(source_dir, "README.md"), encoding="utf-8") as f:
        blocks = FENCE.findall(f.read())
    news_path = os.path.join(source_dir, "docs", "news.html")
    with open(news_path, encoding="utf-8") as f:
        news = f.read()

    html = [text for kind, text in blocks if kind == "html"]
    check(len(html) >= 2, "the README shows the page before and after")
    if len(html) >= 2:
        before, after = html[0], html[1]
        shuffled = subprocess.run([program, "--seed", "2", news_path], capture_output=True,
                                  check=True).stdout.decode("utf-8")
        check(before in news, "the before is docs/news.html as it stands")
        check(after in shuffled, "the after is what --seed 2 gives")
        check(after != before, "the after differs from the before")
        check(shuffled.replace(after, before, 1) == news,
              "the shuffle changes nothing outside the lines shown")

    consoles = [text for kind, text in blocks if kind == "console"]
    check(len(consoles) > 0, "the README shows command-line examples")
    root = scratch_root(program, build_dir, source_dir)
    try:
        for text in consoles:
            lines = text.splitlines()
            commands = [line[2:] for line in lines if line.startswith("$ ")]
            shown = "".join(line + "\n" for line in lines if not line.startswith("$ "))
            run = subprocess.run(["bash", "-euc", "\n".join(commands)], cwd=root,
                                 capture_output=True, encoding="utf-8")
            printed = RUN_TIME.sub(" in T s", run.stdout + run.stderr)
            same = run.returncode == 0 and printed == RUN_TIME.sub(" in T s", shown)
            what = " && ".join(commands)
            if not same:
                what += "\n  exits %d, printing:\n%s" % (run.returncode, printed)
            check(same, what)
    finally:
        shutil.rmtree(root)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
