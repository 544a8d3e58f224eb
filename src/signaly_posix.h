#pragma once

#include <csignal>

// The signals that touch the terminal. Their handlers record which came and act on nothing while
// the terminal is held: the owner of the terminal acts on the main line. Where nothing is held,
// a handler does at once what the signal's default action would, stopping or ending the program.
// This is all the state that the handlers share with the main line.

// Takes over every one of them that the caller does not ignore; `vrat_signaly` puts back the
// caller's actions, where they were taken over. Until they are taken over, no mask below changes anything:
// there is nothing of ours to hold back.
void chytaj_signaly();
void vrat_signaly();
bool ignorovany(int signal);

// Whether the terminal is held: the handlers then only record, and a call that a signal
// interrupts comes back to the main line rather than going on. Set with the signals held back.
void drzime_terminal(bool drzime);

// The signals that came since the last look, one at a time: those that end the program first,
// then the stops, then SIGCONT; 0 when none. With the signals held back.
int dalsi_signal();
// Whether any came, for a call that they interrupted.
bool prisiel_signal();

// The mask that lets every signal through, for the one wait of the main line; nullptr, the mask
// as it is, while the handlers are not ours.
const sigset_t* maska_cakania();

// A signal mask for as long as it lives; the mask before it comes back after.
class maska {
public:
    ~maska();
    maska(const maska&) = delete;
    maska& operator=(const maska&) = delete;
    maska(maska&&) = delete;
    maska& operator=(maska&&) = delete;

protected:
    maska(int ako, const sigset_t& signaly);

private:
    bool zmenena; // the handlers are ours, and the mask was set
    sigset_t predtym{};
};

// Holds the signals back, as the main line does between its looks at what came.
struct bez_signalov : maska {
    bez_signalov();
};

// Lets every signal through for the length of one call: a write that output held by Ctrl-S
// keeps waiting.
struct so_signalmi : maska {
    so_signalmi();
};

// Lets through, for the length of one call that reads or changes the terminal, the stops that the
// kernel sends a program that does so from the background. Held back, SIGTTOU would let a change
// of the modes, or a flush, through onto the terminal that the shell now holds, and SIGTTIN would
// turn a read into EIO.
struct so_zastaveniami : maska {
    so_zastaveniami();
};

// Async-signal-safe: the handlers use them too.

// Stops as the signal's default action would, the whole group with it when `cela_skupina` (as the
// kernel stops a group that reads from the background), and returns once continued. Where the
// kernel drops the stop and cannot be asked whether the shell holds the terminal now (the first
// process of a PID namespace), waits for SIGCONT as a stopped process would. False when no stop
// took place: the program leads its session, or its group is orphaned.
bool zastav_sa(int signal, bool cela_skupina = false);

// Ends as the signal's default action would; the first process of a PID namespace, whom the
// kernel spares its own signals, exits with the status that a shell gives such an end.
[[noreturn]] void skonci_sa(int signal);
