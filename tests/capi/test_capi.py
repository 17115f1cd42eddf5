#!/usr/bin/env python3
"""The flat C interface from Python: ctypes against libtdconnect.so, the modem simulator behind
the port (standard library only).

    test_capi.py --library build/native/libtdconnect.so --modemsim build/native/tools/modemsim/modemsim
"""
import argparse
import ctypes
import os
import socket
import subprocess
import sys
import threading
import time
import unittest

TDC_OK, TDC_E_REFUSED, TDC_E_BUFFER, TDC_E_ARGUMENT = 0, -1, -3, -4
STATE_INIT, STATE_NOT_READY, STATE_STANDBY = -1, 0, 1
CN_NET_STATUS = 0x200000
CN_MESSAGE_CHANGED = 0x200002
CN_DEVICE_READY = 0x200005
CN_SMS_SENT = 0x200010
CN_SMS_ARRIVED = 0x200011
CN_SMS_STORED = 0x200012
CN_CMS_ERROR = 0x200028

MSG_NO_DEVICE = "无设备"
MSG_READY = "初始化完成"

# An SMS-DELIVER from +8613912345678, UCS2 "短信测试 ok" (the form the SIM keeps).
DELIVER_PDU = ("0891683108100005F0040D91683119325476F800084210229145130012"
               "77ED4FE16D4B8BD5002000200020006F006B")
DELIVER_TEXT = "短信测试   ok"

# Real-time limits, generous for loaded machines.
READY_S = 30
EVENT_S = 20

ARGS = None
LIB = None

NOTIFY = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int)

MODEM_TEXT = 512


class TdcModemInfo(ctypes.Structure):
    _fields_ = [("cbSize", ctypes.c_int)] + [(name, ctypes.c_char * MODEM_TEXT) for name in (
        "szDeviceName", "szDisplayName", "szManufacturer", "szProduct", "szAtPort", "szAtPath",
        "szDataPort", "szDataPath", "szSerial", "szLocation", "szSelect")] + [
            ("bIncomplete", ctypes.c_int)]


def load_library(path):
    lib = ctypes.CDLL(path)
    handle = ctypes.c_void_p
    c_int, c_char_p, c_wchar_p = ctypes.c_int, ctypes.c_char_p, ctypes.c_wchar_p
    int_p = ctypes.POINTER(c_int)
    signatures = {
        "TdcVersion": (c_char_p, []),
        "TdcCreate": (handle, []),
        "TdcRelease": (None, [handle]),
        "TdcSetCallback": (c_int, [handle, NOTIFY, ctypes.c_void_p]),
        "TdcOpenDevice": (c_int, [handle]),
        "TdcConnect": (c_int, [handle]),
        "TdcDisconnect": (c_int, [handle]),
        "TdcReleaseDevice": (c_int, [handle]),
        "TdcResumeDevice": (c_int, [handle]),
        "TdcGetState": (c_int, [handle]),
        "TdcRadioOff": (c_int, [handle]),
        "TdcStartDiagnose": (c_int, [handle, c_int]),
        "TdcQueueAtCommand": (c_int, [handle, c_char_p]),
        "TdcOnModemLine": (c_int, [handle, c_char_p]),
        "TdcSendSms": (c_int, [handle, c_char_p, c_char_p]),
        "TdcSendSmsW": (c_int, [handle, c_wchar_p, c_wchar_p]),
        "TdcReadSms": (c_int, [handle, c_int]),
        "TdcGetSms": (c_int, [handle, c_int, c_char_p, c_int, c_char_p, c_int, c_char_p, c_int,
                              int_p]),
        "TdcGetSmsW": (c_int, [handle, c_int, c_wchar_p, c_int, c_wchar_p, c_int, c_wchar_p,
                               c_int, int_p]),
        "TdcSetProperty": (c_int, [handle, c_char_p, c_char_p]),
        "TdcSetPropertyW": (c_int, [handle, c_wchar_p, c_wchar_p]),
        "TdcGetProperty": (c_int, [handle, c_char_p, c_char_p, c_int, int_p]),
        "TdcGetPropertyW": (c_int, [handle, c_wchar_p, c_wchar_p, c_int, int_p]),
        "TdcSetPropertyInt": (c_int, [handle, c_char_p, c_int]),
        "TdcGetPropertyInt": (c_int, [handle, c_char_p, int_p]),
        "TdcGetNetworkPropertyInt": (c_int, [handle, c_int, c_char_p, int_p]),
        "TdcGetNetworkProperty": (c_int, [handle, c_int, c_char_p, c_char_p, c_int, int_p]),
        "TdcListModems": (c_int, [ctypes.POINTER(TdcModemInfo), c_int]),
        "TdcSelectModem": (c_int, [c_char_p]),
    }
    for name, (restype, argtypes) in signatures.items():
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = argtypes
    return lib


class Simulator:
    """The modemsim command, its ports in the environment the component reads."""

    def __init__(self, *options):
        self.proc = subprocess.Popen([ARGS.modemsim, *options], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True)
        ports = {}
        while len(ports) < 3:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the simulator did not start")
            key, _, value = line.strip().partition(" ")
            ports[key] = value
        os.environ["TDCONNECT_MODEM_PORT"] = ports["AT"]
        os.environ["TDCONNECT_MODEM_DATA_PORT"] = ports["DATA"]
        os.environ["TDCONNECT_MODEM_NAME"] = "TD Test Modem"
        self.control = socket.create_connection(("127.0.0.1", int(ports["CONTROL"])), timeout=30)
        self.reader = self.control.makefile("r", encoding="utf-8", newline="\n")

    def command(self, line):
        self.control.sendall((line + "\n").encode())
        return self.reader.readline().strip()

    def listing(self, line):
        self.control.sendall((line + "\n").encode())
        rows = []
        while True:
            row = self.reader.readline().strip()
            if row == "END" or not row:
                return rows
            rows.append(row)

    def close(self):
        self.reader.close()
        self.control.close()
        self.proc.stdin.close()  # the simulator ends with its stdin
        self.proc.stdout.close()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Recorder:
    """The callback: every notification in order, with the thread it ran on."""

    def __init__(self):
        self.lock = threading.Condition()
        self.seen = []
        self.threads = set()
        self.callback = NOTIFY(self._on_notify)  # kept alive as long as the object

    def _on_notify(self, context, msg, wparam, lparam):
        with self.lock:
            self.seen.append((msg, wparam, lparam, context))
            self.threads.add(threading.get_ident())
            self.lock.notify_all()

    def mark(self):
        with self.lock:
            return len(self.seen)

    def wait_for(self, msg, wparam=None, lparam=None, start=0, timeout=EVENT_S):
        def match():
            for entry in self.seen[start:]:
                if entry[0] == msg and wparam in (None, entry[1]) and lparam in (None, entry[2]):
                    return entry
            return None

        with self.lock:
            self.lock.wait_for(lambda: match() is not None, timeout)
            return match()


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.01)
    return condition()


def get_text(conn, key):
    """A text property through the size protocol: ask, then read with exactly that room."""
    needed = ctypes.c_int(-1)
    result = LIB.TdcGetProperty(conn, key.encode(), None, 0, ctypes.byref(needed))
    if result == TDC_E_REFUSED:
        return None
    buffer = ctypes.create_string_buffer(needed.value)
    result = LIB.TdcGetProperty(conn, key.encode(), buffer, needed.value, None)
    return buffer.value.decode() if result == TDC_OK else None


def get_sms(conn, index):
    needed = (ctypes.c_int * 3)(-1, -1, -1)
    result = LIB.TdcGetSms(conn, index, None, 0, None, 0, None, 0, needed)
    if result != TDC_E_BUFFER:
        return result, None
    buffers = [ctypes.create_string_buffer(n) for n in needed]
    result = LIB.TdcGetSms(conn, index, buffers[0], needed[0], buffers[1], needed[1], buffers[2],
                           needed[2], None)
    return result, tuple(b.value.decode() for b in buffers)


class CInterfaceWithoutModem(unittest.TestCase):
    def setUp(self):
        self.conn = LIB.TdcCreate()
        self.assertTrue(self.conn)

    def tearDown(self):
        LIB.TdcRelease(self.conn)

    def test_new_object_as_the_factory_builds_it(self):
        self.assertEqual(LIB.TdcVersion().decode().split(".")[0], "1")
        self.assertEqual(LIB.TdcGetState(self.conn), STATE_INIT)
        self.assertEqual(get_text(self.conn, "MobileMessage"), MSG_NO_DEVICE)
        wide = ctypes.create_unicode_buffer(16)
        self.assertEqual(LIB.TdcGetPropertyW(self.conn, "MobileNetStr", wide, 16, None), TDC_OK)
        self.assertEqual(wide.value, "23")
        value = ctypes.c_int(99)
        self.assertEqual(LIB.TdcGetNetworkPropertyInt(self.conn, 2, b"Status", ctypes.byref(value)),
                         TDC_OK)
        self.assertEqual(value.value, -1)

    def test_texts_cross_in_both_forms_and_every_size_is_told(self):
        cases = [("MobileApn", "cmnet"), ("MobileUserName", "用户名"), ("MobilePassword", ""),
                 ("HostNote", "emoji \U0001F4F6 and 中文")]
        for key, value in cases:
            with self.subTest(key=key):
                self.assertEqual(LIB.TdcSetPropertyW(self.conn, key, value), TDC_OK)
                self.assertEqual(get_text(self.conn, key), value)
                size = len(value.encode()) + 1
                needed = ctypes.c_int(-1)
                short = ctypes.create_string_buffer(b"\x7f" * size)
                self.assertEqual(LIB.TdcGetProperty(self.conn, key.encode(), short, size - 1,
                                                    ctypes.byref(needed)),
                                 TDC_E_BUFFER)
                self.assertEqual(needed.value, size)
                # Emptied where there is room; a buffer of size 0 is not touched.
                self.assertEqual(short.raw[0], 0 if size > 1 else 0x7f)

    def test_info_lines_are_taken_once_and_only_when_they_fit(self):
        LIB.TdcSetProperty(self.conn, b"MobileInfo", "正在拨号".encode())
        LIB.TdcSetProperty(self.conn, b"MobileInfo", b"line 2")
        needed = ctypes.c_int(0)
        small = ctypes.create_string_buffer(4)
        self.assertEqual(LIB.TdcGetProperty(self.conn, b"MobileInfo", small, 4, ctypes.byref(needed)),
                         TDC_E_BUFFER)
        self.assertEqual(needed.value, 13)
        self.assertEqual(get_text(self.conn, "MobileInfo"), "正在拨号")
        self.assertEqual(get_text(self.conn, "MobileInfo"), "line 2")
        self.assertIsNone(get_text(self.conn, "MobileInfo"))

    def test_callback_gets_its_context_and_may_release_its_own_object(self):
        done = threading.Event()
        context = ctypes.c_void_p(0x5EED)

        def release_inside(ctx, msg, wparam, lparam):
            if msg == CN_SMS_ARRIVED:
                self.assertEqual(ctx, 0x5EED)
                self.assertEqual((wparam, lparam), (7, 7))
                LIB.TdcRelease(self.conn)
                done.set()

        callback = NOTIFY(release_inside)
        LIB.TdcSetCallback(self.conn, callback, context)
        self.assertEqual(LIB.TdcOnModemLine(self.conn, b'+CMTI: "SM",7'), TDC_OK)
        self.assertTrue(done.wait(EVENT_S))
        self.conn = None  # released by the callback; TdcRelease(NULL) in tearDown does nothing


class CInterfaceAgainstTheSimulator(unittest.TestCase):
    def setUp(self):
        self.sim = Simulator()
        self.rec = Recorder()
        self.conn = LIB.TdcCreate()
        self.assertEqual(LIB.TdcSetCallback(self.conn, self.rec.callback, None), TDC_OK)

    def tearDown(self):
        LIB.TdcRelease(self.conn)
        self.sim.close()

    def open_to_standby(self):
        self.assertEqual(LIB.TdcOpenDevice(self.conn), TDC_OK)
        self.assertTrue(wait_until(lambda: LIB.TdcGetState(self.conn) == STATE_STANDBY, READY_S),
                        "standby, state %d" % LIB.TdcGetState(self.conn))
        self.assertIsNotNone(self.rec.wait_for(CN_DEVICE_READY, 3, 1))
        self.assertTrue(wait_until(lambda: get_text(self.conn, "MobileMessage") == MSG_READY,
                                   EVENT_S))

    def test_standby_with_the_modem_identity(self):
        self.open_to_standby()
        self.assertIsNotNone(self.rec.wait_for(CN_NET_STATUS, 3, STATE_STANDBY))
        self.assertEqual(get_text(self.conn, "MobileImem"), "861234567890123")
        self.assertEqual(get_text(self.conn, "MobileCimi"), "460001234567890")
        # The POSIX port table names the discovered tty as a COM port, as Windows would.
        self.assertRegex(get_text(self.conn, "MobileAtComm"), r"^COM[0-9]+$")
        # Every notification came on one thread, not Python's main thread.
        self.assertEqual(len(self.rec.threads), 1)
        self.assertNotIn(threading.get_ident(), self.rec.threads)

    def test_the_listed_value_opens_the_modem_it_names(self):
        # The simulator as the second of two modems, the first one's tty absent: the value the
        # list gives for the simulator's modem leads the object to it.
        saved = {name: os.environ.get(name) for name in (
            "TDCONNECT_MODEM_PORT", "TDCONNECT_MODEM_DATA_PORT", "TDCONNECT_MODEM2_PORT",
            "TDCONNECT_MODEM2_DATA_PORT", "TDCONNECT_MODEM2_NAME", "TDCONNECT_SYSFS_ROOT")}
        sim_at = saved["TDCONNECT_MODEM_PORT"]
        try:
            os.environ["TDCONNECT_MODEM2_PORT"] = sim_at
            os.environ["TDCONNECT_MODEM2_DATA_PORT"] = saved["TDCONNECT_MODEM_DATA_PORT"]
            os.environ["TDCONNECT_MODEM2_NAME"] = os.environ["TDCONNECT_MODEM_NAME"]
            os.environ["TDCONNECT_MODEM_PORT"] = "/dev/tdc-absent-modem"
            del os.environ["TDCONNECT_MODEM_DATA_PORT"]
            os.environ["TDCONNECT_SYSFS_ROOT"] = "/nonexistent/tdc-sysfs"
            count = LIB.TdcListModems(None, 0)
            self.assertEqual(count, 2)
            modems = (TdcModemInfo * count)()
            # A record without its size is refused, not filled at a size the library guesses.
            self.assertEqual(LIB.TdcListModems(modems, count), TDC_E_ARGUMENT)
            modems[0].cbSize = ctypes.sizeof(TdcModemInfo)
            self.assertEqual(LIB.TdcListModems(modems, count), 2)
            self.assertEqual(modems[1].cbSize, ctypes.sizeof(TdcModemInfo))
            self.assertEqual([m.szAtPath.decode() for m in modems],
                             ["/dev/tdc-absent-modem", sim_at])
            self.assertEqual(modems[1].szDeviceName.decode(), "TD Test Modem #2")
            self.assertEqual(LIB.TdcSelectModem(modems[1].szSelect), 1)
            self.assertEqual(LIB.TdcSetProperty(self.conn, b"MobileModemSelect",
                                                modems[1].szSelect), TDC_OK)
            self.open_to_standby()
            self.assertEqual(get_text(self.conn, "MobileModemName"), "TD Test Modem #2")
        finally:
            for name, value in saved.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value

    def test_a_message_on_the_sim_is_announced_read_and_copied_out(self):
        self.open_to_standby()
        start = self.rec.mark()
        answer = self.sim.command("sms store " + DELIVER_PDU)
        self.assertTrue(answer.startswith("OK "), answer)
        storage = int(answer.split()[1])
        self.assertIsNotNone(self.rec.wait_for(CN_SMS_ARRIVED, storage, storage, start=start))
        self.assertEqual(LIB.TdcReadSms(self.conn, storage), TDC_OK)
        stored = self.rec.wait_for(CN_SMS_STORED, None, 0, start=start)
        self.assertIsNotNone(stored)
        result, fields = get_sms(self.conn, stored[1])
        self.assertEqual(result, TDC_OK)
        self.assertEqual(fields, ("", "8613912345678", DELIVER_TEXT))
        wide = [ctypes.create_unicode_buffer(32) for _ in range(3)]
        self.assertEqual(LIB.TdcGetSmsW(self.conn, stored[1], wide[0], 32, wide[1], 32, wide[2], 32,
                                        None), TDC_OK)
        self.assertEqual(wide[2].value, DELIVER_TEXT)
        self.assertEqual(get_sms(self.conn, stored[1] + 1)[0], TDC_E_REFUSED)

    def test_sending_counts_accepted_and_refused_recipients(self):
        self.open_to_standby()
        start = self.rec.mark()
        self.assertEqual(LIB.TdcSendSmsW(self.conn, "13912345678, 13800000000", "你好"), TDC_OK)
        self.assertIsNotNone(self.rec.wait_for(CN_SMS_SENT, 2, 2, start=start))
        sent = self.sim.listing("sms sent")
        self.assertEqual(len(sent), 2)
        self.assertTrue(all(row.endswith(" 1") for row in sent), sent)
        # The network refuses the next part: the recipient is tried, not accepted.
        self.assertTrue(self.sim.command("sms refuse 500 1").startswith("OK"))
        start = self.rec.mark()
        self.assertEqual(LIB.TdcSendSms(self.conn, b"13912345678", "拒绝".encode()), TDC_OK)
        self.assertIsNotNone(self.rec.wait_for(CN_SMS_SENT, 1, 0, start=start))
        self.assertIsNotNone(self.rec.wait_for(CN_CMS_ERROR, 500, 0, start=start))

    def test_release_during_an_unanswered_send_ends_after_the_wait(self):
        self.open_to_standby()
        self.assertTrue(self.sim.command("silent on").startswith("OK"))
        LIB.TdcSendSms(self.conn, b"13912345678", b"no answer")
        self.assertTrue(wait_until(lambda: int(self.sim.command("count AT+CMGS").split()[1]) > 0,
                                   EVENT_S))
        began = time.monotonic()
        LIB.TdcRelease(self.conn)
        self.conn = None
        # The worker's 16 s wait for "+CMGS" runs out (0.8 s at the test's time scale) before
        # the object can end; nothing is called after the release.
        self.assertLess(time.monotonic() - began, EVENT_S)
        count = self.rec.mark()
        time.sleep(0.2)
        self.assertEqual(self.rec.mark(), count)


def main():
    global ARGS, LIB
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--modemsim", required=True)
    ARGS, rest = parser.parse_known_args()
    os.environ.setdefault("TDCONNECT_TIME_SCALE", "20")
    LIB = load_library(ARGS.library)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
