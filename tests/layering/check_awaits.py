#!/usr/bin/env python3
"""Fails on a co_await that stands where GCC 12 can lose the awaiting frame.

A co_await never stands inside the condition of an if, while or switch, in
the parentheses of a for, behind !, &&, || or ?:, nor inside the operand of
another co_await (docs/architecture.md, "Coroutines"); await into a local
first. Lambdas inside such an expression are bodies of their own and are
checked on their own.

  check_awaits.py ROOT [FOLDER...]   # folders under ROOT, default: app engine runner tools fuzz tests
  check_awaits.py --planted FILE      # the check's own test (tests/layering/planted/)

Prints each finding as path:line: text and exits 1 if there is one.
"""

import os
import re
import sys

DEFAULT_FOLDERS = ["app", "engine", "runner", "tools", "fuzz", "tests"]
# Files written to fail this check, for the check's own test.
PLANTED = os.path.join("tests", "layering", "planted")

TOKEN = re.compile(r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
  | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<word>[A-Za-z_]\w*)
  | (?P<punct>::|->|&&|\|\||[()\[\]{};,?:!=.<>&|])
  | (?P<other>.)
""", re.S | re.X)

CONDITION_KEYWORDS = {"if", "while", "switch", "for"}


def tokens(text):
    line = 1
    for match in TOKEN.finditer(text):
        kind = match.lastgroup
        value = match.group(kind) if kind != "raw" else match.group("raw")
        if kind not in ("space", "comment"):
            yield kind, value, line
        line += match.group(0).count("\n")


def strip_preprocessor(text):
    # Directives (with their continued lines) hold no statements; blanked so
    # that line numbers stay.
    out = []
    continued = False
    for line in text.split("\n"):
        directive = continued or line.lstrip().startswith("#")
        continued = directive and line.endswith("\\")
        out.append("" if directive else line)
    return "\n".join(out)


class Paren:
    def __init__(self, condition, await_operand):
        self.condition = condition  # the parentheses of if/while/switch/for
        self.await_operand = await_operand  # a call inside a co_await's operand
        self.branch = False  # &&, ||, ?: or ! seen since the last comma


def findings(text):
    """(line, reason) for each co_await in a forbidden place."""
    found = []
    contexts = [[Paren(False, False)]]  # one paren stack per brace level
    previous = None  # the previous token (kind, value)
    keyword = None  # if/while/switch/for just seen, waiting for its "("
    in_operand = False  # inside the postfix chain right after a co_await
    stream = list(tokens(strip_preprocessor(text)))
    for i, (kind, value, line) in enumerate(stream):
        parens = contexts[-1]
        nxt = stream[i + 1] if i + 1 < len(stream) else (None, None, line)
        if kind == "word" and value == "co_await":
            reasons = []
            if any(p.condition for p in parens):
                reasons.append("in a condition")
            if any(p.branch for p in parens):
                reasons.append("behind !, &&, || or ?:")
            if any(p.await_operand for p in parens) or in_operand:
                reasons.append("inside another co_await")
            if previous == ("punct", "!"):
                reasons.append("behind !")
            if reasons:
                found.append((line, reasons[0]))
            in_operand = True
        elif kind == "word" and value in CONDITION_KEYWORDS:
            keyword = value
            in_operand = False
        elif kind == "word" and value == "constexpr" and keyword == "if":
            pass
        elif value == "(":
            parens.append(Paren(keyword is not None, in_operand))
            keyword = None
            in_operand = False
        elif value == ")":
            if len(parens) > 1:
                closed = parens.pop()
                # co_await f(x).g(y): the operand goes on after the call.
                in_operand = closed.await_operand and nxt[1] in (".", "->", "(", "[")
        elif value == "{":
            contexts.append([Paren(False, False)])
            keyword = None
            in_operand = False
        elif value == "}":
            if len(contexts) > 1:
                contexts.pop()
            in_operand = False
        elif value == ";":
            # A new statement, unless it parts a for's parentheses.
            if not any(p.condition for p in parens):
                del parens[1:]
            parens[-1].branch = False
            in_operand = False
        elif value == ",":
            parens[-1].branch = False
            in_operand = False
        elif value in ("||", "?") or (value == "!" and nxt[1] != "="):
            parens[-1].branch = True
            in_operand = False
        elif value == "&&":
            # auto&& x = ...: a reference, not a branch.
            reference = nxt[0] == "word" and i + 2 < len(stream) and stream[i + 2][1] in ("=", ",", ")", ":", ";")
            if not reference:
                parens[-1].branch = True
            in_operand = False
        elif in_operand and not (kind == "word" or value in ("::", ".", "->", "<", ">")):
            in_operand = False
        previous = (kind, value)
    return found


def check(root, paths):
    problems = []
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if "co_await" not in text:
            continue
        lines = text.split("\n")
        for line, reason in findings(text):
            problems.append((os.path.relpath(path, root), line, reason, lines[line - 1].strip()))
    return problems


def sources(root, folders):
    for folder in folders:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("build") and d != "node_modules"
                                 and os.path.relpath(os.path.join(dirpath, d), root) != PLANTED)
            yield from (os.path.join(dirpath, f) for f in sorted(filenames)
                        if f.endswith((".cpp", ".h", ".hpp", ".cc")))


def main(argv):
    args = argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    if args[0] == "--planted":
        # The check's own test: it must find exactly the lines of a planted
        # file that say "// caught", and at least one.
        path = args[1]
        with open(path, encoding="utf-8") as f:
            marked = {n for n, text in enumerate(f.read().split("\n"), 1) if "// caught" in text}
        found = {line for _, line, _, _ in check(os.path.dirname(path), [path])}
        for line in sorted(marked - found):
            print("%s:%d: not caught" % (path, line))
        for line in sorted(found - marked):
            print("%s:%d: caught, but allowed" % (path, line))
        return 0 if marked and marked == found else 1
    root = args[0]
    problems = check(root, sources(root, args[1:] or DEFAULT_FOLDERS))
    for rel, line, reason, text in problems:
        print("%s:%d: co_await %s: %s" % (rel, line, reason, text))
    if problems:
        print("%d co_await(s) where GCC 12 can lose the frame: await into a local first "
              "(docs/architecture.md, Coroutines)" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
