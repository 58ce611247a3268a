#!/usr/bin/env python3
"""Opens the help page from the file system in headless Chromium and checks it.

    check_help_page.py CHROMIUM HELP_TEXTS TOOL PAGE OUTPUT_DIR

HELP_TEXTS is the program that prints every text the plug-in can show and its
version, as JSON; TOOL is the command-line tool. At each of two window widths the page must load with no
console error, no failed request and no request that leaves the file system,
hold no script, and fit the width without scrolling sideways; a screenshot of
the whole page is kept in OUTPUT_DIR. The page must hold every text verbatim
in what it shows (its rendered text): a line break inside a text is a line
break on the page, as in the message box, and must be one there; where a text names a file, any name on that line
will do. The synopsis of the command-line tool has a line for every
command that the tool's --help lists. Every version of Tessaweld that the page's source names (its title, its version
line, "Tessaweld version X") is the plug-in's.

Chromium is driven over the DevTools protocol on a pipe (file descriptors 3
and 4 of the browser, messages ended by a zero byte).
"""
import base64
import json
import os
import re
import select
import subprocess
import sys
import tempfile
import time

from tool_commands import tool_commands

WIDTHS = (800, 400)
TIMEOUT = 60  # seconds for any one answer of the browser


class Browser:
    def __init__(self, chromium, profile, log, extra_flags=()):
        to_browser_read, self._to_browser = os.pipe()
        self._from_browser, from_browser_write = os.pipe()

        def give_pipe():
            # Duplicated first, so that neither end already sits on 3 or 4
            # (dup2 leaves such a descriptor closed on exec). Python opens
            # every descriptor of its own closed on exec, so close_fds=False
            # hands the browser these two only.
            read_end, write_end = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # the sandbox refuses to run as root
        flags += list(extra_flags)
        self.process = subprocess.Popen([chromium] + flags + ["about:blank"],
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        preexec_fn=give_pipe, close_fds=False)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self._buffer = b""
        self._next_id = 0
        self.events = []

    def _receive(self):
        deadline = time.monotonic() + TIMEOUT
        while b"\0" not in self._buffer:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self._from_browser], [], [], remaining)[0]:
                raise RuntimeError("Chromium did not answer in %d s" % TIMEOUT)
            data = os.read(self._from_browser, 1 << 20)
            if not data:
                raise RuntimeError("Chromium closed the DevTools pipe")
            self._buffer += data
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        """Sends one command and returns its result; events that come before
        the answer are kept in self.events."""
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._receive()
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for(self, event):
        while True:
            message = self._receive()
            self.events.append(message)
            if message.get("method") == event:
                return

    def close(self):
        try:
            self.call("Browser.close")
            self.process.wait(timeout=TIMEOUT)
        except Exception:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)


def load_problems(events):
    """Console errors, failed requests and requests beyond the file system."""
    problems = []
    urls = {}  # request id: URL
    for event in events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Network.requestWillBeSent":
            urls[params["requestId"]] = params["request"]["url"]
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            texts = [str(arg.get("value", arg.get("description", ""))) for arg in params.get("args", [])]
            problems.append("console error: " + " ".join(texts))
        elif method == "Runtime.exceptionThrown":
            problems.append("exception: " + params["exceptionDetails"].get("text", ""))
        elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
            entry = params["entry"]
            problems.append("console error: %s %s" % (entry.get("text", ""), entry.get("url", "")))
        elif method == "Network.loadingFailed":
            problems.append("failed request: %s %s" % (urls.get(params["requestId"], "?"),
                                                       params.get("errorText", "")))
        elif method == "Network.responseReceived" and params["response"].get("status", 0) >= 400:
            problems.append("failed request: %s %d" % (params["response"]["url"], params["response"]["status"]))
        elif method == "Network.requestWillBeSent":
            url = params["request"]["url"]
            if not url.startswith(("file://", "data:")):
                problems.append("request beyond the file system: " + url)
    return problems


def evaluate(browser, session, expression):
    result = browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session)
    if "exceptionDetails" in result:
        raise RuntimeError("cannot evaluate %s: %s" % (expression, result["exceptionDetails"]))
    return result["result"].get("value")


def shown_as(text, file):
    """What the page must show of a message text: the text itself, with any
    name on its line where it names a file."""
    return re.compile(r"[^\n]+?".join(re.escape(part) for part in text.split(file)))


def check_page(browser, page, output_dir, texts, commands):
    problems = []
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    for domain in ("Page", "Runtime", "Log", "Network"):
        browser.call(domain + ".enable", {}, session)
    url = "file://" + os.path.abspath(page)
    for width in WIDTHS:
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": False}, session)
        browser.events = []
        browser.call("Page.navigate", {"url": url}, session)
        browser.wait_for("Page.loadEventFired")
        shown = evaluate(browser, session, "document.body.innerText")  # also drains pending events
        problems += ["%d px: %s" % (width, p) for p in load_problems(browser.events)]

        if evaluate(browser, session, "document.scripts.length") != 0:
            problems.append("%d px: the page holds a script" % width)
        sideways = evaluate(browser, session, "document.documentElement.scrollWidth - window.innerWidth")
        if sideways > 0:
            problems.append("%d px: the page is %d px wider than the window" % (width, sideways))

        # A synopsis wraps between its options, in groups that are never cut
        # ("-o OUT" apart, or "--sync" after its "-"): every line of a <pre>
        # that begins with the tool's name is made of <span> groups, and no
        # group is shown on two lines.
        cut = evaluate(browser, session, """
            Array.from(document.querySelectorAll("pre"))
              .filter(pre => /(^|\\n)tessaweld /.test(pre.textContent))
              .flatMap(pre => pre.querySelector("span") ? Array.from(pre.querySelectorAll("span"))
                                                        : [pre])
              .filter(part => part.tagName === "PRE" || part.getClientRects().length > 1)
              .map(part => part.textContent.trim())""")
        problems += ["%d px: the synopsis wraps inside %r" % (width, part) for part in cut]

        synopsis = evaluate(browser, session, """
            Array.from(document.querySelectorAll("#tool ~ pre.synopsis")).map(pre => pre.innerText).join("\\n")""")
        synopsis_commands = {words[1] for words in map(str.split, synopsis.splitlines())
                             if len(words) > 1 and words[0] == "tessaweld"}
        problems += ["%d px: the synopsis of the command-line tool lacks its command %s" % (width, command)
                     for command in commands if command not in synopsis_commands]

        height = evaluate(browser, session, "document.documentElement.scrollHeight")
        shot = browser.call("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}}, session)
        with open(os.path.join(output_dir, "help-page-%d.png" % width), "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    for message in texts["messages"]:
        if not shown_as(message["text"], texts["file"]).search(shown):
            problems.append("the page lacks the %s text of %s: %r"
                            % (message["channel"], message["name"], message["text"]))
    if "Version " + texts["version"] not in shown:
        problems.append("the page does not give the version %s" % texts["version"])
    with open(page, encoding="utf-8") as f:
        named = re.findall(r"(?:Tessaweld (?:version )?|class=\"version\">Version )(\d+(?:\.\d+)+)", f.read())
    problems += ["the page's source names the version %s, not %s" % (version, texts["version"])
                 for version in named if version != texts["version"]]
    return problems


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    chromium, help_texts, tool, page, output_dir = sys.argv[1:]
    texts = json.loads(subprocess.run([help_texts], check=True, stdout=subprocess.PIPE).stdout)
    commands = tool_commands(tool)
    os.makedirs(output_dir, exist_ok=True)
    log_path = os.path.join(output_dir, "chromium.log")
    with tempfile.TemporaryDirectory() as profile, open(log_path, "wb") as log:
        browser = Browser(chromium, profile, log)
        try:
            problems = check_page(browser, page, output_dir, texts, commands)
        finally:
            browser.close()
    for problem in problems:
        print(problem)
    if problems:
        print("Chromium's own output: " + log_path)
        return 1
    print("%s: %d texts and %d commands found, screenshots in %s"
          % (page, len(texts["messages"]), len(commands), output_dir))
    return 0


if __name__ == "__main__":
    sys.exit(main())
