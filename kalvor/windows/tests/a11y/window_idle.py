#!/usr/bin/python3
"""Waits until a program's window on the X server has taken all the input sent to it so far and
has painted what that input changed.

The window is sent _NET_WM_PING, which the program answers on the root window once its event
loop reaches the message, that is after every event that the server queued for it before; a
second ping after the first answer lets the repaint that the input asked for come first. Then
the window's picture, with its frame, is read until two readings a tenth of a second apart are the same (a text
cursor blinks every half second, so such a pair always comes).

Usage: window_idle.py WINDOW [SECONDS]  (WINDOW as xdotool prints it; at most SECONDS, 30)
Exit status 0 once idle; 1, saying why, when the window is gone or the time is up.
"""

import sys
import time

from Xlib import X, display, error, protocol


def main():
    window_id = int(sys.argv[1], 0)
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 30.0)
    server = display.Display()
    root = server.screen().root
    # Qt answers to the root window for the clients that watch its structure.
    root.change_attributes(event_mask=X.StructureNotifyMask)
    window = server.create_resource_object("window", window_id)
    protocols = server.intern_atom("WM_PROTOCOLS")
    ping = server.intern_atom("_NET_WM_PING")

    def gone(why):
        print("window_idle: the window %#x %s" % (window_id, why), file=sys.stderr)
        sys.exit(1)

    for token in (0x4B1D0001, 0x4B1D0002):
        message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                               data=(32, [ping, token, window_id, 0, 0]))
        try:
            window.send_event(message, event_mask=0)
            server.flush()
        except error.XError:
            gone("is gone")
        while True:
            while server.pending_events():
                event = server.next_event()
                if (event.type == X.ClientMessage and event.client_type == protocols
                        and event.data[1][0] == ping and event.data[1][1] == token):
                    break
            else:
                if time.monotonic() > deadline:
                    gone("did not answer a ping")
                time.sleep(0.01)
                continue
            break

    # The window with the window manager's frame around it, as a screenshot takes it.
    framed = window
    try:
        while True:
            parent = framed.query_tree().parent
            if parent.id in (0, root.id):
                break
            framed = parent
    except error.XError:
        gone("is gone")
    previous = None
    while True:
        try:
            geometry = framed.get_geometry()
            picture = framed.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap,
                                       0xFFFFFFFF).data
        except error.BadMatch:
            return 0  # partly off the screen: the answered pings are all there is to wait for
        except error.XError:
            gone("cannot be read")
        if picture == previous:
            return 0
        if time.monotonic() > deadline:
            gone("did not stop changing")
        previous = picture
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
