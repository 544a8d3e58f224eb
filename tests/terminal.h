#pragma once

// The program on a pseudo-terminal of its own, as a user at a terminal runs it.

#include "proces.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <termios.h>

// The closing prompt.
extern const std::string vyzva;

// How long the program waits for the rest of a key: pieces that reach the terminal further apart
// are two keys to it.
constexpr std::chrono::milliseconds cas_na_zvysok{250};

// The same terminal settings, flags and control characters alike.
bool rovnake(const termios& a, const termios& b);

// Takes the requests to mark pastes (ESC [ ? 2004 h and l) out of what a terminal showed, from
// `od` on; `zapnute` follows them, so that it says whether the terminal marks pastes now, and
// `ziadosti` counts them.
void odstran_znacky(std::string& text, std::size_t od, bool& zapnute, std::size_t& ziadosti);

// What runs the program. Those after `shell` fork it and stay, in its process group.
enum class rodic {
    shell,       // the shell itself, or the test
    sh_c,        // a wrapper: `sh -c 'cestovka; true'`
    skript_bash, // a script with the program as one of its lines, run by bash
    skript_dash, // the same, run by dash
    make,        // a recipe of make's
    python,      // subprocess.call of Python's
    // Those below start the program in a session of its own, and wait for it.
    setsid_w, // `setsid -w cestovka`
    su_c,     // `su -s /bin/sh -c cestovka nobody`: util-linux's su makes a session for the command
    setsid_f, // `setsid -f cestovka` from a shell that stays: no ancestor of the program has the terminal
    // Those below start it in a PID namespace of its own, whose leaders are outside it.
    unshare,    // `unshare -pf --mount-proc cestovka`: the program is its namespace's first process
    unshare_sh, // `unshare -pf --mount-proc sh -c 'cestovka; true'`
    // And in a session of its own there, its terminal kept from outside the namespace.
    unshare_setsid_w, // `unshare -pf --mount-proc sh -c 'setsid -w cestovka; true'`
    unshare_setsid,   // `unshare -pf --mount-proc setsid cestovka`: the namespace's first process
};

// The modes that the job's shell sets for its own line editing, as readline does: apart from the
// user's and from the program's one-key mode.
termios rezim_shellu(const termios& pouzivatelov);

// Where the program's standard output goes.
enum class vystup {
    terminal,
    rura,            // a pipe, as in `cestovka | tee ponuka.txt`
    plne_zariadenie, // /dev/full
    zatvoreny,       // `cestovka >&-`
};

// One call of the program's held until the test lets it go, by tests/zdrzane_volanie.cpp loaded
// into the program (`nacitat_skor`): "vratenie", the give-back of the terminal, or
// "citanie_rezimu", the closing wait's first read of the modes. Made before the program starts.
class zdrzane_volanie {
public:
    explicit zdrzane_volanie(const char* co);
    ~zdrzane_volanie();
    zdrzane_volanie(const zdrzane_volanie&) = delete;
    zdrzane_volanie& operator=(const zdrzane_volanie&) = delete;
    zdrzane_volanie(zdrzane_volanie&&) = delete;
    zdrzane_volanie& operator=(zdrzane_volanie&&) = delete;

    // Whether the program has come to the call, and waits in it.
    [[nodiscard]] bool drzi() const;
    void pusti() const;

private:
    std::string priecinok;
};

class Terminal : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // What a fixture sets up once the terminal is there, before the program starts.
    virtual void pred_spustenim() {}

    // What the program meets; a derived fixture sets it in its constructor.
    vystup kam_vystup = vystup::terminal;
    bool chyby_do_rury = false;          // standard error joins the output's pipe, as nohup does
    bool chyby_prec = false;             // standard error thrown away: `cestovka 2>/dev/null`
    std::vector<int> ignorovane;         // signals that the parent ignores
    bool neblokujuci = false;            // the terminal left non-blocking (O_NONBLOCK) by an earlier program
    bool ako_uloha = false;              // a job-control shell runs it as a job of its own
    rodic spustil = rodic::shell;        // the parent that runs the program
    bool shell_s_editorom = false;       // the job's shell sets modes of its own while it holds the
                                         // terminal and puts the job's back on fg, as bash does
    bool zacina_v_pozadi = false;        // the job starts in the background, as `cestovka &`
    bool tostop = false;                 // `stty tostop`: output from the background stops the job
    bool shell_zanikol = false;          // the job's shell exits at once: the job's group is orphaned
    bool shell_znacky = false;           // the job's shell with line editing has pastes marked while
                                         // it holds the terminal, as bash does: on at a stop, off at fg
    bool shell_zostava = false;          // the job's shell takes the terminal back once the job ends,
                                         // reports its status (`hlasenie`), and stays
    bool cudzi_terminal = false;         // not the program's controlling terminal: `cestovka < /dev/pts/3`;
                                         // with `ako_uloha`, the job's shell controls a terminal of its own
    const char* nacitat_skor = nullptr;  // a library the program loads ahead of the C library
    const char* typ_terminalu = "xterm"; // TERM
    bool vysoke_cislo = false;           // a terminal numbered 256 or above, as a busy server has

    void pis(const std::string& text);
    // Types one key, or a paste, as a slow link sends it: its pieces 150 ms apart, or `medzera`.
    // The longest gap that the terminal may have seen between two of them is then in
    // `najdlhsia_medzera`: the test sleeps for the gap, but a busy machine may hold it longer.
    void pis_po_kusoch(const std::vector<std::string>& kusy,
                       std::chrono::milliseconds medzera = std::chrono::milliseconds(150),
                       std::chrono::steady_clock::time_point predtym = {});
    std::chrono::steady_clock::duration najdlhsia_medzera{};
    // Whether the machine held the pieces of one key, meant to come closer than the program waits
    // for the rest, further apart than that: the program rightly took two keys then, and the try
    // judges nothing. Says so.
    bool medzera_natiahnuta();
    // Starts the program again from the beginning, for another try.
    void znova();
    // The terminal's settings now.
    termios terminal();
    bool v_rezime_klavesu();

    // Closes the terminal, as closing its window does.
    void zaves();
    // The reader of the output's pipe goes away.
    void zatvor_citanie_vystupu();
    // How many times the closing prompt has been shown.
    [[nodiscard]] std::size_t kolko_vyziev() const;
    // Reads the screen until the prompt has been shown `kolko` times, or the time is up.
    bool cakaj_na_vyzvy(std::size_t kolko);

    // Answers the four questions, with a line typed ahead after the last, and waits for the
    // closing prompt. Neither that line nor the line end left unread after "Split" may end the wait.
    void dojdi_k_cakaniu();
    // Reads the screen until `podmienka` holds, or the time is up.
    bool cakaj_a_citaj(const std::function<bool()>& podmienka);
    // Reads the screen until a process of the program's waits in a read of the terminal, or the
    // time is up.
    bool cakaj_na_citanie();
    // Reads what the terminal, or the pipe, shows until `text` appears, or the time is up.
    bool cakaj_na_text(const std::string& text,
                       std::chrono::milliseconds limit = lehota(std::chrono::seconds(10)));
    // Reads the screen until nothing more has come for 100 ms: the terminal hands on what was
    // written in its own time.
    void cakaj_na_ticho();
    // Whether the program still runs after a short while; reads the screen meanwhile.
    bool stale_bezi();
    // Waits for the program to end, reading the screen meanwhile.
    bool skonci(std::chrono::milliseconds limit = lehota(std::chrono::seconds(10)));
    void skoncil_so_stavom_0();
    // A key ends the wait with status 0 and leaves the terminal as the user had it.
    void ukonci_klavesom();
    // Whatever of a key the program left unread would reach the shell next; a non-canonical
    // read shows it even without a line end.
    std::string zvysok_vstupu();

    // Talks to the job-control shell: the job's process group first, then the signal of each
    // stop (-1 when none came in time); 'f' (fg) gives the job the terminal and continues it,
    // 'b' (bg) only continues it.
    int hlasenie();
    void prikaz(char co);

    int pani = -1;  // the terminal's side that the user types into and reads
    int sluha = -1; // the program's side
    termios na_zaciatku{};
    pid_t pid = -1;     // the program, or the job-control shell that runs it
    pid_t program = -1; // the job's process group, under that shell
    pid_t vodca = -1;   // the session's leader, when the job's shell is gone
    int stav = 0;
    bool skoncil = false;
    std::string obrazovka;             // everything shown so far, on the terminal and through the pipe
    std::string z_rury;                // what came through the pipe alone
    bool znacky = false;               // the terminal marks pastes at the program's asking
    std::size_t ziadosti_o_znacky = 0; // requests to mark pastes, or to stop, that came

private:
    // What a failed row saw, for its log: the screen, the processes on the terminal and what each
    // was doing, or how the program ended, and the terminal's modes and foreground.
    std::string co_videl();
    static void zatvor(int& fd);
    // Where the process that starts the program keeps the files it starts it with (a script, a
    // recipe, a copy of the program), less their endings.
    static std::string subory_spustenia(pid_t spusta);
    // In the forked child: writes a file the parent of the program reads, or exits.
    static void zapis(const std::string& cesta, const std::string& obsah);
    bool citaj(std::chrono::steady_clock::time_point koniec);
    template <typename Podmienka> bool citaj_kym(Podmienka podmienka, std::chrono::milliseconds limit);

    // A session of its own with the pseudo-terminal as its controlling terminal, as a login shell has.
    void zaloz_relaciu();
    [[noreturn]] void spusti_na_terminali();
    // A job-control shell in miniature. It runs the program as a job in a process group of its
    // own, in the foreground, and reports every stop to the test, which then says how to go on.
    // The program must not lead a session itself: the kernel discards stops of an orphaned group.
    // Starts the program as a job of its own, in the foreground unless `zacina_v_pozadi`, and
    // reports its process group to the test.
    pid_t zacni_ulohu();
    [[noreturn]] void ved_ulohu();
    // The same shell that starts the job and exits at once, under a session leader that stays.
    // The job's parent is then the test (a subreaper), outside the session: its group is orphaned.
    [[noreturn]] void opust_ulohu();
    void hlas(int cislo);

    std::vector<int> obsadene;           // terminals held open, for the program's to be numbered high
    int terminal_shellu = -1;            // the job shell's terminal: ours, unless `cudzi_terminal`
    std::array<int, 2> rura{-1, -1};     // standard output, when it goes to a pipe
    std::array<int, 2> prikazy{-1, -1};  // to the job-control shell
    std::array<int, 2> hlasenia{-1, -1}; // from it
};
