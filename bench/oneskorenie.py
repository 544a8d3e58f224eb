#!/usr/bin/env python3
"""How soon the closing wait ends after the last byte of what ends it, at a pseudo-terminal.

A whole key must end it at once; Esc alone, an unmarked paste and the rest behind a marked paste's
closing mark once nothing more has come for the time given to the rest of a key. Each is timed
RUNS times (default 20); the median and the worst are printed, and the script fails when a median
passes its bound. The suite does not judge these times: a busy machine would decide them there.

Usage: bench/oneskorenie.py PROGRAM [RUNS]
"""
import os
import pty
import select
import statistics
import sys
import termios
import time

program = sys.argv[1]
behov = int(sys.argv[2]) if len(sys.argv) > 2 else 20

# What ends the wait, and the median it must end within after the last byte, in ms.
PRIPADY = [
    ("a letter", [b"q"], 50),
    ("an arrow key", [b"\x1b[A"], 50),
    ("Esc alone", [b"\x1b"], 350),
    ("an unmarked paste", [b"echo LEAK1\r", b"echo LEAK2\r"], 350),
    ("a marked paste", [b"\x1b[200~echo LEAK1\r", b"echo LEAK2\r\x1b[201~"], 350),
]


def citaj_kym(fd, koniec_textu, obrazovka=b"", limit=10.0):
    koniec = time.monotonic() + limit
    while not obrazovka.endswith(koniec_textu):
        zostava = koniec - time.monotonic()
        if zostava <= 0:
            raise SystemExit(f"the program showed no {koniec_textu!r}: {obrazovka[-200:]!r}")
        if select.select([fd], [], [], zostava)[0]:
            obrazovka += os.read(fd, 65536).replace(b"\x1b[?2004h", b"").replace(b"\x1b[?2004l", b"")
    return obrazovka


def jeden_beh(kusy):
    """The ms from the last piece written to the prompt's line ended."""
    pid, pani = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm"
        os.execv(program, [program])
    try:
        for odpoved in (b"Chorvatsko", b"7", b"Bratislava", b"Split"):
            os.write(pani, odpoved + b"\r")
        obrazovka = citaj_kym(pani, b". . .")
        while termios.tcgetattr(pani)[3] & termios.ICANON:
            time.sleep(0.001)
        for i, kus in enumerate(kusy):
            if i:
                time.sleep(0.05)
            os.write(pani, kus)
        posledny = time.monotonic()
        citaj_kym(pani, b". . .\r\n", obrazovka)
        return (time.monotonic() - posledny) * 1000
    finally:
        os.close(pani)
        os.waitpid(pid, 0)


zlyhalo = False
for nazov, kusy, hranica in PRIPADY:
    casy = [jeden_beh(kusy) for _ in range(behov)]
    median = statistics.median(casy)
    zlyhalo |= median > hranica
    print(f"{nazov:>18}: {median:6.1f} ms median, {max(casy):6.1f} ms worst of {behov}; at most {hranica} ms")
sys.exit(1 if zlyhalo else 0)
