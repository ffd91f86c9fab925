#!/usr/bin/python3
"""The console page in headless Chromium, against a station on the practice band.

Usage: console_check.py PORT STATION_FOLDER WORK_FOLDER SCREENSHOT.png
A second client with the watch token records what the station sends, so that the page can
be held to the very texts and colours the station gave. Prints one line per check and exits
1 at the first that fails.
"""
import asyncio
import base64
import json
import os
import re
import sys
import threading
import time

import websockets
from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

PORT = int(sys.argv[1])
FOLDER = sys.argv[2]
WORK = sys.argv[3]
SCREENSHOT = sys.argv[4]
BASE = f"http://127.0.0.1:{PORT}/"


def token(name):
    with open(f"{FOLDER}/api-{name}.token") as f:
        return f.read().strip()


OPERATE = token("operate")
WATCH = token("watch")


def check(ok, what):
    if not ok:
        print(f"FAIL: {what}")
        sys.exit(1)
    print(f"ok: {what}")


def wait_until(what, probe, seconds):
    """Polls probe until it gives something true, and returns that."""
    deadline = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            check(False, f"{what} (waited {seconds} s)")
        time.sleep(0.2)


class Watcher:
    """Every event the station sends to a watching client, in order."""

    def __init__(self, url):
        self.url = url
        self.lock = threading.Lock()
        self.events = []
        self.ready = threading.Event()
        threading.Thread(target=lambda: asyncio.run(self._listen()), daemon=True).start()

    async def _listen(self):
        try:
            async with websockets.connect(self.url) as ws:
                self.ready.set()
                async for message in ws:
                    with self.lock:
                        self.events.append(json.loads(message))
        except (OSError, websockets.exceptions.WebSocketException):
            pass
        finally:
            self.ready.set()

    def of(self, kind):
        with self.lock:
            return [e for e in self.events if e["type"] == kind]

    def rx_runs(self):
        """The received text as lines, each a list of [text, colour] runs."""
        lines = [[]]
        for event in self.of("rx"):
            for i, piece in enumerate(event["text"].split("\n")):
                if i > 0:
                    lines.append([])
                if not piece:
                    continue
                runs = lines[-1]
                if runs and runs[-1][1] == event["colour"]:
                    runs[-1][0] += piece
                else:
                    runs.append([piece, event["colour"]])
        return lines


def rgb(colour):
    return "rgb({}, {}, {})".format(*(int(colour[i:i + 2], 16) for i in (1, 3, 5)))


def start_browser(downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,900",
                     f"--user-data-dir={WORK}/chromium", "--no-first-run", "--no-default-browser-check",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-extensions", "--disable-default-apps", "--password-store=basic",
                     "--no-pings", "--disable-domain-reliability"):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    environment = dict(os.environ, HOME=f"{WORK}/browser-home")
    os.makedirs(environment["HOME"], exist_ok=True)
    service = Service("/usr/bin/chromedriver", log_path=f"{WORK}/chromedriver.log", env=environment)
    driver = webdriver.Chrome(service=service, options=options)
    driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


def text_of(driver, selector):
    return driver.find_element(By.CSS_SELECTOR, selector).text


def connected_as(driver, label):
    return wait_until(f"the page says \"{label}\"",
                      lambda: text_of(driver, "#connection") == label, 30)


PAGE_LINES = """
return Array.from(document.querySelectorAll('#rx .line')).map(line =>
  Array.from(line.children).map(span => [span.textContent, getComputedStyle(span).color]));
"""


def main():
    watcher = Watcher(f"ws://127.0.0.1:{PORT}/api?token={WATCH}")
    watcher.ready.wait(30)
    check(watcher.of("hello"), "a watching client is greeted")

    downloads = f"{WORK}/downloads"
    os.makedirs(downloads, exist_ok=True)
    driver = start_browser(downloads)
    try:
        run(driver, watcher, downloads)
    finally:
        driver.quit()

    # A pasted token is in none of what the browser keeps: history, sessions, caches, forms.
    profile = f"{WORK}/chromium"
    kept = []
    for folder, _, names in os.walk(profile):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    if WATCH.encode() in f.read():
                        kept.append(os.path.relpath(path, profile))
    check(not kept, f"the pasted token is kept nowhere in the browser's profile: {kept}")


def run(driver, watcher, downloads):
    # ---- the operate token
    driver.get(f"{BASE}?token={OPERATE}")
    connected_as(driver, "connected")
    check(driver.current_url == BASE, f"the address bar holds no token: {driver.current_url}")
    check(text_of(driver, "#station") == "Q1AAA AA99zz30", f"the station's call and locator: {text_of(driver, '#station')}")
    check(driver.find_element(By.ID, "tx").is_enabled(), "the transmit line is open to the operate token")

    # Files in Shared, listed on connecting; one downloaded, the very bytes of the file.
    shared = f"{FOLDER}/Shared/net-times.txt"
    row = wait_until("Shared's file is listed", lambda: driver.find_elements(
        By.XPATH, "//ul[@id='file-list']/li[span[@class='file-name' and text()='net-times.txt']]"), 15)[0]
    size = row.find_element(By.CLASS_NAME, "file-size").text
    check(size == f"{os.path.getsize(shared)} B", f"the file's size is shown: {size}")
    row.find_element(By.TAG_NAME, "button").click()
    target = f"{downloads}/net-times.txt"
    wait_until("the file is downloaded", lambda: os.path.exists(target), 15)
    with open(shared, "rb") as a, open(target, "rb") as b:
        check(a.read() == b.read(), "the download is the file in Shared, under its own name")

    # A refusal from the station is shown where it was asked.
    driver.find_element(By.ID, "call").send_keys("Q0 BOT")
    driver.find_element(By.CSS_SELECTOR, "button[data-ask='snr']").click()
    wait_until("the refusal of a bad call is shown",
               lambda: text_of(driver, "#ask-status") == "not a call sign", 15)
    driver.find_element(By.ID, "call").clear()

    # A query typed and sent with one Enter; the answer comes over the air.
    line = driver.find_element(By.ID, "tx")
    line.send_keys("Q0BOT?" + Keys.ENTER)
    wait_until("the transmit line is emptied once the station took it",
               lambda: line.get_attribute("value") == "", 15)
    check(text_of(driver, "#tx-error") == "", "no refusal beside the transmit line")
    wait_until("the link state shows transmitting",
               lambda: text_of(driver, "#link-state") == "transmitting", 30)
    answer = wait_until("Q0BOT's frame reaches the watching client",
                        lambda: [f for f in watcher.of("frame") if f["from"] == "Q0BOT"], 90)[0]

    def answer_line():
        lines = driver.execute_script(PAGE_LINES)
        return [runs for runs in lines if "Q0BOT" in "".join(t for t, _ in runs) and
                "snr=" in "".join(t for t, _ in runs)]

    page = wait_until("the receive pane shows Q0BOT's answer", answer_line, 30)[0]
    sent = [runs for runs in watcher.rx_runs() if "Q0BOT" in "".join(t for t, _ in runs) and
            "snr=" in "".join(t for t, _ in runs)]
    check(len(sent) == 1, f"the station sent the answer once: {sent}")
    expected = [[text, rgb(colour)] for text, colour in sent[0]]
    wait_until(f"the pane's line is the station's text in its colours: {page} vs {expected}",
               lambda: answer_line()[0] == expected, 15)
    check(re.fullmatch(r"Q0BOT:snr=-?[0-9]+dB *", "".join(t for t, _ in expected)) is not None,
          f"the answer line: {expected}")

    # What the station told its operator about the query, in the notes.
    wait_until("the station's note on the query is shown", lambda: any(
        re.fullmatch(r"[0-9]{2}:[0-9]{2} +network client 127\.0\.0\.1:[0-9]+ sent: Q0BOT\?", li.text)
        for li in driver.find_elements(By.CSS_SELECTOR, "#note-list li")), 15)

    entry = wait_until("the heard list gains Q0BOT", lambda: driver.find_elements(
        By.CSS_SELECTOR, "#heard-list button[data-call='Q0BOT']"), 30)[0]
    detail = f"{answer['snr']} dB, just now"
    wait_until(f"Q0BOT's S/N and age are shown as \"{detail}\"",
               lambda: entry.find_element(By.CLASS_NAME, "detail").text == detail, 15)
    wait_until("the link state is back to receiving",
               lambda: text_of(driver, "#link-state") == "receiving", 60)
    check(re.fullmatch(r"-?[0-9]+\.[0-9] dB", text_of(driver, "#meter-value")) is not None,
          f"the S/N meter reads: {text_of(driver, '#meter-value')}")

    # The waterfall: the newest row on top, each bin in the window's palette.
    check(len(watcher.of("spectrum")) > 0, "the station sends waterfall rows")

    def palette(event):
        green = event["palette"] == "green"
        row = []
        for v in base64.b64decode(event["levels"]):
            row += [v, min(2 * v, 255), v, 255] if green else [v, v, min(2 * v, 255), 255]
        return row

    def top_row_is_a_spectrum():
        top = driver.execute_script(
            "const c = document.getElementById('waterfall');"
            "return Array.from(c.getContext('2d').getImageData(0, 0, c.width, 1).data);")
        return any(top == palette(e) for e in watcher.of("spectrum")[-50:])

    wait_until("the waterfall's top row is a spectrum the station sent", top_row_is_a_spectrum, 15)
    check(not driver.find_element(By.ID, "waterfall-note").is_displayed(), "the waterfall is drawn")

    # Choosing Q0BOT; the robot relays an alert back to this station.
    entry.click()
    check(driver.find_element(By.ID, "call").get_attribute("value") == "Q0BOT",
          "choosing a heard call fills the call field")
    driver.find_element(By.ID, "ask-text").send_keys("Q1AAA|net at 20")
    driver.find_element(By.CSS_SELECTOR, "button[data-ask='relay']").click()
    wait_until("the relay is taken", lambda: text_of(driver, "#ask-status") == "Relay sent to Q0BOT", 15)
    banner = wait_until("an alert banner", lambda: driver.find_elements(By.CSS_SELECTOR, "#alerts .alert"), 150)[0]
    alert = wait_until("the alert reaches the watching client", lambda: watcher.of("alert"), 15)[0]
    shown = banner.find_element(By.CLASS_NAME, "alert-text").get_attribute("textContent")
    check(shown == alert["text"] and "Q0BOT sent:" in shown and "net at 20" in shown,
          f"the banner shows the alert's text: {shown!r}")
    # The pointer off the buttons that the banner moved under it, for a picture without a hover.
    ActionChains(driver).move_to_element(driver.find_element(By.TAG_NAME, "h1")).perform()
    driver.save_screenshot(SCREENSHOT)
    check(os.path.getsize(SCREENSHOT) > 0, f"screenshot in {SCREENSHOT}")
    banner.find_element(By.XPATH, ".//button[text()='Acknowledge']").click()
    wait_until("the banner goes once the alert is closed",
               lambda: not driver.find_elements(By.CSS_SELECTOR, "#alerts .alert"), 15)
    closed = wait_until("alert_closed reaches the watching client", lambda: watcher.of("alert_closed"), 15)
    check(closed[0]["alert"] == alert["alert"], f"the acknowledged alert closed: {closed}")

    # Everything came from the station itself: no other origin, nothing the policy refused.
    origins = driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => new URL(e.name).origin)")
    check(all(o == BASE.rstrip("/") for o in origins), f"every resource is the station's own: {set(origins)}")

    # ---- the watch token, pasted into the page rather than put in its address
    driver.get(BASE)
    check(text_of(driver, "#connection") == "no token" and driver.find_element(By.ID, "token-box").is_displayed(),
          "without a token the page asks for one")
    driver.find_element(By.ID, "token").send_keys(WATCH)
    driver.find_element(By.ID, "token-go").click()
    connected_as(driver, "connected, watching")
    check(driver.find_element(By.ID, "token").get_attribute("value") == "" and
          not driver.find_element(By.ID, "token-box").is_displayed(), "the pasted token is out of its field")
    line = driver.find_element(By.ID, "tx")
    check(not line.is_enabled() and line.get_attribute("placeholder") == "watching only: this token cannot transmit",
          "the transmit line is closed to the watch token, and says so")
    operate = driver.find_elements(By.CSS_SELECTOR, "button.operate")
    check(operate and not any(b.is_enabled() for b in operate), "every button that transmits is disabled")
    check(driver.find_element(By.ID, "access-note").is_displayed(), "the page says it is watching only")
    wait_until("the watch token sees the heard list",
               lambda: driver.find_elements(By.CSS_SELECTOR, "#heard-list button[data-call='Q0BOT']"), 15)
    # The station is the one that refuses: a line forced through the page's socket.
    driver.execute_script("for (const id of ['tx', 'tx-send']) document.getElementById(id).disabled = false;")
    line.send_keys("Q0BOT?" + Keys.ENTER)
    wait_until("the station's refusal shows beside the transmit line",
               lambda: text_of(driver, "#tx-error") == "not allowed", 15)
    check(line.get_attribute("value") == "Q0BOT?", "a refused line stays to be corrected")

    # ---- a wrong token: refused, and nothing from the station shown
    driver.get(f"{BASE}?token={'0' * 64}")
    wait_until("a wrong token is refused", lambda: text_of(driver, "#connection") == "refused", 30)
    check(driver.current_url == BASE, "the wrong token is out of the address bar too")
    check(not driver.find_element(By.ID, "reconnect").is_displayed() and
          driver.find_element(By.ID, "token-box").is_displayed(),
          "no Reconnect for a refused token, but a field for another")
    check(text_of(driver, "#station") == "—" and text_of(driver, "#meter-value") == "—" and
          text_of(driver, "#rx") == "" and not driver.find_elements(By.CSS_SELECTOR, "#heard-list li") and
          not driver.find_elements(By.CSS_SELECTOR, "#file-list li"),
          "a refused page shows nothing from the station")
    check(not driver.find_element(By.ID, "tx").is_enabled(), "a refused page cannot send")

    # ---- a phone's screen
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 390, "height": 844, "deviceScaleFactor": 2, "mobile": True})
    driver.get(f"{BASE}?token={OPERATE}")
    connected_as(driver, "connected")
    layout = driver.execute_script("""
      const controls = [document.getElementById('tx'),
                        ...document.querySelectorAll('#tx-send, #link button, #directed button, #files button')];
      return {width: window.innerWidth, scroll: document.documentElement.scrollWidth,
              controls: controls.map(e => { const r = e.getBoundingClientRect();
                return [e.id || e.textContent, r.left, r.right, r.height]; })};""")
    check(layout["width"] == 390, f"the page takes the phone's width: {layout['width']}")
    check(layout["scroll"] <= layout["width"], f"nothing scrolls sideways: {layout['scroll']}")
    outside = [c for c in layout["controls"] if c[1] < 0 or c[2] > layout["width"]]
    check(not outside, f"the transmit line and every button are within the screen: {outside}")
    small = [c for c in layout["controls"] if c[3] < 44]
    check(not small, f"every control is a finger's size: {small}")
    driver.save_screenshot(re.sub(r"\.png$", "", SCREENSHOT) + "-phone.png")

    # ---- the station goes: the page says so and offers to reconnect, without trying alone
    with open(f"{FOLDER}/in", "w") as station:
        station.write("/quit\n")
    wait_until("the page says the connection was lost",
               lambda: text_of(driver, "#connection").startswith("connection lost"), 30)
    check(driver.find_element(By.ID, "reconnect").is_displayed(), "a Reconnect button is offered")
    check(text_of(driver, "#link-state") == "—" and text_of(driver, "#meter-value") == "—",
          "no link state or meter reading stays on show from a lost station")
    check(not driver.find_element(By.ID, "tx").is_enabled(), "a lost page cannot send")

    # No token in anything the browser logged.
    logs = driver.get_log("browser")
    check(not [e for e in logs if OPERATE in e["message"] or WATCH in e["message"]],
          "no token in the browser's log")
    refused = [e for e in logs if "Content Security Policy" in e["message"] or e["level"] == "SEVERE"]
    check(not refused, f"no error in the browser's log, nothing refused by the page's policy: {refused}")


try:
    main()
except WebDriverException as error:
    print(f"FAIL: the browser: {error}")
    sys.exit(1)
