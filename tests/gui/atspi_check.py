#!/usr/bin/python3
"""Operates the window program through the desktop's accessibility bus (AT-SPI), by the texts
a user sees: the module buttons, the tip they bring, and the close question.

Run without a desktop:
    xvfb-run -a dbus-run-session -- /usr/bin/python3 tests/gui/atspi_check.py build/src/app/pictavo
Exit status 0 when every step worked."""
import os
import subprocess
import sys
import tempfile
import time

import dbus

ACC = "org.a11y.atspi.Accessible"
ROOT = []
BUTTON = ("push button", "toggle button", "check box")
ACTION = "org.a11y.atspi.Action"


def a11y_bus():
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    return dbus.bus.BusConnection(str(address))


class Node:
    def __init__(self, bus, name, path):
        self.bus, self.name, self.path = bus, str(name), str(path)
        self.obj = bus.get_object(self.name, self.path, introspect=False)

    def prop(self, key):
        return self.obj.Get(ACC, key, dbus_interface="org.freedesktop.DBus.Properties")

    def label(self):
        return str(self.prop("Name"))

    def role(self):
        return str(self.obj.GetRoleName(dbus_interface=ACC))

    def usable(self):
        """Shown and enabled (a window under a modal dialog is not)."""
        low, high = self.obj.GetState(dbus_interface=ACC)
        state = int(low) | (int(high) << 32)
        return bool(state & (1 << 25)) and bool(state & (1 << 8))  # SHOWING, ENABLED

    def children(self):
        return [Node(self.bus, n, p) for n, p in self.obj.GetChildren(dbus_interface=ACC)]

    def press(self):
        self.obj.DoAction(0, dbus_interface=ACTION)

    def walk(self, depth=0):
        yield self
        if depth > 40:
            return
        for child in self.children():
            yield from child.walk(depth + 1)


def wait_for(what, probe, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = probe()
        except dbus.exceptions.DBusException:
            found = None
        if found:
            return found
        time.sleep(0.2)
    if os.environ.get("ATSPI_DUMP"):
        for node in ROOT[0].walk():
            try:
                print(node.role(), repr(node.label()))
            except dbus.exceptions.DBusException:
                pass
    raise SystemExit("not found: " + what)


def find(app, text, role=None):
    for node in app.walk():
        try:
            if node.label() == text and (role is None or node.role() in role) and node.usable():
                return node
        except dbus.exceptions.DBusException:
            continue
    return None


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "build/src/app/pictavo"
    folder = tempfile.mkdtemp()
    os.makedirs(os.path.join(folder, "run"), mode=0o700)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", PICTAVO_LANG="zh_CN",
               XDG_RUNTIME_DIR=os.path.join(folder, "run"), PICTAVO_DATA_DIR=os.path.join(folder, "data"))
    proc = subprocess.Popen([program], env=env)
    bus = a11y_bus()
    registry = Node(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")

    def app_node():
        for child in registry.children():
            if child.label().lower() == "pictavo":
                return child
        return None

    app = wait_for("the program on the accessibility bus", app_node)
    ROOT.append(app)
    def state(node):
        low, high = node.obj.GetState(dbus_interface=ACC)
        return int(low) | (int(high) << 32)

    def answer_tip_if_any():
        # A module that is not built yet answers with a tip; its OK closes it.
        tip = find(app, "初始化模块失败")
        if tip:
            wait_for("the tip's OK", lambda: find(app, "确定", BUTTON)).press()
            print("pressed the tip's OK", flush=True)
        return True

    # The window is up once the module buttons can be used.
    time_limit = time.monotonic() + 30
    while not find(app, "图片转PDF", BUTTON) and time.monotonic() < time_limit:
        answer_tip_if_any()
        time.sleep(0.2)
    button = wait_for("the module button 图片转PDF", lambda: find(app, "图片转PDF", BUTTON))
    button.press()
    print("pressed the module button 图片转PDF", flush=True)
    wait_for("the switch or its refusal",
             lambda: find(app, "初始化模块失败") or (state(button) & (1 << 4)))  # CHECKED
    answer_tip_if_any()
    wait_for("the caption's close button", lambda: find(app, "关闭", BUTTON)).press()
    print("pressed the caption's close button", flush=True)
    question = wait_for("the close question", lambda: find(app, "是否关闭客户端?"))
    print("found", question.label())
    wait_for("the question's OK", lambda: find(app, "确定", BUTTON)).press()
    code = proc.wait(timeout=20)
    print("program ended with", code)
    return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
