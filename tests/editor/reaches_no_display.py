"""Checks that the unit tests reach no X server, even where one runs at $DISPLAY.

A stand-in X server listens at a free display number (Linux's abstract socket, the first place
Xlib tries), refuses every client by closing the connection, and counts them. The unit tests that
build, paint and drive the editor then run with DISPLAY pointing at it: none of them may connect.

usage: reaches_no_display.py UNIT_TEST_EXECUTABLE [GTEST_FILTER]
"""

import os
import socket
import subprocess
import sys
import threading


def listen_at_free_display():
    for number in range(64, 1000):
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            server.bind(f"\0/tmp/.X11-unix/X{number}")
        except OSError:
            server.close()
            continue
        server.listen(16)
        return server, number
    sys.exit("no free display number between 64 and 999")


def count_clients(server, clients):
    while True:
        try:
            connection, _ = server.accept()
        except OSError:
            return
        clients.append(1)
        connection.close()


def main():
    executable = sys.argv[1]
    test_filter = sys.argv[2] if len(sys.argv) > 2 else "*"
    server, number = listen_at_free_display()
    clients = []
    threading.Thread(target=count_clients, args=(server, clients), daemon=True).start()

    environment = dict(os.environ, DISPLAY=f":{number}")
    result = subprocess.run([executable, f"--gtest_filter={test_filter}", "--gtest_brief=1"],
                            env=environment, check=False)
    server.shutdown(socket.SHUT_RDWR)
    server.close()

    if result.returncode != 0:
        sys.exit(f"the tests failed (exit status {result.returncode})")
    if clients:
        sys.exit(f"the tests connected {len(clients)} time(s) to the X server at :{number}")
    print(f"no connection to the X server at :{number}")


if __name__ == "__main__":
    main()
