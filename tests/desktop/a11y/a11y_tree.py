#!/usr/bin/env python3
"""Reads the running program's windows through AT-SPI, as a screen reader does, and checks what a
user who cannot see the screen is told:

  names        every control of the main window, the Additional Options dialog and the About box
               has a name, its own or its label's, that is not one of its values;
  combo labels the drop-downs of the main window can be told apart by their labels;
  row reason   the cells of the "Error" row carry the row's reason as their description;
  separators   the separator lines of the Output Format list are not items to move to;
  cell focus   a cell of the file list says "focused" only while the list has the focus;
  about links  the About box's links take the keyboard focus.

Every check runs and reports; the exit status is 1 when any of them found a fault. run_a11y.sh
starts the program (with two files on its command line, one of them unreadable) and then this.
"""

import argparse
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

# The roles of controls a user works with, which a screen reader announces by name.
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_PROGRESS_BAR,
    pyatspi.ROLE_LINK,
}
# What lies inside these is their own content (a drop-down's entries, a table's cells, menus),
# not further controls of the window.
OPAQUE = {
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_MENU_BAR,
    pyatspi.ROLE_MENU,
    pyatspi.ROLE_POPUP_MENU,
}
# The main window's drop-downs: Output Format, four video and four audio settings.
MAIN_COMBOS = 9
# The About box's two links, blanks aside.
ABOUT_LINKS = ("Visit Marvex for More Softwares", "Contact Support Department")
SEPARATOR = re.compile(r"^\s*-{3,}\s*$")
WAIT_SECONDS = 30


class SetupError(Exception):
    """The program did not get to where a check can look."""


def wait_for(what, probe, seconds=WAIT_SECONDS):
    """Polls `probe` until it gives a true value and returns that; SetupError after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except GLib.Error:
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            raise SetupError(f"{what} did not come within {seconds} s")
        time.sleep(0.1)


def has(obj, state):
    return obj.getState().contains(state)


def children(obj):
    return [c for c in (obj.getChildAtIndex(i) for i in range(obj.childCount)) if c is not None]


def walk(obj):
    """The object and what lies under it, without going into OPAQUE controls."""
    yield obj
    if obj.getRole() in OPAQUE:
        return
    for child in children(obj):
        yield from walk(child)


def clean(text):
    return " ".join((text or "").split())


def describe(obj):
    """How a failure names a control: its role, name, hint, and place in its window."""
    text = f"{obj.getRoleName()} {obj.name!r}"
    if obj.description:
        text += f" (hint {obj.description!r})"
    try:
        box = obj.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        text += f" at {box.x},{box.y}"
    except NotImplementedError:
        pass
    return text


def labels(obj):
    """The labels a "labelled-by" relation points at (a group box's frame is not a label)."""
    found = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
            continue
        for i in range(relation.getNTargets()):
            target = relation.getTarget(i)
            if target is not None and target.getRole() == pyatspi.ROLE_LABEL:
                found.append(target)
    return found


def combo_entries(combo):
    entries = []
    for child in children(combo):
        if child.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_MENU):
            entries.extend(children(child))
    return entries


def values(obj):
    """What a control holds or shows as its value, which cannot also be its name."""
    found = set()
    role = obj.getRole()
    if role == pyatspi.ROLE_COMBO_BOX:
        found.update(clean(e.name) for e in combo_entries(obj))
    try:
        found.add(clean(obj.queryText().getText(0, -1)))
    except NotImplementedError:
        pass
    if role in (pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_PROGRESS_BAR):
        try:
            value = obj.queryValue().currentValue
            found.update({f"{value:g}", f"{value}", f"{int(value)}"})
        except NotImplementedError:
            pass
    found.discard("")
    return found


def name_fault(obj):
    """Why a screen reader has nothing to call the control by; None when it has."""
    taken = values(obj)
    own = clean(obj.name)
    if own and own not in taken:
        return None
    for label in labels(obj):
        if clean(label.name) and clean(label.name) not in taken:
            return None
    if own:
        return f"its name {own!r} is its own value, and no label names it"
    return "it has no name and no label names it"


def name_faults(window, where):
    faults = []
    for obj in walk(window):
        if obj.getRole() in INTERACTIVE and has(obj, pyatspi.STATE_VISIBLE):
            fault = name_fault(obj)
            if fault:
                faults.append(f"{where}: {describe(obj)}: {fault}")
    return faults


# ----------------------------------------------------------------------------------------------
# The checks. Each returns its faults, a line each.


def check_combo_labels(main):
    combos = [
        o
        for o in walk(main)
        if o.getRole() == pyatspi.ROLE_COMBO_BOX and has(o, pyatspi.STATE_VISIBLE)
    ]
    if len(combos) < MAIN_COMBOS:
        return [f"expected {MAIN_COMBOS} drop-downs in the main window, found {len(combos)}"]
    faults = []
    seen = {}
    for combo in combos:
        names = [clean(label.name) for label in labels(combo) if clean(label.name)]
        if not names:
            faults.append(f"{describe(combo)} has no label")
            continue
        if names[0] in seen:
            faults.append(
                f"{describe(combo)} and {describe(seen[names[0]])} have the same label {names[0]!r}"
            )
        seen.setdefault(names[0], combo)
    return faults


def table_of(main):
    tables = [o for o in walk(main) if o.getRole() == pyatspi.ROLE_TABLE]
    if len(tables) != 1:
        raise SetupError(f"expected one table in the main window, found {len(tables)}")
    return tables[0]


def rows_of(table):
    """The cells of each row, through the table interface."""
    grid = table.queryTable()
    return [
        [grid.getAccessibleAt(r, c) for c in range(grid.nColumns)] for r in range(grid.nRows)
    ]


def check_row_reason(table):
    rows = rows_of(table)
    failed = [i for i, row in enumerate(rows) if any(cell.name == "Error" for cell in row)]
    if not failed:
        return ["no row of the file list reads \"Error\" (the unreadable file's row)"]
    faults = []
    reason = ""
    for cell in rows[failed[0]]:
        if not clean(cell.description):
            faults.append(f"cell {cell.name!r} of the \"Error\" row has no description")
        elif clean(cell.description) == clean(cell.name):
            faults.append(f"cell {cell.name!r} of the \"Error\" row only repeats its text")
        else:
            reason = reason or clean(cell.description)
    # The reason is the row's own: the readable file's row does not carry it.
    for row in (row for i, row in enumerate(rows) if i not in failed):
        for cell in row:
            if reason and reason in clean(cell.description):
                faults.append(
                    f"cell {cell.name!r} of another row carries the \"Error\" row's reason"
                )
    return faults


def output_format_combo(main):
    """The drop-down whose list holds separator lines: Output Format's."""
    for combo in walk(main):
        if combo.getRole() == pyatspi.ROLE_COMBO_BOX and any(
            SEPARATOR.match(e.name or "") for e in combo_entries(combo)
        ):
            return combo
    return None


def check_separators(main):
    combo = output_format_combo(main)
    if combo is None:
        return ["no drop-down of the main window lists separator lines (Output Format's does)"]
    entries = combo_entries(combo)
    faults = []
    for index, entry in enumerate(entries):
        offered = [
            pyatspi.stateToString(s)
            for s in (pyatspi.STATE_FOCUSABLE, pyatspi.STATE_SELECTABLE)
            if has(entry, s)
        ]
        if SEPARATOR.match(entry.name or ""):
            if offered:
                faults.append(
                    f"Output Format entry {index}, a separator line, is {', '.join(offered)}"
                )
        elif not has(entry, pyatspi.STATE_SELECTABLE):
            faults.append(f"Output Format entry {index} {clean(entry.name)!r} is not selectable")
    return faults


def focused_cells(table):
    return [cell for row in rows_of(table) for cell in row if has(cell, pyatspi.STATE_FOCUSED)]


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True)


def activate(pid, window):
    """Gives the window the X input focus, as a click on it would: there is no window manager to
    do that for a new window, and a control takes the focus only in the active window."""
    if has(window, pyatspi.STATE_ACTIVE):
        return
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", f"^{window.name}$"],
        capture_output=True,
        text=True,
    )
    for wid in found.stdout.split():
        xdotool("windowfocus", "--sync", wid)
    wait_for(
        f"the {window.name!r} window to become active",
        lambda: has(window, pyatspi.STATE_ACTIVE),
    )


def check_cell_focus(pid, main, table):
    activate(pid, main)
    # A click on a row (beside its check box) gives the list the focus and makes that row current.
    cell = rows_of(table)[0][1]
    box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", "--sync", box.x + box.width // 2, box.y + box.height // 2, "click", "1")
    wait_for("the keyboard focus on the file list", lambda: has(table, pyatspi.STATE_FOCUSED))
    faults = []
    if not focused_cells(table):
        faults.append("while the file list has the focus none of its cells reports focused")
    # Then the focus moves on to a button.
    button = next(o for o in walk(main) if o.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    button.queryComponent().grabFocus()
    wait_for(
        f"the keyboard focus on {describe(button)}",
        lambda: has(button, pyatspi.STATE_FOCUSED),
    )
    for cell in focused_cells(table):
        faults.append(
            f"cell {cell.name!r} of the file list reports focused"
            f" while {describe(button)} has the focus"
        )
    return faults


def walk_menus(obj):
    """Every object under `obj`, menus and their items included."""
    yield obj
    for child in children(obj):
        yield from walk_menus(child)


def menu_item(main, caption):
    for obj in walk_menus(main):
        if obj.getRole() == pyatspi.ROLE_MENU_ITEM and clean(obj.name) == caption:
            return obj
    raise SetupError(f"no menu item {caption!r} in the main window's menu bar")


def press(obj, waits=True):
    """Runs the control's press action. A command that opens a modal window answers only once
    that window closes: with waits=False the call does not wait for that answer."""
    action = obj.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    index = next((names.index(n) for n in ("press", "click", "activate") if n in names), None)
    if index is None:
        raise SetupError(f"{describe(obj)} has no press action (it has {names})")
    if waits:
        action.doAction(index)
        return
    Atspi.set_timeout(500, 500)
    try:
        action.doAction(index)
    except GLib.Error:
        pass
    finally:
        # The library's own defaults.
        Atspi.set_timeout(800, 15000)


def dialog(app, title):
    for window in children(app):
        if window.getRole() == pyatspi.ROLE_DIALOG and clean(window.name) == title:
            if has(window, pyatspi.STATE_SHOWING):
                return window
    return None


def check_dialogs(app, main):
    press(menu_item(main, "Set Additional Options"))
    options = wait_for("the Additional Options dialog", lambda: dialog(app, "Additional Options"))
    faults = name_faults(options, "Additional Options")

    press(menu_item(main, "About"), waits=False)
    about = wait_for("the About box", lambda: dialog(app, "About"))
    faults += name_faults(about, "About")
    links = {}
    for obj in walk(about):
        role = obj.getRole()
        if role in (pyatspi.ROLE_LABEL, pyatspi.ROLE_LINK) and clean(obj.name) in ABOUT_LINKS:
            links[clean(obj.name)] = obj
    for caption in ABOUT_LINKS:
        link = links.get(caption)
        if link is None:
            faults.append(f"About: no link {caption!r}")
        elif not has(link, pyatspi.STATE_FOCUSABLE):
            faults.append(f"About: the link {describe(link)} does not take the keyboard focus")
    return faults


# ----------------------------------------------------------------------------------------------


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.get_process_id() == pid:
            return app
    return None


def main_window(app):
    for window in children(app):
        if window.getRole() == pyatspi.ROLE_FRAME and has(window, pyatspi.STATE_SHOWING):
            return window
    return None


def rows_added(main):
    """The main window once both files of the command line have their rows."""
    table = table_of(main)
    return len(rows_of(table)) >= 2 and any(
        cell.name == "Error" for row in rows_of(table) for cell in row
    )


def run(pid):
    app = wait_for("the program on the accessibility bus", lambda: find_application(pid))
    main = wait_for("the main window", lambda: main_window(app))
    wait_for("the rows of the two files", lambda: rows_added(main))
    table = table_of(main)

    checks = [
        ("names of the main window's controls", lambda: name_faults(main, "main window")),
        ("drop-downs told apart by their labels", lambda: check_combo_labels(main)),
        ("the \"Error\" row's reason in its cells", lambda: check_row_reason(table)),
        ("Output Format separator lines", lambda: check_separators(main)),
        ("cell focus follows the list's focus", lambda: check_cell_focus(pid, main, table)),
        ("Additional Options and About", lambda: check_dialogs(app, main)),
    ]
    failed = 0
    for title, check in checks:
        try:
            faults = check()
        except SetupError as error:
            faults = [f"could not check: {error}"]
        print(f"{'ok  ' if not faults else 'FAIL'} {title}")
        for fault in faults:
            print(f"       {fault}")
        failed += bool(faults)
    print(f"{len(checks) - failed} of {len(checks)} checks passed")
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pid", type=int, required=True, help="the program's process id")
    args = parser.parse_args()
    try:
        return run(args.pid)
    except SetupError as error:
        print(f"FAIL {error}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
