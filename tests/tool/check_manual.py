#!/usr/bin/env python3
"""Checks the manual page against the tool it describes.

    check_manual.py TOOL MANUAL_PAGE

- man -l shows the page, and groff finds nothing to warn about in it;
- its synopsis is the tool's usage, line for line;
- for every command, the page's part on it says what COMMAND --help says:
  its usage as the heading, then the same paragraphs and the same options
  with the same descriptions, in the same order;
- every option that the page names is accepted by the tool, in its short
  and its long form;
- its title gives the version that the tool's --version prints;
- its examples run, in order, as a reader would type them, in a folder that
  holds the files they name (the samples), with the tool on the PATH.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def fail(text):
    sys.exit("FAILED: " + text)


def expect_equal(what, got, expected):
    if got != expected:
        fail("%s:\n  got      %r\n  expected %r" % (what, got, expected))


def run(args, env=None):
    result = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=120, env=env)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def plain(line):
    """A line of the page's source as the text it shows."""
    line = re.sub(r"\\f[BIRP]", "", line)
    return line.replace("\\-", "-").replace("\\e", "\\").replace("\\(em", "--")


def words(text):
    return " ".join(text.split())


def page_sections(source):
    """The page as {section: [(kind, text or (heading, description))]} with
    subsections as sections of their own: kind "paragraph" or "option"."""
    sections = {}
    current = None
    blocks = []
    option = None
    for raw in source.splitlines():
        if raw.startswith(".SH ") or raw.startswith(".SS "):
            current = plain(raw[4:]).strip('"')
            blocks = sections.setdefault(current, [])
            option = None
            continue
        if blocks is None or current is None:
            continue
        if raw in (".PP", ".P", ".RS", ".RE", ".nf", ".fi"):
            option = None
            blocks.append(["paragraph", ""])
            continue
        if raw == ".TP":
            option = ["option", None, ""]
            blocks.append(option)
            continue
        if raw.startswith(".B "):
            raw = raw[3:]
        elif raw.startswith("."):
            continue
        text = plain(raw)
        if option is not None:
            if option[1] is None:
                option[1] = text
            else:
                option[2] = (option[2] + " " + text).strip()
        else:
            if not blocks or blocks[-1][0] != "paragraph":
                blocks.append(["paragraph", ""])
            blocks[-1][1] = (blocks[-1][1] + " " + text).strip()
    result = {}
    for name, found in sections.items():
        kept = []
        for block in found:
            if block[0] == "paragraph" and words(block[1]):
                kept.append(("paragraph", words(block[1])))
            elif block[0] == "option":
                kept.append(("option", (words(block[1]), words(block[2]))))
        result[name] = kept
    return result


OPTION_LINE = re.compile(r"^ {2,6}(-\S.*?)(?: {2,}(.*))?$")


def help_blocks(text):
    """A command's --help after its usage line, as the blocks of
    page_sections."""
    blocks = []
    for paragraph in text.strip("\n").split("\n\n"):
        lines = paragraph.split("\n")
        if OPTION_LINE.match(lines[0]):
            entries = []
            for line in lines:
                match = OPTION_LINE.match(line)
                if match:
                    entries.append([match.group(1), match.group(2) or ""])
                else:
                    entries[-1][1] += " " + line
            blocks += [("option", (words(heading), words(description))) for heading, description in entries]
        else:
            blocks.append(("paragraph", words(paragraph)))
    return blocks


def example_lines(source):
    """The commands of the page's EXAMPLES, in order, as shown."""
    part = source.split(".SH EXAMPLES\n", 1)[1].split("\n.SH ", 1)[0]
    commands = []
    for block in part.split(".nf\n")[1:]:
        commands += [plain(line) for line in block.split(".fi")[0].splitlines() if line.strip()]
    return commands


def check_examples(tool, source, samples):
    commands = example_lines(source)
    if not commands:
        fail("the page has no examples")
    with tempfile.TemporaryDirectory() as work:
        # The files the examples name: two hemispheres and three files to merge.
        for name, sample in [("lh", "left"), ("rh", "right"), ("a", "left"), ("b", "right"), ("c", "left")]:
            shutil.copy(os.path.join(samples, sample + ".smp"), os.path.join(work, name + ".smp"))
        env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(tool)) + os.pathsep + os.environ["PATH"])
        for command in commands:
            result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", command], cwd=work, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=120)
            if result.returncode != 0:
                fail("the example %r ends with %d:\n%s"
                     % (command, result.returncode, result.stdout.decode("utf-8", "replace")))
    return len(commands)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tool, page = sys.argv[1:]
    with open(page, encoding="utf-8") as f:
        source = f.read()

    env = dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="")
    code, shown, errors = run(["man", "-l", page], env)
    expect_equal("exit status of man -l", code, 0)
    expect_equal("what man -l says on standard error", errors, "")
    if "tessaweld merge" not in shown:
        fail("man -l shows no synopsis:\n" + shown)
    code, _, errors = run(["groff", "-man", "-ww", "-z", page])
    expect_equal("groff's warnings on the page", (code, errors), (0, ""))

    code, version, _ = run([tool, "--version"])
    expect_equal("exit status of --version", code, 0)
    title = source.split("\n", 1)[0]
    expected_title = '.TH TESSAWELD 1 "" "Tessaweld %s" "User Commands"' % version.split()[-1]
    expect_equal("the page's title", title, expected_title)

    sections = page_sections(source)
    code, general, _ = run([tool, "--help"])
    expect_equal("exit status of --help", code, 0)
    usage = [line[len("Usage: "):] if line.startswith("Usage: ") else line.strip()
             for line in general.split("\n\n")[0].splitlines()]
    synopsis = [words(plain(line)) for line in source.split(".SH SYNOPSIS\n.nf\n")[1].split(".fi")[0].splitlines()]
    expect_equal("the page's synopsis", synopsis, [words(line) for line in usage])

    commands = [line.split()[1] for line in usage if line.split()[1] not in ("help", "-h")]
    options = []
    for command in commands:
        code, text, _ = run([tool, command, "--help"])
        expect_equal("exit status of %s --help" % command, code, 0)
        first, _, rest = text.partition("\n")
        heading = words(first[len("Usage: "):])
        if heading not in sections:
            fail("the page has no part headed %r" % heading)
        expect_equal("the page's part on %s" % command, sections[heading], help_blocks(rest))
        options += [(command, block[1][0]) for block in sections[heading] if block[0] == "option"]

    for command, heading in options:
        forms = [form.strip() for form in heading.split(",")]
        # "-o, --output OUT": the value named once stands for both forms.
        takes_value = " " in forms[-1]
        for form in forms:
            args = [tool, command, form.split(" ")[0]] + (["x"] if takes_value else []) + ["--help"]
            code, _, errors = run(args)
            expect_equal("exit status of %s (%s)" % (" ".join(args[1:]), errors.strip()), code, 0)
    samples = os.path.join(os.path.dirname(os.path.abspath(page)), "..", "samples")
    ran = check_examples(tool, source, samples)
    print("%s: shown by man -l, the same as --help, every option accepted (%d), its %d examples run"
          % (page, len(options), ran))


if __name__ == "__main__":
    main()
