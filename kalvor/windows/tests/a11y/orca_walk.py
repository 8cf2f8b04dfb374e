#!/usr/bin/python3
"""Drives Kalvor by the keyboard alone while Orca reads it, and checks what Orca said.

Each key goes to the program through the X server (xdotool), as a user's would; what Orca says
reaches speech-dispatcher, whose output module writes every utterance to the speech file as a
line. After each key the walk waits, polling the file, for the utterances it expects: the names
and values of the controls it reaches (the edit boxes' values whole), the results of the rank
test and of the synthesis as they appear, each chart as it is drawn, the final m, the error boxes
and the windows. The numbers it expects to hear are read from the program through the AT-SPI
bus (the text of a result box, the description of a picture), so the walk compares what was
spoken with what is shown. At the end it prints what Orca said, with the keys between.
Usage: orca_walk.py <speech file>. Exit status 0 when everything holds, 1 otherwise.
"""

import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import pyatspi  # noqa: E402

TASKS = [
    "Расчет оптимально-управляющего сигнала и оптимального переходного процесса",
    "Расчет кривой D-разбиения в плоскости параметра m квазиоптимального регулятора",
    "Моделирование оптимального процесса настройки коэффициента усиления регулятора "
    "квазиоптимальной системы",
]
CALCOPT_TITLE = TASKS[0]
DCURVE_TITLE = "Кривая D-разбиения в плоскости параметра m квазиоптимального регулятора"
MODEL_TITLE = "Моделирование оптимального процесса настройки коэффициента усиления регулятора"
NUMBER = r"-?\d+(?:,\d+)?(?:E-?\d+)?"
# A step count for which the tuning runs long enough to show its progress panel.
LONG_N = "2000000"
# One for which it runs long enough (seconds per pass) to be stopped.
STOP_N = "20000000"
# What the design is saved as: the name the save dialog proposes, in the private home.
DESIGN_FILE = "проект.kalvor"


class Failure(Exception):
    pass


class Speech:
    """The speech file, read from the line after the last key on."""

    def __init__(self, path):
        self.path = path
        self.start = 0
        self.log = []  # (line index, key) in the order pressed

    def lines(self):
        with open(self.path, encoding="utf-8", errors="replace") as file:
            return [line.rstrip("\n") for line in file]

    def key(self, *keys):
        """Presses keys one after the other; what is heard from now on counts."""
        self.start = len(self.lines())
        for key in keys:
            self.log.append((len(self.lines()), key))
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
            time.sleep(0.05)

    def type(self, text):
        self.start = len(self.lines())
        self.log.append((self.start, "type «%s»" % text))
        subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)

    def heard(self):
        return self.lines()[self.start:]

    def expect(self, *patterns, what, timeout=20.0):
        """Waits until the lines heard since the last key hold the patterns, each on a line of
        its own and in this order (other lines may stand between), and returns the match of the
        last one. A pattern matches a whole line, a full stop at its end aside."""
        compiled = [re.compile(p) for p in patterns]
        end = time.monotonic() + timeout
        while True:
            found = self._find(compiled)
            if found:
                return found
            if time.monotonic() > end:
                raise Failure("Orca did not say %s; it said: %s" % (what, self.heard()))
            time.sleep(0.05)

    def _find(self, compiled):
        heard = self.heard()
        index = 0
        match = None
        for pattern in compiled:
            while index < len(heard):
                match = pattern.fullmatch(heard[index].strip().rstrip("."))
                index += 1
                if match:
                    break
            else:
                return None
        return match

    def settle(self, quiet=0.6, timeout=10.0):
        """Waits until Orca has said nothing for `quiet` seconds."""
        end = time.monotonic() + timeout
        count, since = len(self.lines()), time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.05)
            now = len(self.lines())
            if now != count:
                count, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return

    def count(self, pattern):
        compiled = re.compile(pattern)
        return sum(1 for line in self.heard() if compiled.fullmatch(line.strip().rstrip(".")))

    def transcript(self):
        lines = self.lines()
        out, marks = [], iter(self.log + [(len(lines), None)])
        index, key = next(marks)
        for number, line in enumerate(lines):
            while key is not None and index <= number:
                out.append("[%s]" % key)
                index, key = next(marks)
            out.append("    " + line)
        while key is not None:
            out.append("[%s]" % key)
            index, key = next(marks)
        return "\n".join(out)


# --- the program as the AT-SPI bus shows it --------------------------------------------------

def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def descendants(node):
    for child in children(node):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def application():
    for app in children(pyatspi.Registry.getDesktop(0)):
        if app is not None and app.name == "Kalvor":
            return app
    return None


def window(title):
    app = application()
    Atspi.Accessible.clear_cache(app)
    return next((n for n in children(app) if n is not None and n.name == title), None)


def node_named(title, role, name):
    for node in descendants(window(title)):
        if node.getRole() == role and node.name == name:
            Atspi.Accessible.clear_cache(node)
            return node
    raise Failure("no %s «%s» in «%s»" % (role, name, title))


def box_text(title, name):
    text = node_named(title, pyatspi.ROLE_TEXT, name).queryText()
    return text.getText(0, text.characterCount)


def picture_description(title):
    for node in descendants(window(title)):
        if node.getRole() == pyatspi.ROLE_IMAGE:
            Atspi.Accessible.clear_cache(node)
            return node.description
    raise Failure("no picture in «%s»" % title)


# --- the walk --------------------------------------------------------------------------------

def edit_box(speech, label, value, what):
    """The focus of an edit box: its label, its role and its whole value."""
    speech.expect(re.escape(label) + " текст", re.escape(value) + "(?: выделен)?",
                  what="«%s» and its value «%s» (%s)" % (label, value, what))


def main_window(speech):
    speech.expect(r"(?:.* — )?Kalvor рамка", r"kx11 = текст", what="the main window at start", timeout=30)
    speech.settle()
    # The first boxes, with the values whole.
    speech.key("Tab")
    edit_box(speech, "kx21 =", "-2", "the second box")
    speech.key("Tab")
    edit_box(speech, "kx12 =", "1", "the third box")
    speech.key("shift+Tab", "shift+Tab")
    edit_box(speech, "kx11 =", "0", "the first box again")
    speech.key("Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab")
    speech.expect(r"Вычислить ранг нажимаемая кнопка", what="the rank button")
    speech.settle()

    # The rank test: both ranks said as they appear, once.
    speech.key("space")
    speech.expect(r"уведомление Ранг управляемости 2, ранг наблюдаемости 2",
                  what="the ranks after «Вычислить ранг»")
    speech.settle()
    if speech.count(r".*Ранг управляемости 2.*") != 1:
        raise Failure("the ranks were said more than once: %s" % speech.heard())
    # A result box, reached by the first Tab, says its name (which rank it holds) and value.
    speech.key("Tab")
    edit_box(speech, "Ранг управляемости", box_text("Kalvor", "Ранг управляемости"),
             "the rank box")
    speech.key("Tab")
    edit_box(speech, "Ранг наблюдаемости", "2", "the observability rank box")

    # A weight with a full stop does not convert: the error box is spoken, Escape closes it.
    speech.key("Tab")
    edit_box(speech, "q =", "0,15", "the weight")
    speech.type("1.5")
    for _ in range(5):
        speech.key("Tab")
    # The first Tab into an empty result box says its name.
    speech.expect(r"A11 = текст", what="the empty box A11")
    speech.key("Tab")
    speech.expect(r"Вычислить нажимаемая кнопка", what="the synthesis button")
    speech.settle()
    speech.key("space")
    speech.expect(r"тревога Error", r"Не введено или неверно введено число!",
                  what="the error box of a bad weight")
    speech.settle()
    speech.key("Escape")
    # The keyboard is back in the box that did not convert, its text selected: typing replaces it.
    edit_box(speech, "q =", "1.5", "the bad weight after the box")
    speech.settle()
    speech.type("0,15")
    for _ in range(6):
        speech.key("Tab")
    speech.expect(r"Вычислить нажимаемая кнопка", what="the synthesis button")
    speech.settle()

    # The synthesis: the three elements said as they appear.
    speech.key("space")
    match = speech.expect(r"уведомление A11 = (%s), A12 = (%s), A22 = (%s)"
                          % (NUMBER, NUMBER, NUMBER),
                          what="the solution after «Вычислить»")
    shown = tuple(box_text("Kalvor", name) for name in ("A11", "A12", "A22"))
    if match.groups() != shown:
        raise Failure("Orca said %s, the boxes show %s" % (match.groups(), shown))
    speech.settle()


def choose_task(speech, index, title):
    """From the combo box: the task item by Down, then «Решить»."""
    speech.key("Down")
    speech.expect(re.escape(TASKS[index]), what="the task item %d" % (index + 1))
    speech.key("Tab")
    speech.expect(r"Решить нажимаемая кнопка", what="the button «Решить»")
    speech.settle()
    speech.key("space")
    speech.expect(re.escape(title) + " рамка", what="the window «%s»" % title)


def picture_menu(speech, menu_key):
    """The focused picture's menu, opened by a key at its first item, and closed by Escape."""
    speech.key(menu_key)
    speech.expect(r"Копировать рисунок.*", what="the picture's menu after %s" % menu_key)
    speech.settle()
    # The window that stays active behind the menu is not announced again.
    if speech.count(r".* рамка"):
        raise Failure("the menu's window was announced after its first item: %s" % speech.heard())
    # Escape closes the menu; the keyboard is back on the picture (Orca says nothing of it).
    speech.key("Escape")
    speech.settle()


def menu_shortcut(speech):
    """A menu item with a shortcut says it after its name: «Рассчитать заново», the fifth item
    of the optimal control window's picture menu, with F5, and «Исходный масштаб» after it with
    Ctrl+0."""
    speech.key("shift+F10")
    speech.expect(r"Копировать рисунок.*", what="the picture's menu")
    speech.settle()
    speech.key("Down", "Down", "Down", "Down")
    speech.expect(r"Рассчитать заново F5", what="the item «Рассчитать заново» with its shortcut")
    speech.settle()
    speech.key("Down")
    speech.expect(r"Исходный масштаб Ctrl\+0",
                  what="the item «Исходный масштаб» with its shortcut")
    speech.settle()
    speech.key("Escape")
    speech.settle()


def back_to_main(speech):
    speech.key("Escape")
    speech.expect(r"(?:.* — )?Kalvor рамка", r"Решить нажимаемая кнопка",
                  what="the main window after Escape hid the task window")
    speech.settle()


def optimal_control(speech):
    speech.key("Tab", "Tab", "Tab")  # from «Вычислить» over A12 and A22
    speech.expect(r"Выберите решаемую задачу.*", what="the combo box")
    speech.settle()
    choose_task(speech, 0, CALCOPT_TITLE)
    edit_box(speech, "y(0) =", "10", "the first box of task 1")
    speech.settle()
    speech.key("Tab", "Tab", "Tab")
    edit_box(speech, "N =", "50", "the step count")
    speech.settle()
    speech.key("Tab")
    speech.expect(r"Рассчитать нажимаемая кнопка", what="«Рассчитать»")
    speech.settle()
    speech.key("space")
    speech.expect(r"уведомление График построен: Оптимальный переходный процесс и управляющий сигнал",
                  what="the chart of task 1 as it is drawn")
    speech.settle()
    speech.key("Tab")
    speech.expect(r"Оптимальный переходный процесс и управляющий сигнал изображение",
                  what="the picture of task 1 in the tab order")
    speech.settle()
    picture_menu(speech, "shift+F10")
    menu_shortcut(speech)
    picture_file_types(speech)
    back_to_main(speech)


def d_partition(speech):
    speech.key("shift+Tab")
    speech.expect(r"Выберите решаемую задачу.*", what="the combo box")
    speech.settle()
    choose_task(speech, 1, DCURVE_TITLE)
    match = speech.expect(r"Кривая D-разбиения в плоскости m изображение", r".*U\(0\) = (%s)" % NUMBER,
                          what="the focused D-partition picture and its description")
    shown = re.search(r"U\(0\) = (%s)" % NUMBER, picture_description(DCURVE_TITLE))
    if not shown or shown.group(1) != match.group(1):
        raise Failure("Orca said U(0) = %s, the picture says %s" % (match.group(1), shown))
    speech.settle()
    picture_menu(speech, "Menu")
    back_to_main(speech)


def tuning(speech):
    speech.key("shift+Tab")
    speech.expect(r"Выберите решаемую задачу.*", what="the combo box")
    speech.settle()
    choose_task(speech, 2, MODEL_TITLE)
    edit_box(speech, "y(0) =", "10", "the first box of task 3")
    speech.settle()
    # A step count that does not convert: the error box.
    speech.key("Tab", "Tab", "Tab", "Tab")
    edit_box(speech, "N =", "50", "the step count")
    speech.type("x")
    speech.key("shift+Tab")
    speech.expect(r"Рассчитать нажимаемая кнопка", what="«Рассчитать»")
    speech.settle()
    speech.key("space")
    speech.expect(r"тревога Error", r"Не введено или неверно введено число!",
                  what="the error box of a bad step count")
    speech.settle()
    speech.key("Return")
    # The keyboard is back in the box that did not convert, its text selected.
    edit_box(speech, "N =", "x", "the bad step count after the box")
    speech.settle()
    stopped_run(speech)
    # Enough steps for the progress panel to show: its stages are said as they begin.
    speech.type(LONG_N)
    speech.key("shift+Tab")
    speech.expect(r"Рассчитать нажимаемая кнопка", what="«Рассчитать»")
    speech.settle()
    speech.key("space")
    # Said as a notice, or with «Отменить» as it takes the focus.
    speech.expect(r"(?:уведомление )?(?:Настройка коэффициента усиления: проход [123] из 3|"
                  r"Моделирование переходного процесса|Построение графика)(?:\. Остановить .*)?",
                  what="a stage of the long computation", timeout=30)
    match = speech.expect(r"уведомление График построен: Процесс настройки коэффициента усиления",
                          r"m = (%s)" % NUMBER, what="the chart of task 3 and the final m",
                          timeout=60)
    shown = re.search(r"m = (%s)" % NUMBER, picture_description(MODEL_TITLE))
    if not shown or shown.group(1) != match.group(1):
        raise Failure("Orca said m = %s, the picture says %s" % (match.group(1), shown))
    speech.settle()
    speech.key("Tab")
    speech.expect(r"Процесс настройки коэффициента усиления изображение",
                  what="the picture of task 3 in the tab order")
    speech.settle()
    picture_menu(speech, "shift+F10")
    back_to_main(speech)


def stopped_run(speech):
    """A run long enough to be stopped: «Отменить» takes the focus as the panel shows, Orca's own
    command (Insert+T, the time) is answered meanwhile, Escape stops the run, the stop is said,
    and the focus is back where it was."""
    speech.type(STOP_N)
    speech.key("shift+Tab")
    speech.expect(r"Рассчитать нажимаемая кнопка", what="«Рассчитать»")
    speech.settle()
    speech.key("space")
    speech.expect(r"Отменить нажимаемая кнопка", what="«Отменить» focused as the panel shows",
                  timeout=30)
    speech.settle(timeout=3)
    speech.key("Insert+t")
    speech.expect(r"\d{1,2}:\d{2}(?::\d{2})?", what="the time (Orca's Insert+T) during the run")
    speech.key("Escape")
    speech.expect(r"уведомление Расчёт остановлен", what="the stop by Escape")
    speech.settle()
    speech.key("Tab")
    edit_box(speech, "N =", STOP_N, "the step count after the stop")


def picture_file_types(speech):
    """The focused picture's «Сохранить рисунок…» opens the file dialog; in its type box each
    arrow key says the type chosen; Escape closes the dialog without a file."""
    speech.key("shift+F10")
    speech.expect(r"Копировать рисунок.*", what="the picture's menu")
    speech.settle()
    speech.key("Down")
    speech.expect(r"Сохранить рисунок…?", what="the menu item «Сохранить рисунок…»")
    speech.settle()
    speech.key("Return")
    speech.expect(r"Сохранить рисунок диалог.*", what="the file dialog «Сохранить рисунок»")
    speech.settle()
    for _ in range(10):
        speech.key("Tab")
        try:
            speech.expect(r"Тип файла.*", what="the type box", timeout=2)
            break
        except Failure:
            continue
    else:
        raise Failure("Tab did not reach the dialog's type box: %s" % speech.heard())
    speech.settle()
    for key, kind in (("Down", "Рисунок SVG"), ("Down", "Документ PDF"), ("Up", "Рисунок SVG"),
                      ("Up", "Рисунок PNG")):
        speech.key(key)
        speech.expect(r".*%s \(\*\.\w+\).*" % re.escape(kind),
                      what="the type «%s» after %s" % (kind, key), timeout=5)
        speech.settle()
    speech.key("Escape")
    speech.settle()


def reopened_window(speech):
    """The first task's window, opened again, does not say its chart again."""
    speech.key("shift+Tab")
    speech.expect(r"Выберите решаемую задачу.*", what="the combo box")
    speech.settle()
    for _ in range(2):
        speech.key("Up")
        speech.settle()
    speech.key("Tab")
    speech.expect(r"Решить нажимаемая кнопка", what="the button «Решить»")
    speech.settle()
    speech.key("space")
    speech.expect(re.escape(CALCOPT_TITLE) + " рамка", what="the window «%s» again" % CALCOPT_TITLE)
    speech.settle(quiet=1.5)
    if speech.count(r".*График построен.*"):
        raise Failure("the reopened window said its chart again: %s" % speech.heard())
    back_to_main(speech)


def design_files(speech):
    """Ctrl+S saves the design under the name proposed, Ctrl+O opens it again: each said."""
    speech.key("ctrl+s")
    speech.expect(r"Сохранить проект диалог.*", what="the dialog «Сохранить проект»")
    speech.settle()
    speech.key("Return")
    speech.expect(r"уведомление Файл «%s» сохранён" % re.escape(DESIGN_FILE),
                  what="the design saved")
    speech.settle()
    speech.key("ctrl+o")
    speech.expect(r"Открыть проект диалог.*", what="the dialog «Открыть проект»")
    speech.settle()
    speech.key("Return")
    speech.expect(r"уведомление Проект «%s» открыт" % re.escape(DESIGN_FILE),
                  what="the design opened")
    speech.settle()


def guide_structure():
    """What the guide's text browser shows a screen reader: its role, its interfaces, and how
    many headings and links are objects of their own (a document's are)."""
    help_window = window("Kalvor — справка")
    if help_window is None:
        return "no help window"
    browser = next((n for n in descendants(help_window) if n.name == "Руководство пользователя"),
                   None)
    if browser is None:
        return "no browser"
    below = list(descendants(browser))
    headings = sum(1 for n in below if n.getRole() == pyatspi.ROLE_HEADING)
    links = sum(1 for n in below if n.getRole() == pyatspi.ROLE_LINK)
    text = browser.queryText() if "Text" in pyatspi.listInterfaces(browser) else None
    return "role %s, interfaces %s, %d objects below, %d headings, %d links, %s characters" % (
        browser.getRoleName(), pyatspi.listInterfaces(browser), len(below), headings, links,
        text.characterCount if text else "no")


def summary_window(speech):
    """Ctrl+I opens «Сводка проекта»: the window is said; Tab reaches «Копировать сводку», whose
    Space copies the summary and says so; Escape hides the window, and the main window is back."""
    speech.key("ctrl+i")
    speech.expect(r"Сводка проекта рамка", what="the summary window after Ctrl+I")
    speech.settle()
    for _ in range(4):
        speech.key("Tab")
        try:
            speech.expect(r"Копировать сводку нажимаемая кнопка",
                          what="«Копировать сводку» in the summary window", timeout=3)
            break
        except Failure:
            continue
    else:
        raise Failure("Tab did not reach «Копировать сводку»: %s" % speech.heard())
    speech.settle()
    speech.key("space")
    speech.expect(r"уведомление Сводка скопирована", what="the summary copied")
    speech.settle()
    speech.key("Escape")
    speech.expect(r"(?:.* — )?Kalvor рамка", what="the main window after the summary")
    speech.settle()


def registered_browser():
    """The desktop's browser for HTML pages, as the program asks for it (xdg-mime)."""
    try:
        answer = subprocess.run(["xdg-mime", "query", "default", "text/html"],
                                capture_output=True, text=True, timeout=5).stdout.strip()
    except (OSError, subprocess.SubprocessError):
        return ""
    return answer if answer.endswith(".desktop") else ""


def browser_document():
    """The document that the browser shows, and its application."""
    for app in children(pyatspi.Registry.getDesktop(0)):
        if app is None or app.name in ("Kalvor", ""):
            continue
        for node in descendants(app):
            if node.getRole() == pyatspi.ROLE_DOCUMENT_WEB:
                return app, node
    return None, None


def text_language(node):
    """The language that a text's attributes give at its start (Orca's voice follows it)."""
    try:
        attributes = node.queryText().getAttributes(0)[0]
    except NotImplementedError:
        return None
    return dict(a.split(":", 1) for a in attributes if ":" in a).get("language")


def guide_in_browser(speech):
    """F1 opens the HTML guide in the desktop's browser at the main window's section: Orca
    says the page; Tab reaches the section's first link, H the next heading, K the next link,
    each spoken with its role; Control+W closes the browser and the main window is back. The
    headings, links and language that the browser shows are printed as measurements."""
    speech.key("F1")
    # A browser's first start (its profile, its web process) takes long on a loaded machine.
    speech.expect(r"Kalvor: руководство пользователя", what="the guide's page in the browser",
                  timeout=90)
    speech.settle(quiet=3, timeout=20)
    app, document = browser_document()
    if document is None:
        raise Failure("no document of the guide in the browser")
    below = list(descendants(document))
    headings = [n for n in below if n.getRole() == pyatspi.ROLE_HEADING]
    links = sum(1 for n in below if n.getRole() == pyatspi.ROLE_LINK)
    languages = {text_language(n) for n in headings}
    print("MEASURED: the guide in %s: %d headings, %d links, the headings' language %s" % (
        app.name, len(headings), links, sorted(str(x) for x in languages)), flush=True)
    if len(headings) < 20 or links < 20:
        raise Failure("the browser shows %d headings and %d links" % (len(headings), links))
    # The page is marked lang="ru" (the HTML test holds it); whether the browser hands that on as
    # the text's "language", from which Orca takes its voice, is measured here, not required:
    # WebKitGTK 2.50 hands on none.
    # The browser may take seconds to hand each key on: every step waits for its answer.
    speech.key("Tab")
    speech.expect(r"отчете о проверке ссылка", what="the first link of the section after Tab",
                  timeout=20)
    speech.settle(quiet=2, timeout=20)
    speech.key("h")
    speech.expect(r"Синтез оптимального регулятора заголовок уровень 3",
                  what="the next heading after H", timeout=20)
    speech.settle(quiet=2, timeout=20)
    speech.key("h")
    speech.expect(r"Запись синтеза заголовок уровень 3", what="the heading after it", timeout=20)
    speech.settle(quiet=2, timeout=20)
    speech.key("k")
    speech.expect(r".+ ссылка", what="the next link after K", timeout=20)
    speech.settle(quiet=2, timeout=20)
    speech.key("ctrl+w")
    speech.expect(r"(?:.* — )?Kalvor рамка", what="the main window after the browser closed",
                  timeout=20)
    speech.settle()


def guide_in_window(speech):
    """F1 opens the help window at the main window's section and says the section; Escape closes
    it. What the window shows, and what Orca's H says in it, are printed as measurements."""
    speech.key("F1")
    speech.expect(r"уведомление Раздел руководства: Главное окно",
                  what="the guide's section after F1")
    speech.settle()
    print("MEASURED: the guide's browser: %s" % guide_structure(), flush=True)
    speech.key("h")
    speech.settle(quiet=1.0, timeout=5)
    print("MEASURED: Orca's H in the guide said %s" % speech.heard(), flush=True)
    speech.key("Escape")
    speech.expect(r"(?:.* — )?Kalvor рамка", what="the main window after the guide")
    speech.settle()


def guide(speech):
    """The guide in the reader that F1 chooses: the browser when one is registered."""
    if registered_browser():
        guide_in_browser(speech)
    else:
        guide_in_window(speech)


def quit_program(speech):
    """Shift+Tab to «Выход» of the main window (the last of its tab order; an opened design
    starts afresh, so the focus may be anywhere in it), then Space."""
    for _ in range(24):
        speech.key("shift+Tab")
        try:
            speech.expect(r"Выход нажимаемая кнопка", what="«Выход» of the main window",
                          timeout=2)
            break
        except Failure:
            continue
    else:
        raise Failure("Shift+Tab did not reach «Выход» of the main window")
    speech.settle()
    speech.key("space")


def main():
    speech = Speech(sys.argv[1])
    status = 0
    try:
        main_window(speech)
        optimal_control(speech)
        d_partition(speech)
        tuning(speech)
        reopened_window(speech)
        design_files(speech)
        summary_window(speech)
        guide(speech)
        quit_program(speech)
    except Failure as failure:
        print("FAIL: %s" % failure, flush=True)
        status = 1
    speech.settle(quiet=0.3, timeout=3)
    print(speech.transcript(), flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
