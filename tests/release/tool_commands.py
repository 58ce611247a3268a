"""The commands of the command-line tool, as its --help lists them: the
release tests hold the help page and the archives' README.txt against them."""
import re
import subprocess


def listed_commands(help_text):
    """The names of the block "Commands:" of the tool's --help, in order: each
    on a line of its own after two blanks, its description after more blanks
    and on the lines below, indented further; a blank line ends the block."""
    lines = help_text.replace("\r\n", "\n").split("\n")
    if "Commands:" not in lines:
        raise ValueError("the tool's --help has no \"Commands:\":\n" + help_text)
    commands = []
    for line in lines[lines.index("Commands:") + 1:]:
        if not line.strip():
            break
        named = re.match(r"  ([a-z][a-z-]*)  +\S", line)
        if named:
            commands.append(named.group(1))
    if not commands:
        raise ValueError("the tool's --help lists no command:\n" + help_text)
    return commands


def tool_commands(tool, runner=()):
    """Runs TOOL --help (through RUNNER, such as Wine's) and lists its commands."""
    result = subprocess.run(list(runner) + [tool, "--help"], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    if result.returncode != 0:
        raise ValueError("%s --help failed with %d:\n%s" % (tool, result.returncode,
                                                             result.stdout.decode("latin-1")))
    return listed_commands(result.stdout.decode("latin-1"))
