// The whole program, run as a user would with the replies piped in.

#include "proces.h"
#include "sprava.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One run and the report it must give. `vstup` goes in as one string, so its blanks and line ends,
// or the lack of a last one, are part of the case; `sprava` lists destination, days, departure and
// arrival in the order they are asked for.
struct odpovede {
    const char* nazov;
    std::string vstup;
    zobrazene sprava; // what the report must show for these replies
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const odpovede& o, std::ostream* os)
{
    *os << o.nazov;
}

class Dialog : public ::testing::TestWithParam<odpovede> {};

TEST_P(Dialog, PrintsTheReportThatTheRepliesGive)
{
    const odpovede& o = GetParam();
    skontroluj_spravu(spusti(o.vstup), o.sprava);
}

using namespace std::string_literals;

// Replies are words parted by whitespace, whatever the lines, and the days end at the first
// character that cannot belong to a number: from "3.5" the days take 3, ".5" is left as the
// departure and Pariz becomes the arrival. Days that fail show 0 and leave both later replies
// empty, as with "Vysoke Tatry", where Tatry is read as the days. The `s` suffix on the NUL case
// keeps the bytes behind \0, where a plain literal would stop.
const std::vector<odpovede> pripady = {
    {"WorkedExample", "Chorvatsko\n7\nBratislava\nSplit\n", {"Chorvatsko", "7", "Bratislava", "Split"}},
    {"AllRepliesOnOneLine", "Chorvatsko 7 Bratislava Split\n", {"Chorvatsko", "7", "Bratislava", "Split"}},
    {"CrLfLineEnds",
     "Chorvatsko\r\n7\r\nBratislava\r\nSplit\r\n",
     {"Chorvatsko", "7", "Bratislava", "Split"}},
    {"EmptyLinesAndBlanksAreSkipped",
     "\n\n  Rim\n\n\t 14\n\n\nPariz\n \nLondyn\n",
     {"Rim", "14", "Pariz", "Londyn"}},
    {"EveryWhitespaceSeparates", "Rim\v7\fPariz\rLondyn", {"Rim", "7", "Pariz", "Londyn"}},
    {"DiacriticsAreKeptByteForByte",
     "Ko\xc5\xa1ice\n3\n\xc5\xbdilina\nTren\xc4\x8d\xc3\xadn\n",
     {"Ko\xc5\xa1ice", "3", "\xc5\xbdilina", "Tren\xc4\x8d\xc3\xadn"}},
    {"PunctuationIsVerbatim",
     "\"Rim\"\n2\nPariz,Orly\n'Londyn'!\n",
     {"\"Rim\"", "2", "Pariz,Orly", "'Londyn'!"}},
    {"NulByteBelongsToTheWord", "Ri\0m\n2\nA\nB\n"s, {"Ri\0m"s, "2", "A", "B"}},
    {"ByteFFFirstInTheInputIsAByte", "\xffRim\n2\nA\xff\nB\n", {"\xffRim", "2", "A\xff", "B"}},
    {"SecondWordOfDestinationFailsTheDays", "Vysoke Tatry\n5\nKosice\nPraha\n", {"Vysoke", "0", "", ""}},
    {"LettersAfterDaysBecomeTheDeparture", "Rim\n12abc\nPariz\n", {"Rim", "12", "abc", "Pariz"}},
    {"PointEndsTheDays", "Rim\n3.5\nPariz\n", {"Rim", "3", ".5", "Pariz"}},
    {"CommaEndsTheDays", "Rim\n1,000\nPariz\n", {"Rim", "1", ",000", "Pariz"}},
    {"HexPrefixIsNotRead", "Rim\n0x10\nPariz\n", {"Rim", "0", "x10", "Pariz"}},
    {"NegativeDays", "Rim\n-4\nA\nB\n", {"Rim", "-4", "A", "B"}},
    {"PlusSignIsDropped", "Rim\n+7\nA\nB\n", {"Rim", "7", "A", "B"}},
    {"LeadingZerosAreDropped", "Rim\n007\nA\nB\n", {"Rim", "7", "A", "B"}},
    {"ManyLeadingZeros", "Rim\n0000000000000000000000042\nA\nB\n", {"Rim", "42", "A", "B"}},
    {"LargestDays", "Rim\n2147483647\nA\nB\n", {"Rim", "2147483647", "A", "B"}},
    {"SmallestDays", "Rim\n-2147483648\nA\nB\n", {"Rim", "-2147483648", "A", "B"}},
    {"DaysAboveRangeShowZero", "Rim\n2147483648\nA\nB\n", {"Rim", "0", "", ""}},
    {"DaysBelowRangeShowZero", "Rim\n-2147483649\nA\nB\n", {"Rim", "0", "", ""}},
    {"DaysAboveRangeDespiteLeadingZeros", "Rim\n000002147483648\nA\nB\n", {"Rim", "0", "", ""}},
    {"DaysFarAboveRange", "Rim\n99999999999999999999999\nA\nB\n", {"Rim", "0", "", ""}},
    {"WordForDaysShowsZero", "Rim\nx\nA\nB\n", {"Rim", "0", "", ""}},
    {"LoneSignShowsZero", "Rim\n-\nA\nB\n", {"Rim", "0", "", ""}},
    {"NoInputAtAll", "", {"", "0", "", ""}},
    {"OnlyBlankLines", "\n\n\n", {"", "0", "", ""}},
    {"InputEndsAfterDestination", "Rim", {"Rim", "0", "", ""}},
    {"InputEndsRightAfterDays", "Rim\n7", {"Rim", "7", "", ""}},
    {"InputEndsAfterDeparture", "Rim\n7\nPariz\n", {"Rim", "7", "Pariz", ""}},
    {"EndOfInputEndsTheLastWord", "Rim\n7\nPariz\nLondyn", {"Rim", "7", "Pariz", "Londyn"}},
    {"ExtraRepliesAreIgnored", "Rim\n7\nPariz\nLondyn\nViac\nslov\n", {"Rim", "7", "Pariz", "Londyn"}},
};

// `nazov` becomes part of the test's name, so each one in the table has to be unique and made of
// letters and digits, as GoogleTest asks of parameter names.
INSTANTIATE_TEST_SUITE_P(Odpovede, Dialog, ::testing::ValuesIn(pripady),
                         [](const auto& info) { return std::string(info.param.nazov); });

TEST(DialogLongReply, KeepsAMegabyteWordWhole)
{
    // 1 << 20 is 1,048,576 letters. On POSIX std::cin is fed from a block of 4096 bytes
    // (vstup_posix.cpp), so the word has to be pieced together from at least 256 refills, none of
    // which may be lost.
    const std::string slovo(1 << 20, 'a');
    skontroluj_spravu(spusti(slovo + "\n1\nA\nB\n"), {slovo, "1", "A", "B"});
}

TEST(DialogPrices, AreTheGeneratorsFirstTwoDrawsSeededWithTheClock)
{
    if (na_windows()) {
        GTEST_SKIP()
            << "the Windows build draws from its own C library's generator, which the test cannot call";
    }
    // The prices can be foretold only for a run that began and ended within one second.
    for (int pokus = 0; pokus < 5; ++pokus) {
        const beh b = spusti("Rim\n1\nA\nB\n");
        // A run that crossed into the next second could have been seeded with either of the two,
        // so its prices prove nothing, and it is run again.
        if (b.zaciatok == b.koniec) {
            skontroluj_ceny(b);
            return;
        }
    }
    // Five runs that each crossed a second say nothing against the prices, so the test is skipped
    // rather than failed.
    GTEST_SKIP() << "the clock moved on during every run";
}

// An input that another program left non-blocking, from a writer that takes its time: every read
// would say "try again" at once. The program must wait for each reply without spinning, take the
// replies as they come, and not hang with its output into a pipe.
class DialogNonBlockingInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (na_windows()) {
            GTEST_SKIP() << "O_NONBLOCK and /proc are POSIX";
        }
        // Without this, writing a reply to a program that has already ended would kill the whole
        // test run; ignored, the write fails and pis() reports it.
        std::signal(SIGPIPE, SIG_IGN);
        std::array<int, 2> vstup{};
        std::array<int, 2> vystup{};
        // The ends are closed on exec, and only the copies that dup2 makes in the child stay open
        // in the program. Had it kept the writing end of its own input, closing `pisanie` would
        // never bring it the end of that input.
        ASSERT_EQ(pipe2(vstup.data(), O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(vystup.data(), O_CLOEXEC), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(vstup[0], STDIN_FILENO);
            dup2(vystup[1], STDOUT_FILENO);
            dup2(vystup[1], STDERR_FILENO);
            // The flag belongs to the reading end's open file description, not to the descriptor
            // number. The writing end has a description of its own, so pis() still writes to a
            // blocking pipe.
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
            // An ignored signal stays ignored through exec. The program must start with the
            // default action, as a user's shell would leave it, and not with the one set above for
            // the test.
            signal(SIGPIPE, SIG_DFL);
            spusti_prikaz(prikaz_programu());
        }
        // The parent drops the child's ends. While it held the writing end of the output,
        // citaj_kym() could never meet the end of that output.
        close(vstup[0]);
        close(vystup[1]);
        pisanie = vstup[1];
        citanie = vystup[0];
    }

    void TearDown() override
    {
        // GoogleTest calls this even after a SetUp that skipped or failed, so `pid` may still be
        // -1, and kill(-1, ...) would reach every process that the user may signal. A program that
        // skonci() has already reaped is left alone too, as its number may belong to another
        // process by now.
        if (pid > 0 && !skoncil) {
            kill(pid, SIGKILL);
            waitpid(pid, &stav, 0);
        }
        zatvor(pisanie);
        zatvor(citanie);
    }

    static void zatvor(int& fd)
    {
        if (fd >= 0) {
            close(fd);
            // Marks the descriptor as closed, so that TearDown can call this again after a test
            // has closed it early, and cannot close another file that has since been given the
            // same number.
            fd = -1;
        }
    }

    void pis(std::string_view text) const
    {
        // A short write counts as a failure, since the replies here are far smaller than a pipe's
        // buffer. ASSERT in a helper leaves only the helper: the calling test goes on and fails at
        // its next expectation.
        ASSERT_EQ(write(pisanie, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    bool citaj_kym(const std::string& text)
    {
        const auto koniec = std::chrono::steady_clock::now() + lehota(std::chrono::seconds(10));
        // `vypis` gathers over the whole test and is searched from its start each time. So a text
        // that came along with an earlier one is found without reading, and one that was split
        // between two reads is still found whole.
        while (vypis.find(text) == std::string::npos && std::chrono::steady_clock::now() < koniec) {
            pollfd p{citanie, POLLIN, 0};
            // The wait is cut into steps of 100 ms, so that a silent program cannot hold the loop
            // past its deadline. A closed writing end makes poll return 1 as well; read then gives
            // 0, and the loop ends early.
            if (poll(&p, 1, 100) == 1) {
                std::array<char, 4096> blok{};
                const ssize_t n = read(citanie, blok.data(), blok.size());
                if (n <= 0) {
                    break;
                }
                vypis.append(blok.data(), static_cast<std::size_t>(n));
            }
        }
        return vypis.find(text) != std::string::npos;
    }

    // Whether it ended within five seconds; `stav` then holds how.
    bool skonci()
    {
        for (int i = 0; i < 100 && !skoncil; ++i) {
            // A child that has ended can be waited for only once: `skoncil` keeps that fact, so
            // that a later call returns at once and TearDown neither kills nor waits for it again.
            // 100 looks, 50 ms apart, make up the five seconds.
            skoncil = waitpid(pid, &stav, WNOHANG) == pid;
            if (!skoncil) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return skoncil;
    }

    pid_t pid = -1;
    // The test's own ends: closing `pisanie` is the end of the program's input, and `citanie`
    // brings its output and its errors, mixed in one pipe.
    int pisanie = -1;
    int citanie = -1;
    std::string vypis; // standard output and standard error, as they came
    int stav = 0;
    bool skoncil = false;
};

TEST_F(DialogNonBlockingInput, WaitsForRepliesWithoutSpinning)
{
    pis("Chorvatsko\n");
    // The second question shows that the first reply has been taken, so the processor time
    // measured from here belongs to the wait for the second one, not to the program's start.
    EXPECT_TRUE(citaj_kym("zadaj pd\n")) << vypis;
    const long pred = cas_procesora(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long spotreba = cas_procesora(pid) - pred;
    // A tenth of one processor is allowed: at 100 ticks a second the limit is 20 ticks over the 2
    // seconds, while a loop that kept retrying the read would use up to about 200.
    EXPECT_LT(spotreba, sysconf(_SC_CLK_TCK) / 5) << "spun for the reply: " << spotreba << " ticks in 2 s";
    pis("7\nBratislava\nSplit\n");
    EXPECT_TRUE(citaj_kym("cena spolu")) << "the replies were not taken as they came: " << vypis;
    EXPECT_TRUE(citaj_kym("klavesu . . .\n"))
        << "the wait did not take the line end left after the last reply";
    zatvor(pisanie);
    zatvor(citanie);
    ASSERT_TRUE(skonci()) << "hung with its output into a pipe";
    // The reading end is closed by now and SIGPIPE has its default action in the program, so a
    // write after the last prompt would show here as an end by signal, not as status 0.
    EXPECT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 0);
    EXPECT_NE(vypis.find("destinacia Chorvatsko nakolko dni: 7\n"), std::string::npos) << vypis;
    EXPECT_NE(vypis.find("odkial Bratislava kam : Split\n"), std::string::npos) << vypis;
}

// The writer goes away after the first reply, while the program waits for the second: after
// "try again", the end of the input is still only its end, not a failed read.
TEST_F(DialogNonBlockingInput, EndsAtTheEndOfTheInputAsAfterAnyOther)
{
    pis("Chorvatsko\n");
    EXPECT_TRUE(citaj_kym("zadaj pd\n")) << vypis;
    // Gives the program time to find its input empty and begin to wait, so that the end of the
    // input comes during the wait and not before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    zatvor(pisanie);
    ASSERT_TRUE(skonci()) << "did not end at the end of its input: " << vypis;
    EXPECT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 0) << vypis;
    // Called for what it gathers, not for its answer: the program has ended, so this reads
    // whatever is left in the pipe up to its end. Only then does the missing error line below mean
    // that none was written.
    citaj_kym("cestovka:");
    EXPECT_EQ(vypis.find("cestovka:"), std::string::npos) << vypis;
    EXPECT_NE(vypis.find("destinacia Chorvatsko nakolko dni: 0\n"), std::string::npos) << vypis;
}

// "--" ends the options, and nothing follows it: the dialogue runs as with no argument.
// A scripted run whose parent ends while it runs, its replies coming later through a named pipe,
// as `sh -c 'cestovka < rura > ponuka &'` leaves it: nothing of the parent's end may cut it short.
TEST(DialogParentGone, RunsToTheEnd)
{
    if (na_windows()) {
        GTEST_SKIP() << "a named pipe and fork are POSIX";
    }
    // The process number keeps test runs that go on at the same time from sharing the named pipe
    // and the output file.
    const std::string zaklad = ::testing::TempDir() + "cestovka_rodic_" + std::to_string(getpid());
    const std::string rura = zaklad + ".fifo";
    const std::string vystup = zaklad + ".out";
    ASSERT_EQ(mkfifo(rura.c_str(), 0600), 0);
    std::array<int, 2> koniec_rodica{-1, -1};
    // Through this pipe the test decides when the parent ends, which has to be after the program
    // has asked its first question and before it gets any reply.
    ASSERT_EQ(pipe(koniec_rodica.data()), 0);
    const pid_t rodic = fork();
    ASSERT_GE(rodic, 0);
    if (rodic == 0) {
        // Three processes take part: the test, the parent that will end early, and this
        // grandchild, which becomes the program. The test cannot wait for a grandchild, so it
        // follows the run through the output file alone.
        if (fork() == 0) {
            const int vstup = open(rura.c_str(), O_RDONLY | O_CLOEXEC);
            const int von = open(vystup.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (vstup < 0 || von < 0) {
                // _exit leaves without the exit handlers and stream buffers copied from the test
                // process, which would otherwise run and be written a second time.
                _exit(127);
            }
            dup2(vstup, STDIN_FILENO);
            dup2(von, STDOUT_FILENO);
            dup2(von, STDERR_FILENO);
            spusti_prikaz(prikaz_programu());
        }
        char c = 0;
        // The parent sleeps here until its one byte arrives. Closing the pipe would not wake it,
        // because it holds a copy of the writing end itself.
        _exit(read(koniec_rodica[0], &c, 1) == 1 ? 0 : 1);
    }
    close(koniec_rodica[0]);
    // Opening a named pipe waits for the other side, so this line and the grandchild's read-only
    // open release each other. It stays open while the parent ends: the program finds its input
    // empty, not finished.
    std::ofstream odpovede(rura);
    // Reads the file anew at each call, since the program is still adding to it.
    const auto obsah = [&] {
        std::ifstream subor(vystup);
        std::ostringstream precitane;
        precitane << subor.rdbuf();
        return precitane.str();
    };
    const auto cakaj_na = [&](const std::string& text) {
        const auto koniec = std::chrono::steady_clock::now() + lehota(std::chrono::seconds(10));
        while (obsah().find(text) == std::string::npos && std::chrono::steady_clock::now() < koniec) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return obsah().find(text) != std::string::npos;
    };
    // The program runs, and asks: now its parent ends.
    EXPECT_TRUE(cakaj_na("zadaj destinaciu")) << obsah();
    EXPECT_EQ(write(koniec_rodica[1], "x", 1), 1);
    close(koniec_rodica[1]);
    int stav_rodica = 0;
    // Once waitpid returns, the parent is gone for certain, and the replies sent below are all
    // read by a program that has outlived it.
    EXPECT_EQ(waitpid(rodic, &stav_rodica, 0), rodic);
    odpovede << "Chorvatsko\n7\nBratislava\nSplit\nq" << std::flush;
    odpovede.close();
    EXPECT_TRUE(cakaj_na("Pokracujte stlacenim lubovolneho klavesu . . .\n")) << obsah();
    EXPECT_NE(obsah().find("cena spolu"), std::string::npos) << obsah();
    std::remove(rura.c_str());
    std::remove(vystup.c_str());
}

// A caller that holds SIGINT back keeps it held through a piped run, the waits for input included:
// with no terminal to give back, the program leaves the mask as it found it.
TEST(DialogHeldSignal, StaysHeldWhileTheProgramWaits)
{
    if (na_windows() || !spustac().empty()) {
        GTEST_SKIP() << "the program's own process, on POSIX, is watched here";
    }
    std::array<int, 2> vstup{-1, -1};
    std::array<int, 2> vystup{-1, -1};
    ASSERT_EQ(pipe2(vstup.data(), O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(vystup.data(), O_CLOEXEC), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        sigset_t len_int;
        sigemptyset(&len_int);
        sigaddset(&len_int, SIGINT);
        // Set between fork and exec: the mask passes through exec into the program, as from a
        // caller that holds the signal back, while the test's own mask stays as it was.
        sigprocmask(SIG_BLOCK, &len_int, nullptr);
        dup2(vstup[0], STDIN_FILENO);
        dup2(vystup[1], STDOUT_FILENO);
        spusti_prikaz(prikaz_programu());
    }
    close(vstup[0]);
    close(vystup[1]);
    const std::string prva = "Chorvatsko\n";
    ASSERT_EQ(write(vstup[1], prva.data(), prva.size()), static_cast<ssize_t>(prva.size()));
    std::string vypisane;
    const auto koniec = std::chrono::steady_clock::now() + lehota(std::chrono::seconds(10));
    std::array<char, 4096> blok{};
    while (vypisane.find("zadaj pd") == std::string::npos && std::chrono::steady_clock::now() < koniec) {
        pollfd citany{vystup[0], POLLIN, 0};
        if (poll(&citany, 1, 100) == 1) {
            const ssize_t n = read(vystup[0], blok.data(), blok.size());
            // read gives 0 once the program has closed its output, so an early end fails here at
            // once instead of using up the ten seconds.
            ASSERT_GT(n, 0) << "the program ended before its second question: " << vypisane;
            vypisane.append(blok.data(), static_cast<std::size_t>(n));
        }
    }
    ASSERT_NE(vypisane.find("zadaj pd"), std::string::npos) << vypisane;
    ASSERT_EQ(kill(program, SIGINT), 0);
    // Held, the signal waits while the program waits for its reply; let through, it ends it.
    const std::string volanie = "/proc/" + std::to_string(program) + "/syscall";
    int stav = 0;
    bool skoncil = false;
    for (bool caka = false; !caka && !skoncil && std::chrono::steady_clock::now() < koniec;) {
        std::ifstream subor(volanie);
        long cislo = -1;
        subor >> cislo;
        caka = cislo == SYS_ppoll || cislo == SYS_read;
        // If the signal did get through, the ended program is reaped here and `stav` keeps how it
        // ended, for the message below.
        skoncil = waitpid(program, &stav, WNOHANG) == program;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(skoncil) << "ended by the SIGINT that its caller held back: status " << stav;
    const std::string zvysok = "7\nBratislava\nSplit\n";
    ASSERT_EQ(write(vstup[1], zvysok.data(), zvysok.size()), static_cast<ssize_t>(zvysok.size()));
    close(vstup[1]);
    if (!skoncil) {
        ASSERT_EQ(waitpid(program, &stav, 0), program);
    }
    close(vystup[0]);
    // The SIGINT is still pending when the program exits. Had the mask been opened anywhere on the
    // way, even for the closing wait, the signal would have come in then and WIFEXITED would be
    // false.
    EXPECT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 0) << "status " << stav;
}

TEST(DialogDoubleDash, RunsTheDialogue)
{
    nastavenia_behu n;
    // The replies are those of WorkedExample, and so is the report expected: the argument must
    // change nothing.
    n.argumenty = {"--"};
    skontroluj_spravu(spusti("Chorvatsko\n7\nBratislava\nSplit\n", n),
                      {"Chorvatsko", "7", "Bratislava", "Split"});
}

// Replies that could not be read are not the end of the input: the report shows them as after
// any failed reply, and the run says so.
struct necitatelny_vstup {
    const char* nazov;
    const char* subor; // what standard input is, or nullptr for none at all
    // The system's text for the error, compared word for word except on Windows: reading a
    // directory gives EISDIR, reading a closed descriptor EBADF.
    const char* pricina;
};

void PrintTo(const necitatelny_vstup& n, std::ostream* os)
{
    *os << n.nazov;
}

class DialogReadFailure : public ::testing::TestWithParam<necitatelny_vstup> {};

TEST_P(DialogReadFailure, ShowsNothingOfItAndEndsWithStatusOne)
{
    nastavenia_behu n;
    n.vstup_z = GetParam().subor;
    n.bez_vstupu = GetParam().subor == nullptr;
    const beh b = spusti("", n);
    // The first reply already fails, so the report has the same empty words and 0 days as
    // NoInputAtAll. Only the status and the line on standard error tell the two apart.
    skontroluj_vystup(b, {"", "0", "", ""});
    EXPECT_EQ(b.kod, 1);
    const std::string co = "cestovka: odpoved sa nepodarilo precitat: ";
    if (na_windows()) {
        // The cause is the C runtime's mapping of the system's error, which differs between
        // Windows and Wine: one line, with a cause after what failed.
        EXPECT_EQ(b.chyby.rfind(co, 0), 0U) << b.chyby;
        // The 2 leaves room for a line end of CR and LF, so a message with nothing else behind its
        // colon fails.
        EXPECT_GT(b.chyby.size(), co.size() + 2) << "no cause";
        // The first line end has to be the last character: a second line, or a missing line end,
        // fails.
        EXPECT_EQ(b.chyby.find('\n'), b.chyby.size() - 1) << b.chyby;
    } else {
        EXPECT_EQ(b.chyby, co + GetParam().pricina + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Citanie, DialogReadFailure,
                         ::testing::Values(necitatelny_vstup{"DirectoryAsInput", "/", "Is a directory"},
                                           necitatelny_vstup{"ClosedInput", nullptr, "Bad file descriptor"}),
                         [](const auto& info) { return std::string(info.param.nazov); });

// The command line, as console programs answer it; no argument at all is the dialogue above.
struct argumenty {
    const char* nazov;
    // Never empty: the test looks at the first argument without checking that there is one.
    std::vector<std::string> zadane;
    std::string vystup; // the start of standard output, lines ending in '\n'
    std::string chyby;
    int kod;
    // /dev/full takes an open like any file but fails each write with ENOSPC, which stands in for
    // a full disk.
    const char* vystup_do = nullptr; // a file for standard output
};

void PrintTo(const argumenty& a, std::ostream* os)
{
    *os << a.nazov;
}

class DialogArguments : public ::testing::TestWithParam<argumenty> {};

TEST_P(DialogArguments, AnswerWithoutAskingAnything)
{
    if (GetParam().vystup_do != nullptr && na_windows()) {
        GTEST_SKIP() << GetParam().vystup_do << " is a POSIX device";
    }
    const auto mimo_ascii = [](const std::string& a) {
        // char may be signed: the byte 0x9b would then be -101 and never reach 0x80, so it is
        // compared as unsigned.
        return std::any_of(a.begin(), a.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    if (na_windows() && std::any_of(GetParam().zadane.begin(), GetParam().zadane.end(), mimo_ascii)) {
        GTEST_SKIP() << "Windows hands a program its arguments in the ANSI code page, not as the bytes given";
    }
    nastavenia_behu n;
    n.argumenty = GetParam().zadane;
    n.vystup_do = GetParam().vystup_do;
    // Replies are supplied although none should be read: if the dialogue did start, it would run
    // through and be caught by its "zadaj" below, not sit waiting for input.
    const beh b = spusti("Chorvatsko\n7\nBratislava\nSplit\n", n);
    ASSERT_FALSE(b.vyprsal);
    EXPECT_EQ(b.kod, GetParam().kod);
    EXPECT_EQ(b.chyby, na_platforme(GetParam().chyby));
    EXPECT_EQ(b.vystup.substr(0, na_platforme(GetParam().vystup).size()), na_platforme(GetParam().vystup));
    EXPECT_EQ(b.vystup.find("zadaj"), std::string::npos) << "the dialogue ran";
    // The status keeps out HelpIntoAFullDisk, which also begins with --help but must print
    // nothing. For the real help only the first line is compared whole; of the rest, each option
    // and each exit status has to appear somewhere.
    if (GetParam().zadane.front() == "--help" && GetParam().kod == 0) {
        for (const char* co : {"--help", "--version", "  -- ", "  0 ", "  1 ", "  2 "}) {
            EXPECT_NE(b.vystup.find(co), std::string::npos) << "the help leaves out " << co;
        }
    } else {
        EXPECT_EQ(b.vystup, na_platforme(GetParam().vystup)) << "more than the answer";
    }
}

// Status 2 goes with arguments that are refused, 1 with an answer that could not be written. Bytes
// unfit for a terminal are expected in octal: ESC is 0x1b, so it shows as \033. One argument is
// split after \x9b because a hex escape takes in every hex digit behind it, and the 2 of "2J"
// would become part of it.
INSTANTIATE_TEST_SUITE_P(
    Prikazovy_riadok, DialogArguments,
    ::testing::Values(
        argumenty{"HelpSaysHowToUseIt", {"--help"}, "Pouzitie: cestovka [--help | --version | --]\n", "", 0},
        argumenty{"VersionNamesTheProgramItsCopyrightAndLicence",
                  {"--version"},
                  "cestovka " CESTOVKA_VERZIA "\n"
                  "Copyright (C) 2026 the cestovka developers\n"
                  "Licencia MIT <https://opensource.org/licenses/MIT>.\n"
                  "Toto je slobodny softver: mozete ho menit a dalej sirit.\n"
                  "Neposkytuje sa nan ZIADNA ZARUKA v rozsahu, ktory pripusta zakon.\n",
                  "",
                  0},
        argumenty{"UnknownOptionIsNamed",
                  {"--foo"},
                  "",
                  "cestovka: neznamy argument '--foo'; pozrite 'cestovka --help'\n",
                  2},
        argumenty{"WordIsNoReply",
                  {"Chorvatsko"},
                  "",
                  "cestovka: neznamy argument 'Chorvatsko'; pozrite 'cestovka --help'\n",
                  2},
        argumenty{"OneOptionAtATime",
                  {"--version", "--help"},
                  "",
                  "cestovka: nadbytocny argument '--help'; pozrite 'cestovka --help'\n",
                  2},
        argumenty{"DoubleDashTakesNoOperand",
                  {"--", "--help"},
                  "",
                  "cestovka: nadbytocny argument '--help'; pozrite 'cestovka --help'\n",
                  2},
        argumenty{"ControlBytesCannotReachTheTerminal",
                  {"a\x1b[31mX\x1b[2J\a\x7f\n"},
                  "",
                  "cestovka: neznamy argument 'a\\033[31mX\\033[2J\\a\\177\\n'; pozrite 'cestovka --help'\n",
                  2},
        argumenty{"C1ControlsAndBytesThatAreNotUtf8AreEscaped",
                  {"\x9b"
                   "2J\xc2\x9b\xff\xc5\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80"},
                  "",
                  "cestovka: neznamy argument "
                  "'\\2332J\\302\\233\\377\\305\\300\\257\\355\\240\\200\\364\\220\\200\\200'; "
                  "pozrite 'cestovka --help'\n",
                  2},
        argumenty{"LettersStayQuotesAreEscaped",
                  {"Ko\xc5\xa1ice's\\\xe2\x82\xac\xf0\x9f\x9a\x80"},
                  "",
                  "cestovka: neznamy argument 'Ko\xc5\xa1ice\\'s\\\\\xe2\x82\xac\xf0\x9f\x9a\x80'; pozrite "
                  "'cestovka --help'\n",
                  2},
        argumenty{"HelpIntoAFullDisk",
                  {"--help"},
                  "",
                  "cestovka: napovedu sa nepodarilo vypisat: No space left on device\n",
                  1,
                  "/dev/full"},
        argumenty{"VersionIntoAFullDisk",
                  {"--version"},
                  "",
                  "cestovka: verziu sa nepodarilo vypisat: No space left on device\n",
                  1,
                  "/dev/full"}),
    [](const auto& info) { return std::string(info.param.nazov); });

// Replies of 20 MiB each. Reading one needs less than 100 MiB at once, whichever standard
// library grows the strings; copying three into the offers as well, 140 MiB or more.
struct nedostatok_pamate {
    const char* nazov;
    std::size_t strop; // the cap on the program's address space
    // Counts the replies as they are asked: 2 would be the days, which are always 7 here.
    int dlha;          // the one long reply (1, 3 or 4: the words), or 0 for all three words
    bool cela_sprava;  // the run goes on to the whole report
    zobrazene sprava;  // and what it shows
    const char* chyba; // the one line on standard error
};

void PrintTo(const nedostatok_pamate& n, std::ostream* os)
{
    *os << n.nazov;
}

class DialogOutOfMemory : public ::testing::TestWithParam<nedostatok_pamate> {};

TEST_P(DialogOutOfMemory, EndsWithOneLineAndStatusOne)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space of its own";
#endif
    if (!spustac().empty()) {
        GTEST_SKIP() << "the cap would fall on the launcher (" << spustac() << "), not on the program";
    }
    const nedostatok_pamate& p = GetParam();
    const std::string dlhe(std::size_t{20} << 20U, 'a');
    const auto odpoved = [&](int ktora, const char* kratka) {
        // With `dlha` 3, only the departure becomes the 20 MiB word, and Rim and Londyn stay
        // short; with 0, all three words are long.
        return p.dlha == 0 || p.dlha == ktora ? dlhe : std::string(kratka);
    };
    nastavenia_behu n;
    n.pamat = p.strop;
    const beh b =
        spusti(odpoved(1, "Rim") + "\n7\n" + odpoved(3, "Pariz") + "\n" + odpoved(4, "Londyn") + "\n", n);
    ASSERT_FALSE(b.vyprsal);
    // Checked apart from the status, so that a crash or a kill for lack of memory is not taken for
    // an orderly end.
    EXPECT_EQ(b.signal, 0) << "the program was killed, not ended";
    EXPECT_EQ(b.kod, 1);
    EXPECT_EQ(b.chyby, p.chyba);
    if (p.cela_sprava) {
        // Like any failed reply: the replies after it are read no more.
        skontroluj_vystup(b, p.sprava);
    } else {
        // All four questions stand, so every reply was read; the memory ran out after that, and no
        // part of the report may follow.
        EXPECT_EQ(b.vystup, "zadaj destinaciu\nzadaj pd\nodkial\nkam\n");
    }
}

const char* const nezmestila = "cestovka: odpoved sa nezmestila do pamate\n";
// The word itself would fit, but a string grows by copying into a larger block while it still
// holds the old one: one that doubles needs about 16 + 32 = 48 MiB at once to pass 16 MiB.
const std::size_t tesne = std::size_t{32} << 20U; // too little to hold one long reply

// A reply that does not fit stops the reading: when the third is too long, the fourth shows empty
// although Londyn was sent. The last case sits at 120 MiB, between the less than 100 that reading
// needs and the 140 that copying needs, so the failure falls in the copy; its empty `sprava` is
// never looked at.
INSTANTIATE_TEST_SUITE_P(
    Pamat, DialogOutOfMemory,
    ::testing::Values(
        nedostatok_pamate{"FirstReplyTooLongShowsNoPartOfIt", tesne, 1, true, {"", "0", "", ""}, nezmestila},
        nedostatok_pamate{
            "ThirdReplyTooLongShowsNoPartOfIt", tesne, 3, true, {"Rim", "7", "", ""}, nezmestila},
        nedostatok_pamate{
            "FourthReplyTooLongShowsNoPartOfIt", tesne, 4, true, {"Rim", "7", "Pariz", ""}, nezmestila},
        nedostatok_pamate{"CopyIntoTheOfferEndsTheRunAtOnce",
                          std::size_t{120} << 20U,
                          0,
                          false,
                          {},
                          "cestovka: nedostatok pamate\n"}),
    [](const auto& info) { return std::string(info.param.nazov); });

} // namespace
