"""The accessible tree of the program on the desktop's bus, walked as a screen reader and a keyboard meet it.

Started by walk.sh inside its session bus, with the program showing its demo library. It opens every window,
sheet, question and view it can by keys alone (the menus' access keys, shortcuts, Tab, the arrows, the Menu
key), and for each prints the controls met (those that take the focus or offer an action), those without a
name or with no control's role, the pictures without a name, and the order Tab takes through it back to where it started; then the totals.
"""
import os
import signal
import subprocess
import sys
import time
import warnings

import json

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Atspi 2.46 calls its own action names deprecated, and offers nothing else for them.
warnings.simplefilter("ignore", DeprecationWarning)

CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "entry",
    "password text", "spin button", "slider", "link", "table", "tree table", "tree", "list", "list box",
    "list item", "page tab", "page tab list", "menu item", "check menu item", "radio menu item", "scroll bar",
    "table cell", "push button menu", "button", "progress bar", "dial", "tree item", "panel",
}
# The bus gives every focusable control SetFocus, and every value (a scroll bar, a progress bar) Increase and
# Decrease: a control acts when it offers some other action, as the window's own test reads it.
BRIDGE_ACTIONS = {"SetFocus", "Increase", "Decrease"}
ITEM_VIEWS = {"table", "tree table", "tree", "list", "list box"}
WINDOW_ROLES = {"frame", "dialog", "alert", "file chooser", "window"}
# The whole walk stops here, whatever it waits for.
WALK_SECONDS = int(os.environ.get("QUILLEX_WALK_SECONDS", "420"))
MOST_TABS = 240
# The screens it walks are those of the program's one list of screens that name a title for it, by their ids.
SCREEN_LIST = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "Quillex5", "model", "testing",
                           "screens.json")


def listed_titles(path=SCREEN_LIST):
    """The title of each screen of the list that this walk visits, by its id."""
    with open(path, encoding="utf-8") as listed:
        return {screen["id"]: screen["access"]["title"] for screen in json.load(listed) if "access" in screen}


class Bus:
    """The program on the bus, and the last control that took the focus (popup menus included)."""

    def __init__(self):
        self.app = None
        self.focus = None
        self.focus_count = 0
        self._listener = Atspi.EventListener.new(self._focused)
        self._listener.register("object:state-changed:focused")

    def _focused(self, event):
        if event.detail1 == 1:
            self.focus = as_stop(event.source)
            self.focus_count += 1

    def pump(self, seconds):
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while True:
            while context.iteration(False):
                pass
            if time.monotonic() >= end:
                return
            time.sleep(0.02)

    def wait_for(self, condition, seconds=10):
        end = time.monotonic() + seconds
        while True:
            self.pump(0)
            try:
                found = condition()
            except GLib.Error:
                found = None
            if found:
                return found
            if time.monotonic() >= end:
                return None
            time.sleep(0.1)

    def key(self, keys, settle=0.15):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys.split()], check=False)
        self.pump(settle)

    def key_to_focus(self, keys, seconds=1.5):
        """Presses the keys and returns what took the focus, or None when nothing did."""
        count = self.focus_count
        self.key(keys, 0)
        if self.wait_for(lambda: self.focus_count != count, seconds) is None:
            return None
        # A Tab through a view can say the view, then its current cell: the last one holds.
        self.pump(0.08)
        return self.focus

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=False)
        self.pump(0.2)

    def find_application(self):
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(index)
            if app and "quillex" in (app.get_name() or "").lower():
                return app
        return None

    def windows(self):
        shown = []
        for index in range(self.app.get_child_count()):
            window = self.app.get_child_at_index(index)
            if window and showing(window) and role(window) != "menu bar":
                shown.append(window)
        return shown


# A control can go while it is read (a sheet closing): it is read as nothing.
def role(node):
    try:
        return node.get_role_name()
    except GLib.Error:
        return "gone"


def name(node):
    try:
        # A name of several lines is printed on one.
        return " / ".join(line.strip() for line in (node.get_name() or "").strip().splitlines())
    except GLib.Error:
        return ""


def has(node, state):
    try:
        return node.get_state_set().contains(state)
    except GLib.Error:
        return False


def showing(node):
    return has(node, Atspi.StateType.SHOWING)


def children(node):
    try:
        return [node.get_child_at_index(index) for index in range(node.get_child_count())]
    except GLib.Error:
        return []


def as_stop(node):
    """The Tab stop a focused node is: a view's current cell or item is its view's."""
    at = node
    for _ in range(4):
        if role(at) in ITEM_VIEWS or role(at) == "page tab list":
            return at
        try:
            at = at.get_parent()
        except GLib.Error:
            break
        if at is None:
            break
    return node


def said(node):
    if node is None:
        return "nothing"
    return f"{role(node)} '{name(node)}'"


def window_of(node):
    for _ in range(60):
        try:
            parent = node.get_parent()
        except GLib.Error:
            return None
        if parent is None or role(parent) == "application":
            return node
        node = parent
    return node


def actions(node):
    try:
        return [(node.get_action_name(i), node.get_key_binding(i)) for i in range(node.get_n_actions())]
    except GLib.Error:
        return []


def controls(node, records):
    """The controls of a tree: what takes the focus or offers an action, read depth first; item views
    whole, their rows being theirs."""
    if node is None or not showing(node):
        return
    own_actions = [a for a, _ in actions(node) if a not in BRIDGE_ACTIONS]
    if has(node, Atspi.StateType.FOCUSABLE) or own_actions:
        records.append(node)
    if role(node) in ITEM_VIEWS:
        return
    for child in children(node):
        controls(child, records)


def unnamed_pictures(node, found, depth=0):
    """The showing pictures of a tree that a screen reader finds without a name: a decoration is hidden."""
    if node is None or depth > 40 or not showing(node) or role(node) in ITEM_VIEWS:
        return
    if role(node) == "image" and not name(node):
        found.append(node)
    for child in children(node):
        unnamed_pictures(child, found, depth + 1)


def find(node, test, depth=0):
    """The first showing node of a tree that passes the test."""
    if node is None or depth > 40 or not showing(node):
        return None
    if test(node):
        return node
    if role(node) in ITEM_VIEWS:
        return None
    for child in children(node):
        found = find(child, test, depth + 1)
        if found is not None:
            return found
    return None


def print_tree(node, depth):
    """The whole tree under a screen, for QUILLEX_WALK_TREE=1: what the walk reads, to see why."""
    marks = "".join(mark for mark, state in (("F", Atspi.StateType.FOCUSABLE), ("S", Atspi.StateType.SHOWING),
                                             ("*", Atspi.StateType.FOCUSED)) if has(node, state))
    print("  " * depth + f"{said(node)} {marks} {[a for a, _ in actions(node)] or ''}")
    if role(node) not in ITEM_VIEWS:
        for child in children(node):
            print_tree(child, depth + 1)


def focused_in(window):
    def test(node):
        # Qt marks a view's current cell and a tab bar's current tab focused whether or not the view has
        # the focus.
        return has(node, Atspi.StateType.FOCUSED) and role(node) not in ("table cell", "page tab", "list item")
    found = find(window, test)
    return as_stop(found) if found is not None else None


class Walk:
    def __init__(self, bus, main_window):
        self.bus = bus
        self.main = main_window
        self.screens = 0
        self.totals = {"controls": 0, "unnamed": 0, "wrong role": 0, "unnamed pictures": 0, "Tab faults": 0}
        self.unreached = []
        self.titles = listed_titles()
        self.visited = set()

    # --- what is printed for one screen ---

    def report(self, title, window, tab=True):
        records = []
        controls(window, records)
        unnamed = [r for r in records if not name(r)]
        wrong = [r for r in records if role(r) not in CONTROL_ROLES]
        pictures = []
        unnamed_pictures(window, pictures)
        self.screens += 1
        self.totals["controls"] += len(records)
        self.totals["unnamed"] += len(unnamed)
        self.totals["wrong role"] += len(wrong)
        self.totals["unnamed pictures"] += len(pictures)
        print(f"== {title}: {said(window)}")
        if role(window) not in WINDOW_ROLES or not name(window):
            print(f"   window fault: a {role(window)} named '{name(window)}'")
        print(f"   controls {len(records)}, unnamed {len(unnamed)}, wrong role {len(wrong)}")
        for r in unnamed:
            print(f"   unnamed: {role(r)} (description '{r.get_description() or ''}')")
        for r in wrong:
            print(f"   wrong role: {said(r)}")
        for r in pictures:
            print(f"   unnamed picture in {said(r.get_parent())}")
        if os.environ.get("QUILLEX_WALK_TREE"):
            print_tree(window, 2)
        if tab:
            order, fault = self.tab_order(window)
            if fault:
                self.totals["Tab faults"] += 1
            print("   Tab: " + " → ".join(order))
        sys.stdout.flush()

    def tab_order(self, window):
        """The stops Tab visits from the focus, until it comes back: (the stops, whether it failed to)."""
        first = self.bus.focus
        # The last control told focused may have gone from view since (a view that closed): asked again.
        if first is None or window_of(first) != window or not (has(first, Atspi.StateType.FOCUSED) or
                                                               role(first) in ITEM_VIEWS):
            first = None
        if first is None:
            first = focused_in(window)
        met = [] if first is None else [first]
        order = [said(at) for at in met]
        for _ in range(MOST_TABS):
            at = self.bus.key_to_focus("Tab")
            # A date's Tab goes through its day, month and year, a label's through its links, before it
            # leaves them: a trap is a control Tab does not leave.
            inside = 0
            while at is None and inside < 4 and len(met) > 1:
                inside += 1
                at = self.bus.key_to_focus("Tab")
            if at is None:
                if len(met) <= 1:
                    return order + ["(the one stop)"], False
                return order + ["(Tab stays here)"], True
            if inside:
                order[-1] += f" (+{inside} Tab{'s' if inside > 1 else ''} inside)"
            if window_of(at) != window:
                return order + [f"(the focus left for {said(window_of(at))})"], True
            if at in met:
                if at == met[0]:
                    return order + ["back to the first"], False
                # The control that had the focus left the round (hidden by what opened): the round is whole.
                return order + [f"back to {said(at)}, not to the first"], False
            met.append(at)
            order.append(said(at))
        return order + [f"(not back after {MOST_TABS} Tabs)"], True

    # --- how screens are reached ---

    def front(self):
        """Brings the collection window forward, as a click on it would, after a screen left it behind."""
        subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "quillex5", "--name", name(self.main),
                        "windowactivate"], check=False, capture_output=True)
        self.bus.pump(0.3)

    def choose_in_menu(self, popup, wanted):
        """Chooses an item of an open menu by its access key, or else by the arrows and Return."""
        items = [item for item in children(popup) if role(item).endswith("menu item")]
        item = next((i for i in items if name(i).startswith(wanted)), None)
        if item is None:
            return f"no item '{wanted}' in the menu"
        binding = next((b for _, b in actions(item) if b), "")
        letter = binding[4:].lower() if binding.startswith("Alt+") and len(binding) == 5 else ""
        others = [b for i in items if i != item for _, b in actions(i) if b]
        if letter and all(b.lower() != binding.lower() for b in others):
            self.bus.key(letter, 0.3)
            return None
        for _ in range(len(items) + 1):
            at = self.bus.key_to_focus("Down", 1.0)
            if at is not None and name(at).startswith(wanted):
                self.bus.key("Return", 0.3)
                return None
        return f"the arrows do not reach '{wanted}'"

    def open_popup(self, keys):
        """Opens a menu by keys and returns it, found from the item that takes the focus."""
        at = self.bus.key_to_focus(keys, 1.5)
        if at is not None and role(at).endswith("menu item"):
            return at.get_parent()
        # A menu opened by a key can show without choosing an item: the first Down does.
        at = self.bus.key_to_focus("Down", 1.5)
        if at is not None and role(at).endswith("menu item"):
            self.bus.key("Up", 0.1)
            return at.get_parent()
        return None

    def menu(self, *path):
        """Opens an item of the menu bar: the menu by its Alt key, then each level by its access key."""
        bar = next((c for c in children(self.main) if role(c) == "menu bar"), None)
        title = next((c for c in children(bar) if name(c) == path[0]), None) if bar else None
        if title is None:
            return f"no menu '{path[0]}'"
        binding = next((b for _, b in actions(title) if b), "")
        if not binding.startswith("Alt+"):
            return f"the menu '{path[0]}' has no access key"
        self.bus.key(binding.lower(), 0.3)
        popup = self.bus.wait_for(lambda: self._shown_popup(title), 3)
        if popup is None:
            return f"{binding} does not open '{path[0]}'"
        for level, wanted in enumerate(path[1:]):
            last = level == len(path) - 2
            if not last:
                item = next((i for i in children(popup) if name(i).startswith(wanted)), None)
                fault = self.choose_in_menu(popup, wanted)
                if fault:
                    return fault
                popup = self.bus.wait_for(lambda: self._shown_popup(item), 3) if item else None
                if popup is None:
                    return f"'{wanted}' does not open its menu"
            else:
                return self.choose_in_menu(popup, wanted)
        return None

    @staticmethod
    def _shown_popup(item):
        return next((c for c in children(item) if role(c) in ("popup menu", "menu") and showing(c)), None)

    def context_menu(self, wanted, keys="Menu"):
        popup = self.open_popup(keys)
        if popup is None:
            # A key that lands while the window is still busy is lost: once more.
            self.bus.key("Escape", 0.5)
            popup = self.open_popup(keys)
        if popup is None:
            return f"{keys} opens no menu"
        return self.choose_in_menu(popup, wanted)

    def focus_on(self, test, most=40):
        """Tabs to the control that passes the test; once more after bringing the collection window forward."""
        if self.bus.focus is not None and test(self.bus.focus):
            return True
        for _ in range(2):
            for _ in range(most):
                at = self.bus.key_to_focus("Tab")
                if at is not None and test(at):
                    return True
            # The keyboard went to no window of the program (a window that closed gives it to the desktop).
            self.front()
        return False

    def pages(self, title, window):
        """Each further page of a window's tab bar, chosen by the arrows on it."""
        tabs = find(window, lambda n: role(n) == "page tab list")
        pages = [t for t in children(tabs) if role(t) == "page tab"] if tabs else []
        for page in pages[1:]:
            # The tab bar takes the arrows: Tab back to it after each page's round.
            self.focus_on(lambda n: n == tabs)
            self.bus.key("Right", 0.2)
            if not self.bus.wait_for(lambda: name(tabs) == name(page) or has(page, Atspi.StateType.SELECTED), 3):
                self.not_reached(f"{title}, {name(page) or 'an unnamed tab'}", "the arrows do not choose it")
                continue
            self.bus.pump(0.6)
            self.report(f"{title}, {name(page)}", window)

    def new_window(self, before, seconds=8):
        def opened():
            shown = next((w for w in self.bus.windows() if w not in before), None)
            if shown is None and self.bus.focus is not None:
                # A popup (the icon picker) is no child of the application: the focus finds it.
                held = window_of(self.bus.focus)
                if held is not None and held not in before and held not in self.bus.windows():
                    shown = held
            return shown
        return self.bus.wait_for(opened, seconds)

    def listed(self, screen, step=""):
        """The title of the listed screen `screen`, which the walk visits now; `step` says why, when it is
        visited again on the way to another."""
        if screen not in self.titles:
            raise KeyError(f"no screen '{screen}' with a title in {SCREEN_LIST}")
        self.visited.add(screen)
        return self.titles[screen] + step

    def sheet(self, screen, opening, close="Escape", then=None, tab=True, step=""):
        """A listed screen in a window of its own: opens it by `opening` (keys, or a function returning a
        fault), reports it, runs `then` on it, and closes it with `close`."""
        title = self.listed(screen, step)
        before = self.bus.windows()
        fault = opening() if callable(opening) else self.bus.key(opening)
        if fault:
            return self.not_reached(title, fault)
        window = self.new_window(before)
        if window is None:
            return self.not_reached(title, "no window opened")
        self.bus.pump(0.8)
        self.report(title, window, tab)
        if then:
            then(window)
        if close:
            self.close(title, window, close)
        return window

    def close(self, title, window, keys="Escape"):
        for attempt in (keys, "Escape", "Escape"):
            self.bus.key(attempt, 0.2)
            if self.bus.wait_for(lambda: window not in self.bus.windows(), 3):
                break
            if attempt == keys:
                print(f"   ({keys} does not close {title})")
        self.front()

    def view(self, screen, opening, ready=None, tab=True):
        """A listed screen inside the collection window: opens it, waits until `ready` finds it, reports the
        window."""
        title = self.listed(screen)
        fault = opening() if callable(opening) else self.bus.key(opening)
        if fault:
            return self.not_reached(title, fault)
        if ready and self.bus.wait_for(lambda: find(self.main, ready), 6) is None:
            return self.not_reached(title, "not shown")
        self.bus.pump(0.8)
        self.report(title, self.main, tab)
        return None

    def not_reached(self, title, why):
        print(f"== {title}: not reached ({why}; the focus on {said(self.bus.focus)})")
        self.unreached.append(title)
        # Whatever opened half-way is closed before the next screen.
        self.bus.key("Escape", 0.3)
        self.front()
        return None

    def summary(self):
        t = self.totals
        print(f"== total: screens {self.screens}, controls {t['controls']}, unnamed {t['unnamed']}, "
              f"wrong role {t['wrong role']}, unnamed pictures {t['unnamed pictures']}, Tab faults {t['Tab faults']}, not reached {len(self.unreached)}"
              + (f" ({', '.join(self.unreached)})" if self.unreached else ""))
        missed = [screen for screen in self.titles if screen not in self.visited]
        if missed and not os.environ.get("QUILLEX_WALK_ONLY"):
            print(f"== listed, not walked: {', '.join(missed)}")


def named(role_name, prefix):
    return lambda node: role(node) == role_name and name(node).startswith(prefix)


# The screens, in groups that each start and end on the collection window; QUILLEX_WALK_ONLY=views,help
# walks some groups alone.


def list_views(walk, files):
    """The list's views, by the arrows on the view picker, and the statistics from the View menu."""
    bus = walk.bus
    walk.report(walk.listed("family"), walk.main)
    walk.focus_on(named("radio button", "Table"))
    walk.view("grid", "Right", named("radio button", "Thumbnails"))
    walk.focus_on(named("radio button", "Thumbnails"))
    walk.view("gallery", "Right")
    walk.focus_on(named("radio button", "Gallery"))
    bus.key("Left Left", 0.5)
    walk.view("statistics", lambda: walk.menu("View", "Show statistics"), named("label", "Current loans"))
    walk.menu("View", "Show statistics")
    walk.view("split-list", lambda: walk.menu("View", "Split the list"),
              named("push button", "Close the lower part"))
    walk.menu("View", "Close the lower part")


def cards(walk, files):
    """The card pane of one chosen card, edited; its panel, its loan, its trash; every card edited."""
    bus = walk.bus
    in_list = named("table", "Cards")
    walk.focus_on(in_list)
    bus.key("Down", 0.5)
    walk.view("editing", "ctrl+l", named("push button", "Done"))
    # Done, from the list as from the card.
    bus.key("ctrl+l", 0.5)
    walk.focus_on(in_list)
    walk.sheet("floating-panel", "ctrl+o")
    walk.focus_on(in_list)
    walk.sheet("lend-sheet", lambda: walk.context_menu("Lend"))
    walk.focus_on(in_list)
    walk.sheet("trash-question", "Delete")
    walk.focus_on(in_list)
    bus.key("ctrl+a", 0.5)
    walk.sheet("multi-editor", "ctrl+l")
    walk.focus_on(in_list)
    bus.key("Down", 0.3)


def file_menu(walk, files):
    walk.sheet("new-collection", lambda: walk.menu("File", "New collection"))
    walk.sheet("collections", lambda: walk.menu("File", "Manage collections"))
    walk.sheet("csv-export", lambda: walk.menu("File", "Import / Export", "Export"))
    walk.sheet("import-sheet", lambda: walk.menu("File", "Import / Export", "Import from Another"))


def exchange(walk, files):
    """The collection exported to an archive and imported back, and a CSV file imported, through the file
    dialogs, by typing each file's path."""
    bus = walk.bus

    def through_file(panel, screen, opening, path, tab=True):
        walk.sheet(panel, opening, close=None, tab=tab,
                   then=lambda window: (bus.key("ctrl+a"), bus.type(path), bus.key("Return", 1.0)))
        shown = walk.new_window([walk.main], 8)
        if shown is not None:
            title = walk.listed(screen)
            walk.report(title, shown)
            walk.close(title, shown)
        walk.front()

    through_file("archive-export-file", "archive-exported", lambda: walk.menu("File", "Export"), files["archive"],
                 tab=False)
    through_file("archive-import-file", "archive-preview", lambda: walk.menu("File", "Import a Collection"),
                 files["archive"])
    through_file("csv-import-file", "csv-preview", lambda: walk.menu("File", "Import / Export", "Import a CSV"),
                 files["csv"], tab=False)


def settings(walk, files):
    window = walk.sheet("settings", "ctrl+comma", close=None)
    if window is not None:
        walk.pages("Settings", window)
        walk.close("Settings", window)


def collection_menu(walk, files):
    walk.sheet("new-family", lambda: walk.menu("Collection", "New family"))
    walk.sheet("web-category", "ctrl+shift+n")
    site = walk.sheet("site-content", lambda: walk.menu("Collection", "Publish"), close=None)
    if site is not None:
        walk.focus_on(named("push button", "Choose the Information"))
        walk.sheet("site-fields", "space")
        walk.pages("site settings", site)
        walk.close("site settings", site)
    walk.sheet("appearance", lambda: walk.menu("Collection", "Appearance"))
    walk.view("builder", lambda: walk.menu("Collection", "Customise"), named("label", "Inspector"))
    # The builder is left by its Done, nothing changed.
    if walk.focus_on(named("push button", "Done")):
        walk.bus.key("space", 0.8)


def help_menu(walk, files):
    walk.sheet("guide", "F1")
    walk.sheet("about", lambda: walk.menu("Help", "About"))


def sidebar(walk, files):
    """The sidebar's "+" menu, a family's icon, the account."""
    plus = named("push button", "Add a family")
    for screen, item in (("new-folder", "New folder"), ("new-simple-list", "New simple list"),
                         ("list-editor", "New smart list")):
        if walk.focus_on(plus):
            walk.sheet(screen, lambda: walk.context_menu(item, "space"))
        else:
            walk.not_reached(walk.listed(screen), "Tab does not reach the sidebar's '+'")
    walk.focus_on(plus)
    new_list = walk.sheet("new-simple-list", lambda: walk.context_menu("New simple list", "space"), close=None,
                          tab=False, step=", then its icon")
    if new_list is not None:
        walk.focus_on(named("push button", "The list's icon"))
        walk.sheet("icon-picker", "space")
        walk.close("new simple list", new_list)
    walk.focus_on(named("push button", "My account"))
    account = walk.sheet("account-settings-signed-out", "space", close=None)
    if account is not None:
        walk.focus_on(named("push button", "Sign in"))
        walk.sheet("account-sign-in", "space")
        walk.close("Settings", account)


GROUPS = {"views": list_views, "cards": cards, "file": file_menu, "exchange": exchange, "settings": settings,
          "collection": collection_menu, "help": help_menu, "sidebar": sidebar}


def run(walk, files):
    only = [g for g in os.environ.get("QUILLEX_WALK_ONLY", "").split(",") if g]
    for group in only or GROUPS:
        GROUPS[group](walk, files)
        walk.front()


def main():
    signal.signal(signal.SIGALRM, lambda *_: (print("== the walk ran out of time"), sys.stdout.flush(),
                                               os._exit(2)))
    signal.alarm(WALK_SECONDS)
    bus = Bus()
    bus.app = bus.wait_for(bus.find_application, 40)
    if bus.app is None:
        print("the program is not on the bus", file=sys.stderr)
        return 1
    main_window = bus.wait_for(lambda: next((w for w in bus.windows() if role(w) == "frame" and
                                             find(w, named("table", "Cards"))), None), 40)
    if main_window is None:
        print("the collection window did not show its list", file=sys.stderr)
        return 1
    files = {"archive": os.path.join(os.environ["QUILLEX_WALK_FILES"], "walk.quillex"),
             "csv": os.path.join(os.environ["QUILLEX_WALK_FILES"], "walk.csv")}
    with open(files["csv"], "w", encoding="utf-8") as csv:
        csv.write("Title,Author,Year\nThe Walk,A. Reader,1999\nThe Tab,B. Keys,2004\n")
    walk = Walk(bus, main_window)
    walk.front()
    bus.wait_for(lambda: focused_in(main_window), 10)
    try:
        run(walk, files)
    finally:
        walk.summary()
    return 0


if __name__ == "__main__":
    sys.exit(main())
