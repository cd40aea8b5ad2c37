# The person in front of the keyring's unlock prompt, for tests: the
# keyring's own prompt protocol answered by the prompter that the GNOME
# crypto UI library ships for tests, on the session bus of the environment.
# It prints its bus name ("name :1.4"), then reads commands, one a line:
#   answer <password> <delay ms>   the next prompt is answered with the
#                                  password, after staying open that long
#   state                          prints "prompting <0|1> expecting <0|1>"
# and prints "opened" / "closed" as a prompt opens and closes. It ends with
# its standard input.
import ctypes
import sys
import threading
import time

gcr = ctypes.CDLL("libgcr-base-3.so.1")
gcr.gcr_mock_prompter_start.restype = ctypes.c_char_p
gcr.gcr_mock_prompter_is_prompting.restype = ctypes.c_int
gcr.gcr_mock_prompter_is_expecting.restype = ctypes.c_int

name = gcr.gcr_mock_prompter_start()
print("name", name.decode(), flush=True)
lock = threading.Lock()
done = threading.Event()


def watch():
    open_now = False
    while not done.is_set():
        with lock:
            prompting = bool(gcr.gcr_mock_prompter_is_prompting())
        if prompting != open_now:
            open_now = prompting
            print("opened" if prompting else "closed", flush=True)
        time.sleep(0.02)


threading.Thread(target=watch, daemon=True).start()
for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    with lock:
        if parts[0] == "answer" and len(parts) == 3:
            gcr.gcr_mock_prompter_set_delay_msec(ctypes.c_uint(int(parts[2])))
            gcr.gcr_mock_prompter_expect_password_ok(parts[1].encode(), None)
            print("expecting", flush=True)
        elif parts[0] == "state":
            print("prompting", gcr.gcr_mock_prompter_is_prompting(), "expecting",
                  gcr.gcr_mock_prompter_is_expecting(), flush=True)
done.set()
gcr.gcr_mock_prompter_stop()
