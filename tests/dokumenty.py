#!/usr/bin/env python3
"""What the README and the manual page show, run against the program and compared.

The session of the README is typed at a pseudo-terminal, question by question; the manual page's
example must be that session, and its scripted run must print it. The failure lines that the two
tables list must be the ones the program has, `--version` and `--help` must begin as the README
says, and a wrong argument must be said as the manual page says. The closing wait is told once,
in the manual page, with the program's own times and request, and the README points there. The prices change from run to
run: each is matched by its range, and the total by their sum. ENVIRONMENT and FILES name what the
program reads and looks at, and the page's date is that of its last change. The install and
release blocks are run by tests/balik.sh.

Usage: tests/dokumenty.py PROGRAM SOURCE_DIR MANUAL_PAGE (the one the build made)
"""
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import termios
import time

program, zdroje, stranka = sys.argv[1], sys.argv[2], sys.argv[3]
readme = open(os.path.join(zdroje, "README.md"), encoding="utf-8").read()
manual = open(stranka, encoding="utf-8").read()
main_cpp = open(os.path.join(zdroje, "src", "main.cpp"), encoding="utf-8").read()
chyby = []


def over(podmienka, co):
    if not podmienka:
        chyby.append(co)


def blok_za(nadpis):
    """The first fenced block after a README heading."""
    za = readme[readme.index(nadpis):]
    return re.search(r"^```\n(.*?)^```$", za, re.M | re.S).group(1)


def bez_roff(text):
    return text.replace("\\-", "-").replace("\\e", "\\")


CENA = re.compile(r"^(nproduktu - (zajazd|letenka) jeho cena: |cena spolu)(\d+)$")
ROZSAH = {"zajazd": (6000, 14999), "letenka": (5000, 12999)}


def zhoduje_sa(ukazane, vystup, kde):
    """Line by line, the prices by their ranges and the total by their sum."""
    riadky, skutocne = ukazane.splitlines(), vystup.splitlines()
    over(len(riadky) == len(skutocne), f"{kde}: {len(skutocne)} lines where the docs show {len(riadky)}:\n{vystup}")
    ceny = {}
    for ocakavany, riadok in zip(riadky, skutocne):
        vzor, naozaj = CENA.match(ocakavany), CENA.match(riadok)
        if vzor and naozaj and vzor.group(1) == naozaj.group(1):
            ceny[naozaj.group(2) or "spolu"] = int(naozaj.group(3))
        else:
            over(ocakavany == riadok, f"{kde}: {riadok!r} where the docs show {ocakavany!r}")
    for produkt, (od, do) in ROZSAH.items():
        over(od <= ceny.get(produkt, -1) <= do, f"{kde}: the {produkt} costs {ceny.get(produkt)}")
    over(ceny.get("spolu") == ceny.get("zajazd", 0) + ceny.get("letenka", 0), f"{kde}: the total is not the sum")


def citaj(fd, kym, limit=10):
    """Reads the terminal until the screen ends with `kym`. The requests to mark pastes that the
    wait sends the terminal show nothing, and are left out."""
    obrazovka = b""
    koniec = time.monotonic() + limit
    while not obrazovka.endswith(kym) and time.monotonic() < koniec:
        if select.select([fd], [], [], 0.1)[0]:
            try:
                obrazovka = re.sub(rb"\x1b\[\?2004[hl]", b"", obrazovka + os.read(fd, 4096))
            except OSError:
                break
    return obrazovka


# The README's session, typed as a user types it: each reply once its question is up.
relacia = blok_za("## A session")
pid, pani = pty.fork()
if pid == 0:
    os.execv(program, [program])
obrazovka = b""
riadky = relacia.splitlines()
for otazka, odpoved in zip(riadky[0:8:2], riadky[1:8:2]):
    obrazovka += citaj(pani, otazka.encode() + b"\r\n")
    os.write(pani, odpoved.encode() + b"\r")
obrazovka += citaj(pani, b". . .")
# A key counts once the wait holds the terminal: what comes before is thrown away.
koniec = time.monotonic() + 10
while termios.tcgetattr(pani)[3] & termios.ICANON and time.monotonic() < koniec:
    time.sleep(0.01)
os.write(pani, b"q")
obrazovka += citaj(pani, b". . .\r\n", 2)
skoncil, stav = os.waitpid(pid, os.WNOHANG)
while skoncil == 0 and time.monotonic() < koniec:
    time.sleep(0.01)
    skoncil, stav = os.waitpid(pid, os.WNOHANG)
if skoncil == 0:
    os.kill(pid, 9)
    os.waitpid(pid, 0)
over(skoncil == pid and os.WIFEXITED(stav) and os.WEXITSTATUS(stav) == 0, f"the session ended with {stav}")
zhoduje_sa(relacia, obrazovka.decode().replace("\r\n", "\n").removesuffix("\n") + "\n", "the README's session")

# The manual page's example is the same session.
priklad = re.search(r"^\.SH EXAMPLE\n.*?^\.RS\n(.*?)^\.RE$", manual, re.M | re.S).group(1)
over(bez_roff(priklad) == relacia, "the manual page's example is not the README's session")

# Its scripted run prints the session without the replies, and a line end for the byte it takes.
skript = re.search(r"^\.B (printf .*\| cestovka)$", manual, re.M).group(1)
with tempfile.TemporaryDirectory() as cesta:
    os.symlink(os.path.abspath(program), os.path.join(cesta, "cestovka"))
    beh = subprocess.run(["sh", "-c", bez_roff(skript)], capture_output=True, text=True,
                         env={**os.environ, "PATH": cesta + os.pathsep + os.environ["PATH"]})
over(beh.returncode == 0 and beh.stderr == "", f"the scripted run: status {beh.returncode}, {beh.stderr!r}")
bez_odpovedi = "\n".join(r for i, r in enumerate(riadky) if not (i < 8 and i % 2)) + "\n"
zhoduje_sa(bez_odpovedi, beh.stdout.removesuffix("\n"), "the manual page's scripted run")

# The failure lines: the README's table, the manual page's and the program's are one list.
tabulka = re.search(r"^\| line \| when \|\n\|---\|---\|\n((?:\|.*\n)+)", readme, re.M).group(1)
v_readme = set(re.findall(r"^\| `([a-z ]+)(?:: \.\.\.)?`", tabulka, re.M))
v_readme |= set(re.findall(r"`([a-z ]+): \.\.\.` \|", tabulka))
diagnostika = re.search(r"^\.SH DIAGNOSTICS\n(.*?)^\.SH ", manual, re.M | re.S).group(1)
v_manuali = set(re.findall(r"^\\fB([a-z]+(?: [a-z]+)+)\\fR", diagnostika, re.M))
v_manuali |= set(re.findall(r"^\\fB[a-z ]+\\fR, \\fB([a-z]+(?: [a-z]+)+)\\fR", diagnostika, re.M))
v_programe = set(re.findall(r'zlyhanie\("([a-z ]+)"', main_cpp)) | set(re.findall(r'vypis\([a-z]+, "([a-z ]+)"\)', main_cpp))
over(v_readme == v_programe, f"the README's failure lines {sorted(v_readme ^ v_programe)} are not the program's")
over(v_manuali == v_programe, f"the manual page's failure lines {sorted(v_manuali ^ v_programe)} are not the program's")

# --version and --help begin as the README says, and a wrong argument is said as the manual page says.
verzia = re.search(r"`cestovka --version` prints `([^`]+)`", readme).group(1)
beh = subprocess.run([program, "--version"], capture_output=True, text=True)
over(beh.returncode == 0 and beh.stdout.splitlines()[0] == verzia, f"--version: {beh.stdout!r}")
beh = subprocess.run([program, "--help"], capture_output=True, text=True)
over(beh.returncode == 0 and beh.stdout.startswith("Pouzitie: cestovka"), f"--help: {beh.stdout!r}")
zly = re.search(r'^\.RI \\\(lq "(cestovka: neznamy argument .*)" \\\(rq$', manual, re.M).group(1)
beh = subprocess.run([program, "arg"], capture_output=True, text=True)
over(beh.returncode == 2 and beh.stderr == bez_roff(zly) + "\n", f"a wrong argument: {beh.stderr!r}")

# The closing wait is told in one place, the manual page's CLOSING WAIT, and the times and the
# request it names are the program's own; the README's section points there and names no time.
cakanie = bez_roff(re.search(r"^\.SH CLOSING WAIT\n(.*?)^\.SH ", manual, re.M | re.S).group(1))
pauza_cpp = open(os.path.join(zdroje, "src", "pauza_posix.cpp"), encoding="utf-8").read()
terminal_cpp = open(os.path.join(zdroje, "src", "terminal_posix.cpp"), encoding="utf-8").read()
cakanie_cpp = open(os.path.join(zdroje, "src", "cakanie_posix.cpp"), encoding="utf-8").read()
na_zvysok = re.search(r"cas_na_zvysok\{(\d+)\}", pauza_cpp).group(1)
kazdych = re.search(r"kazdych_ms = (\d+);", cakanie_cpp).group(1)
ziadost = re.search(r'znacky_zapni = "\\x1b(\[\?\d+h)"', terminal_cpp).group(1)
casy = set(re.findall(r"(\d+) ms", cakanie))
over(casy == {na_zvysok, kazdych},
     f"the manual page's CLOSING WAIT names {sorted(casy)} ms; the program waits {na_zvysok} ms for the rest of a key and looks every {kazdych} ms")
over("ESC " + " ".join(re.findall(r"\d+|.", ziadost)) in cakanie, f"the manual page's CLOSING WAIT does not name the request ESC {ziadost}")
v_readme_cakanie = readme[readme.index("## The closing wait"):readme.index("\n## ", readme.index("## The closing wait") + 1)]
over("CLOSING WAIT" in v_readme_cakanie, "the README's closing wait does not point to the manual page's CLOSING WAIT")
over(not re.search(r"\d+ ms", v_readme_cakanie), "the README's closing wait names a time of its own, beside the manual page's")

# ENVIRONMENT names every variable that the program reads, and FILES every file of /proc that it
# looks at, and nothing else.
zdrojove = "".join(open(os.path.join(zdroje, "src", f), encoding="utf-8").read()
                   for f in sorted(os.listdir(os.path.join(zdroje, "src"))) if f.endswith(".cpp"))


def oddiel(nazov):
    return re.search(rf"^\.SH {nazov}\n(.*?)^\.SH ", manual, re.M | re.S).group(1)


premenne = set(re.findall(r'getenv\("([A-Za-z_]+)"\)', zdrojove))
v_prostredi = set(re.findall(r"^\.TP\n\.B (\S+)$", oddiel("ENVIRONMENT"), re.M))
over(v_prostredi == premenne, f"the manual page's ENVIRONMENT names {sorted(v_prostredi)}; the program reads {sorted(premenne)}")
subory = {"/proc/PID" + za for za in re.findall(r'zloz_cestu\([a-z]+, "(/[^"]+)"', zdrojove)}
v_suboroch = set(re.findall(r"^\.TP\n\.I (\S+)$", oddiel("FILES"), re.M))
over(v_suboroch == subory, f"the manual page's FILES names {sorted(v_suboroch)}; the program looks at {sorted(subory)}")

# The page's date is that of its last change: today while the page differs from the last commit,
# else the date of the last commit that changed it. Only a whole checkout can tell.
datum = re.search(r"^\.TH \S+ \S+ (\S+) ", manual, re.M).group(1)


def git(*argumenty):
    try:
        beh = subprocess.run(["git", "-C", zdroje, *argumenty], capture_output=True, text=True)
    except OSError:
        return None
    return beh.stdout.strip() if beh.returncode == 0 else None


stranka_v_zdrojoch = os.path.join("doc", "cestovka.1.in")
if git("rev-parse", "--is-shallow-repository") == "false" and git("ls-files", "--error-unmatch", stranka_v_zdrojoch) is not None:
    zmenena = git("status", "--porcelain", "--", stranka_v_zdrojoch)
    posledna = git("log", "-1", "--format=%cs", "--", stranka_v_zdrojoch)
    ma_byt = time.strftime("%Y-%m-%d") if zmenena else posledna
    over(zmenena is None or datum == ma_byt,
         f"the manual page is dated {datum}; its last change was on {ma_byt}")

for chyba in chyby:
    print(chyba)
print("the docs' commands give what the docs show" if not chyby else f"{len(chyby)} differences")
sys.exit(1 if chyby else 0)
