#!/usr/bin/env bash
# The program in terminals that people use: xterm, rxvt-unicode and st under a virtual X display,
# driven from outside with xdotool, and tmux and GNU screen, driven by their own commands. In each,
# under dash: the four replies typed, then at the wait a paste of 200 shell lines through the
# terminal's own paste path (the X selection by middle click and by Shift+Insert; the
# multiplexer's paste buffer); Ctrl-Z, fg and a key; Ctrl-C. Each run is judged by what the shell
# has after it: its status, no line of the paste run, the modes as before (stty -g), and a paste at
# the shell's own prompt arriving as plain text, so that the terminal marks pastes no longer. One
# screenshot of each terminal at the wait is kept (of tmux and screen, through an xterm). A
# terminal that does not start fails the leg.
# Usage: tests/terminaly.sh PROGRAM OUTPUT_DIR [TERMINAL ...] (xterm urxvt st tmux screen)
set -euo pipefail
. "$(dirname "$0")/overenie.sh"
program=$(realpath "$1")
vysledky=$(realpath -m "$2")
shift 2
terminaly=("$@")
if ((${#terminaly[@]} == 0)); then
    terminaly=(xterm urxvt st tmux screen)
fi
mkdir -p "$vysledky"
pracovny=$(mktemp -d)
displej=:$((90 + RANDOM % 100))
pidy=()
koniec() {
    for pid in "${pidy[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    tmux -L cestovka kill-server 2> /dev/null || true
    screen -S cestovka -X quit > /dev/null 2>&1 || true
    rm -rf "$pracovny"
}
trap koniec EXIT

# Fails the leg, with what the terminal shows kept beside the screenshots.
zlyhalo() {
    if [ -n "${okno:-}" ]; then
        import -window "$okno" "$vysledky/$terminal-zlyhanie.png" 2> /dev/null || true
    elif [ "$terminal" = tmux ]; then
        tmux -L cestovka capture-pane -p -t cestovka > "$vysledky/$terminal-zlyhanie.txt" 2> /dev/null || true
    elif [ "$terminal" = screen ]; then
        screen -S cestovka -p 0 -X hardcopy "$vysledky/$terminal-zlyhanie.txt" > /dev/null 2>&1 || true
    fi
    zlyhanie "$terminal, $*"
}

# Waits until the command succeeds; fails the leg with `co` after 20 s: only a run gone wrong takes that long.
cakaj() {
    local co=$1
    shift
    local do=$((SECONDS + 20))
    until "$@"; do
        ((SECONDS < do)) || zlyhalo "$co"
        sleep 0.02
    done
}

stav_procesu() { sed -n 's/^[0-9]* (.*) \(.\) .*/\1/p' "/proc/$1/stat" 2> /dev/null; }
tty_procesu() { readlink "/proc/$1/fd/0"; }
# The shell reads a command line: asleep, with no child but a stopped one, its terminal in line mode.
shell_caka() {
    local dieta
    [ "$(stav_procesu "$shell")" = S ] || return 1
    for dieta in $(pgrep -P "$shell"); do
        [ "$(stav_procesu "$dieta")" = T ] || return 1
    done
    stty -F "$tty" -a | grep -qw icanon
}
# The program waits for its key: asleep, with the terminal in one-key mode.
program_caka() {
    local pid
    pid=$(pgrep -P "$shell" -x cestovka) || return 1
    [ "$(stav_procesu "$pid")" = S ] && stty -F "$tty" -a | grep -qw -- -icanon
}
program_stoji() {
    local pid
    pid=$(pgrep -P "$shell" -x cestovka) || return 1
    [ "$(stav_procesu "$pid")" = T ]
}

# The terminal's own ways to type, to press a key and to paste.
pis() {
    case $terminal in
    tmux) tmux -L cestovka send-keys -t cestovka -l "$1" ;;
    screen) screen -S cestovka -p 0 -X stuff "$1" ;;
    *) DISPLAY=$displej xdotool type --delay 2 "$1" ;;
    esac
}
enter() {
    case $terminal in
    tmux | screen) pis $'\r' ;;
    *) DISPLAY=$displej xdotool key Return ;;
    esac
}
kluc() { # ctrl+z, ctrl+c, ctrl+d or a letter
    case $terminal in
    tmux) tmux -L cestovka send-keys -t cestovka "$(sed 's/ctrl+/C-/' <<< "$1")" ;;
    screen)
        case $1 in
        ctrl+z) pis $'\032' ;;
        ctrl+c) pis $'\003' ;;
        ctrl+d) pis $'\004' ;;
        *) pis "$1" ;;
        esac
        ;;
    *) DISPLAY=$displej xdotool key "$1" ;;
    esac
}
# Pastes a file: `ako` is the X terminals' way, middle click or Shift+Insert.
vloz() {
    local subor=$1 ako=$2
    case $terminal in
    tmux)
        tmux -L cestovka load-buffer "$subor"
        tmux -L cestovka paste-buffer -p -t cestovka
        ;;
    screen)
        screen -S cestovka -X readbuf "$subor"
        screen -S cestovka -p 0 -X paste .
        ;;
    *)
        DISPLAY=$displej xclip -selection primary -i -quiet "$subor" > /dev/null 2>&1 &
        pidy+=($!)
        cakaj "the X selection was not taken" sh -c "DISPLAY=$displej xclip -selection primary -o > /dev/null 2>&1"
        if [ "$ako" = klik ]; then
            DISPLAY=$displej xdotool mousemove --window "$okno" 200 100 click 2
        else
            DISPLAY=$displej xdotool key shift+Insert
        fi
        ;;
    esac
}

# tmux and screen have no window of their own: for their picture, a client of theirs in an xterm,
# for as long as the picture takes.
obrazok_multiplexora() {
    local titul=cestovka-$terminal-obrazok klient
    case $terminal in
    tmux) xterm -T "$titul" -geometry 100x30 -e tmux -L cestovka attach -t cestovka & ;;
    screen) xterm -T "$titul" -geometry 100x30 -e screen -x cestovka & ;;
    esac
    klient=$!
    pidy+=("$klient")
    local okno_klienta
    okno_klienta=$(DISPLAY=$displej timeout 20 xdotool search --sync --name "^$titul\$" | head -n 1) ||
        zlyhanie "xterm does not start on this machine (no window in 20 s)"
    cakaj "$terminal showed nothing in an xterm" pripojeny
    DISPLAY=$displej import -window "$okno_klienta" "$vysledky/$terminal.png"
    kill "$klient"
    wait "$klient" 2> /dev/null || true
    cakaj "$terminal's client in an xterm did not go" odpojeny
}
pripojeny() {
    case $terminal in
    tmux) tmux -L cestovka list-clients -t cestovka 2> /dev/null | grep -q . ;;
    screen) screen -ls cestovka 2> /dev/null | grep -q Attached ;;
    esac
}
odpojeny() { ! pripojeny; }

spusti_terminal() {
    local titul=cestovka-$terminal
    case $terminal in
    xterm) xterm -T "$titul" -geometry 100x30 -e sh & ;;
    # Its confirm-paste extension asks before a paste with a line end, in a line of its own:
    # turned off, the paste goes as the terminal itself sends it.
    urxvt) urxvt -pe -confirm-paste -title "$titul" -geometry 100x30 -e sh & ;;
    st) st -t "$titul" -g 100x30 -e sh & ;;
    tmux)
        tmux -L cestovka -f /dev/null new-session -d -s cestovka -x 100 -y 30 sh ||
            zlyhanie "tmux does not start"
        shell=$(tmux -L cestovka display -p -t cestovka '#{pane_pid}')
        ;;
    screen)
        screen -dmS cestovka sh || zlyhanie "screen does not start"
        cakaj "screen started no shell" sh -c "pgrep -f 'SCREEN -dmS cestovka' > /dev/null"
        cakaj "screen started no shell" sh -c "pgrep -P $(pgrep -f 'SCREEN -dmS cestovka' | head -n 1) -x sh > /dev/null"
        shell=$(pgrep -P "$(pgrep -f 'SCREEN -dmS cestovka' | head -n 1)" -x sh)
        ;;
    esac
    case $terminal in
    xterm | urxvt | st)
        local pid=$!
        pidy+=("$pid")
        okno=$(DISPLAY=$displej timeout 20 xdotool search --sync --name "^$titul\$" | head -n 1) ||
            zlyhanie "$terminal does not start on this machine (no window in 20 s)"
        DISPLAY=$displej xdotool windowfocus --sync "$okno" mousemove --window "$okno" 200 100
        cakaj "started no shell" sh -c "pgrep -P $pid -x sh > /dev/null"
        shell=$(pgrep -P "$pid" -x sh)
        ;;
    esac
    tty=$(tty_procesu "$shell")
    cakaj "its shell does not read" shell_caka
}

# The replies, typed right behind the command: they wait in the terminal for the program.
spusti_program() {
    rm -f pred stav po pocas koniec
    pis "stty -g > pred"
    enter
    cakaj "the shell did not run stty" test -s pred
    pis "./cestovka"
    enter
    for odpoved in Chorvatsko 7 Bratislava Split; do
        pis "$odpoved"
        enter
    done
    cakaj "the program did not come to its wait" program_caka
}

# The shell has run all that came before this, leaked lines included.
po_vsetkom() {
    local znacka=$1
    pis "touch $znacka"
    enter
    cakaj "the shell did not go on" test -e "$znacka"
}

posud() {
    local stav_ocakavany=$1 co=$2
    cakaj "the program did not end after $co" shell_caka
    pis "echo \$? > stav; stty -g > po"
    enter
    po_vsetkom koniec
    test "$(cat stav)" = "$stav_ocakavany" || zlyhalo "$co: status $(cat stav), not $stav_ocakavany"
    ! test -e leaked || zlyhalo "$co: $(wc -l < leaked) lines of the paste ran in the shell"
    cmp -s pred po || zlyhalo "$co: the terminal's modes changed: $(cat pred) became $(cat po)"
    # A paste at the shell's own prompt: dash asks for no marks, so any that come are left on.
    rm -f po_vlozeni koniec
    pis "cat > po_vlozeni"
    enter
    cakaj "cat did not read" sh -c "pgrep -P $shell -x cat > /dev/null"
    vloz "$pracovny/jeden_riadok" klik
    enter
    kluc ctrl+d
    po_vsetkom koniec
    ! grep -q $'\e' po_vlozeni || zlyhalo "$co: the terminal still marks pastes: $(cat -v po_vlozeni)"
    grep -q '^echo PASTED$' po_vlozeni || zlyhalo "$co: the paste at the shell did not arrive: $(cat -v po_vlozeni)"
    echo "$terminal, $co: status $stav_ocakavany, nothing of the paste ran, the modes as before, no marks left"
}

for i in $(seq 200); do
    echo "echo LEAK$i >> leaked"
done > "$pracovny/vlozenie"
echo "echo PASTED" > "$pracovny/jeden_riadok"

if printf '%s\n' "${terminaly[@]}" | grep -qvE '^(tmux|screen)$'; then
    Xvfb "$displej" -screen 0 1024x768x24 -nolisten tcp > "$pracovny/xvfb.log" 2>&1 &
    pidy+=($!)
    export DISPLAY=$displej
    terminal=Xvfb
    cakaj "the virtual display does not start" sh -c "DISPLAY=$displej xdotool getmouselocation > /dev/null 2>&1"
fi

for terminal in "${terminaly[@]}"; do
    echo "-- $terminal"
    adresar="$pracovny/$terminal"
    mkdir -p "$adresar"
    ln -s "$program" "$adresar/cestovka"
    cd "$adresar"
    okno=
    # dash, as a user's login shell might be; it asks the terminal for no marks of its own.
    export ENV= PS1='$ '
    spusti_terminal

    spusti_program
    vloz "$pracovny/vlozenie" klik
    case $terminal in
    tmux | screen) posud 0 "a paste from $terminal's buffer" ;;
    *) posud 0 "a paste by middle click" ;;
    esac

    if [ -n "$okno" ]; then
        spusti_program
        vloz "$pracovny/vlozenie" shift+Insert
        posud 0 "a paste by Shift+Insert"
    fi

    spusti_program
    if [ -n "$okno" ]; then
        DISPLAY=$displej import -window "$okno" "$vysledky/$terminal.png"
    elif [ -n "${DISPLAY:-}" ]; then
        obrazok_multiplexora
    fi
    kluc ctrl+z
    cakaj "Ctrl-Z did not stop the program" program_stoji
    cakaj "the shell did not take the terminal back" shell_caka
    pis "stty -g > pocas; fg"
    enter
    cakaj "fg did not bring back the wait" program_caka
    cmp -s pred pocas || zlyhanie "$terminal: after Ctrl-Z the shell got modes $(cat pocas), not $(cat pred)"
    kluc q
    posud 0 "Ctrl-Z, fg and a key"

    spusti_program
    kluc ctrl+c
    posud 130 "Ctrl-C"
    cd "$pracovny"
done
echo "the program leaves every terminal as it was, and no paste reaches the shell"
