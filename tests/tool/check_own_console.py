#!/usr/bin/env python3
"""The Windows tool in a console of its own, as a double click in Explorer
or files dropped on it start it, under Wine.

    check_own_console.py SAMPLES_DIR EMULATOR... TOOL

Wine run from a terminal gives the program a console that no other program
shares, the state Explorer leaves it in (GetConsoleProcessList counts 1),
with its standard input in that console: here the terminal is a
pseudo-terminal of this script's.

- No arguments: it says what it is, shows its help, asks for a key and
  stays open until one is pressed, then ends with status 0.
- A file dropped on it: what it is and the file as 'info' shows it, then
  the same wait.
- A command line: it runs as typed, and waits the same way.
"""
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import termios
import time

PROMPT = b"Press any key to close this window."


def fail(text):
    sys.exit("FAILED: " + text)


def plain(screen):
    """What Wine's console drew, without its escape sequences and blanks:
    it draws a blank as a cursor move, so none is left to compare."""
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\s", b"", screen)


def read_until(master, wanted, seconds):
    seen = b""
    end = time.monotonic() + seconds
    while plain(wanted) not in plain(seen):
        left = end - time.monotonic()
        if left <= 0:
            fail("no %r within %d s; the console showed (blanks aside):\n%s"
                 % (wanted, seconds, plain(seen).decode(errors="replace")))
        ready, _, _ = select.select([master], [], [], left)
        if ready:
            try:
                seen += os.read(master, 65536)
            except OSError:
                fail("the console closed before %r; it showed (blanks aside):\n%s"
                     % (wanted, plain(seen).decode(errors="replace")))
    return seen


def run_alone(command, expected, absent=()):
    master, slave = os.openpty()
    # Wide enough that Wine's console breaks no line that is looked for.
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
    environment = dict(os.environ, WINEDEBUG="-all")
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=environment,
                               start_new_session=True)
    os.close(slave)
    try:
        shown = plain(read_until(master, PROMPT, 120))
        for text in expected:
            if plain(text) not in shown:
                fail("%s: %r is not in what the console showed (blanks aside):\n%s" % (command[-1], text,
                                                                                      shown.decode(errors="replace")))
        for text in absent:
            if plain(text) in shown:
                fail("%s: %r is in what the console showed" % (command[-1], text))
        # It waits for the key, and ends once it comes.
        time.sleep(2)
        if process.poll() is not None:
            fail("%s ended without a key pressed" % command)
        os.write(master, b"x")
        status = process.wait(timeout=60)
        if status != 0:
            fail("%s ended with status %d after the key" % (command, status))
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(master)


def main():
    samples, emulator, tool = sys.argv[1], sys.argv[2:-1], sys.argv[-1]
    left = os.path.join(samples, "left.smp")
    # Explorer hands over full Windows names.
    dropped = "Z:" + left.replace("/", "\\")
    introduction = b"This is the command-line tool of Tessaweld"
    run_alone(emulator + [tool], [introduction, b"Usage: tessaweld merge", b"Exit status:"])
    run_alone(emulator + [tool, dropped], [introduction, dropped.encode(), b"vertex count 4000, map count 4"])
    shown = [b"tessaweld " + subprocess.run(emulator + [tool, "--version"], capture_output=True,
                                            env=dict(os.environ, WINEDEBUG="-all")).stdout.split()[-1]]
    run_alone(emulator + [tool, "--version"], shown, [introduction])
    print("own console: 3 passed, 0 failed")


main()
