"""The accessible tree of the program on the desktop's bus, walked as a screen reader meets it.

Started by walk.sh inside its session bus. For each screen it opens by keys, prints the controls met (those
that take the focus or offer an action), those without a name or with no control's role, and the order
Tab takes through the window, back to where it started.
"""
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "combo box", "text", "entry",
    "password text", "spin button", "slider", "link", "table", "tree table", "tree", "list", "list box",
    "list item", "page tab", "page tab list", "menu item", "check menu item", "radio menu item", "scroll bar",
    "table cell", "push button menu", "button", "progress bar", "dial", "tree item", "panel",
}
ITEM_VIEWS = {"table", "tree table", "tree", "list", "list box"}


def role(node):
    return node.get_role_name()


def states(node):
    return node.get_state_set()


def wait_for(condition, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = condition()
        if found:
            return found
        time.sleep(0.2)
    return None


def application():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        if app and "quillex" in (app.get_name() or "").lower():
            return app
    return None


def windows(app):
    shown = []
    for index in range(app.get_child_count()):
        window = app.get_child_at_index(index)
        if window and states(window).contains(Atspi.StateType.SHOWING):
            shown.append(window)
    return shown


def walk(node, records):
    if node is None or not states(node).contains(Atspi.StateType.SHOWING):
        return
    try:
        acts = node.get_n_actions() > 0
    except gi.repository.GLib.Error:
        acts = False
    if states(node).contains(Atspi.StateType.FOCUSABLE) or acts:
        records.append((role(node), (node.get_name() or "").strip(), node.get_description() or ""))
    if role(node) in ITEM_VIEWS:
        return
    for index in range(node.get_child_count()):
        walk(node.get_child_at_index(index), records)


def focused(node):
    if node is None:
        return None
    if states(node).contains(Atspi.StateType.FOCUSED):
        return node
    # Qt marks an item view's current cell, and a tab bar's current tab, focused whether or not the view has
    # the focus: the cells of a view without it are not where the focus is.
    if role(node) in ITEM_VIEWS or role(node) == "page tab list":
        return None
    for index in range(node.get_child_count()):
        found = focused(node.get_child_at_index(index))
        if found is not None:
            return found
    return None


def key(keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=False)
    time.sleep(0.4)


def tab_order(window):
    order = []
    first = focused(window)
    for _ in range(80):
        key("Tab")
        at = focused(window)
        if at is None:
            order.append("(focus left the window)")
            break
        said = f"{role(at)} '{at.get_name() or ''}'"
        if first is not None and at == first and order:
            order.append("back to " + said)
            break
        if first is None:
            first = at
        order.append(said)
    else:
        order.append("(no way back after 80 Tabs)")
    return order


def report(title, window, totals):
    records = []
    walk(window, records)
    unnamed = [r for r in records if not r[1]]
    wrong = [r for r in records if r[0] not in CONTROL_ROLES]
    totals[0] += len(records)
    totals[1] += len(unnamed)
    totals[2] += len(wrong)
    print(f"== {title}: {role(window)} '{window.get_name()}'")
    print(f"   controls {len(records)}, unnamed {len(unnamed)}, wrong role {len(wrong)}")
    for r in unnamed:
        print(f"   unnamed: {r[0]} (description '{r[2]}')")
    for r in wrong:
        print(f"   wrong role: {r[0]} '{r[1]}'")
    print("   Tab: " + " → ".join(tab_order(window)))


def main():
    app = wait_for(application, 30)
    if app is None:
        print("the program is not on the bus", file=sys.stderr)
        return 1
    main_window = wait_for(lambda: next(iter(windows(app)), None), 30)
    time.sleep(2)
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class", "quillex5", "windowactivate"],
                   check=False, capture_output=True)
    totals = [0, 0, 0]
    report("collection window", main_window, totals)
    for title, keys in (("Settings", "ctrl+comma"), ("Add from the web", "ctrl+shift+n")):
        before = {w.get_name() for w in windows(app)}
        key(keys)
        opened = wait_for(lambda: next((w for w in windows(app) if w.get_name() not in before), None), 10)
        if opened is None:
            print(f"== {title}: did not open")
            continue
        time.sleep(1)
        report(title, opened, totals)
        key("Escape")
        wait_for(lambda: opened.get_name() not in {w.get_name() for w in windows(app)}, 5)
    print(f"== total: controls {totals[0]}, unnamed {totals[1]}, wrong role {totals[2]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
