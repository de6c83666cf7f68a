// The terminal back-end: mirrors the screen model into ncurses at the
// terminal's top-left whenever the program waits, and reads keys from the
// terminal without ncurses, decoding them into PC keys (keys.cpp).  This is
// the only file that sees ncurses; it never calls the console operations.
#include "console.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <ncurses.h>
#include <term.h>
// term.h names every capability as a macro; these meet the model's names.
#undef bell
#undef cursor_visible

namespace con::term {
namespace {

// Without UTF-8: ncurses' line-drawing set where it has the shape, else an
// ASCII stand-in.
chtype narrow_glyph(unsigned char c) {
    if (c >= 32 && c < 127) return c;
    switch (c) {
    case 176: case 177: case 178: return ACS_CKBOARD;
    case 219: return ACS_BLOCK;
    case 24: return ACS_UARROW;
    case 25: return ACS_DARROW;
    case 26: return ACS_RARROW;
    case 27: return ACS_LARROW;
    case 179: case 186: return ACS_VLINE;
    case 196: case 205: return ACS_HLINE;
    case 218: case 201: return ACS_ULCORNER;
    case 191: case 187: return ACS_URCORNER;
    case 192: case 200: return ACS_LLCORNER;
    case 217: case 188: return ACS_LRCORNER;
    case 197: case 206: return ACS_PLUS;
    case 248: return ACS_DEGREE;
    case 241: return ACS_PLMINUS;
    case 0: case 255: return ' ';
    default: return '?';
    }
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the terminal's.
constexpr short pc_colour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int esc_wait_ms = 25;

int sig_pipe[2] = {-1, -1};
volatile std::sig_atomic_t running = 0;
struct termios saved_tios;
bool have_tios = false;
char emergency_seq[128];  // what puts the terminal back without ncurses
std::size_t emergency_len = 0;

void on_signal(int sig) {
    int saved = errno;
    unsigned char s = static_cast<unsigned char>(sig);
    if (sig_pipe[1] >= 0) (void)!::write(sig_pipe[1], &s, 1);
    errno = saved;
}

// A crash must not leave the terminal raw and on the alternate screen.
void on_fatal(int sig) {
    if (running) {
        if (have_tios) tcsetattr(STDIN_FILENO, TCSANOW, &saved_tios);
        if (emergency_len) (void)!::write(STDOUT_FILENO, emergency_seq, emergency_len);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The terminal driver acts on some keys itself: Ctrl-S and Ctrl-Q stop and
// start the output, Ctrl-\ quits and Ctrl-Z suspends at once, and where the
// system has them Ctrl-Y, Ctrl-V and Ctrl-O delay a suspend, quote the next
// key or throw output away.  Here each is a key like any other; only the
// interrupt character (Ctrl-C) still ends the program.  ncurses is told
// these modes as its own, so that it puts them back after a suspend, and
// the modes found at the start come back at every end.
void every_key_a_key() {
    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) != 0) return;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON);
    t.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    t.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
#ifdef VLNEXT
    t.c_cc[VLNEXT] = _POSIX_VDISABLE;
#endif
#ifdef VDISCARD
    t.c_cc[VDISCARD] = _POSIX_VDISABLE;
#endif
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
}

// Until its screen has once been left and taken up again, ncurses writes
// its output out at every cursor move: 70 writes for the first screen
// instead of one or two.  So it is left here, before anything is drawn,
// and the first refresh takes it up again.  The alternate screen is left
// for that moment too, while it is still blank, so nothing shows.  The
// modes come back at once, so that no key typed meanwhile is echoed.
void one_write_a_refresh() {
    endwin();
    reset_prog_mode();
}

void add_cap(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    if (!s || s == reinterpret_cast<char*>(-1)) return;
    std::size_t n = std::strlen(s);
    if (emergency_len + n >= sizeof emergency_seq) return;
    std::memcpy(emergency_seq + emergency_len, s, n);
    emergency_len += n;
}

class Terminal : public Backend {
public:
    bool open(std::string& err);
    void close();

    int read_key(const Model& m) override;
    bool key_waiting(const Model& m) override;
    void bell() override { ::beep(); }
    void sleep_ms(const Model& m, unsigned ms) override;

private:
    void present(const Model& m);
    void draw_run(int x, int y, const Cell* c, int n);
    attr_t attrs_of(unsigned char attr, short& pair);
    enum class Woke { input, timeout, signal };
    Woke wait_input(int timeout_ms);  // timeout_ms < 0: no time limit
    void handle_signals();
    void resized();
    bool fill();         // read what stdin has; false at end of input
    void decode(bool final);

    SCREEN* scr_ = nullptr;
    bool utf8_ = false;
    bool colour_ = false;
    bool too_small_ = false;
    bool full_redraw_ = true;
    Cell drawn_[rows][cols];
    std::array<unsigned char, 256> raw_{};
    std::size_t raw_n_ = 0;
    std::deque<int> keys_;
};

Terminal terminal;

bool Terminal::open(std::string& err) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        err = "straymix: needs a terminal: standard input and output must be a terminal";
        return false;
    }
    const char* tname = std::getenv("TERM");
    if (!tname || !*tname) {
        err = "straymix: TERM is not set; set it to your terminal's type (for example TERM=xterm)";
        return false;
    }
    // Only the character set matters here: numbers are read and written in
    // the C locale whatever the user's, and loading every category costs a
    // file each.
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

    int errret = 0;
    if (setupterm(tname, STDOUT_FILENO, &errret) != OK) {
        err = std::string("straymix: unknown terminal type '") + tname + "'; set TERM to your terminal's type";
        return false;
    }
    // Without cursor addressing (TERM=dumb, a printing terminal) the form
    // would come out as a jumble of lines.
    char* cup = tigetstr(const_cast<char*>("cup"));
    if (!cup || cup == reinterpret_cast<char*>(-1)) {
        del_curterm(cur_term);
        err = std::string("straymix: the terminal type '") + tname +
              "' cannot place the cursor; set TERM to your terminal's type";
        return false;
    }
    have_tios = tcgetattr(STDIN_FILENO, &saved_tios) == 0;
    emergency_len = 0;
    add_cap("sgr0");
    add_cap("cnorm");
    add_cap("rmcup");
    del_curterm(cur_term);

    scr_ = newterm(tname, stdout, stdin);
    if (!scr_) {
        err = std::string("straymix: cannot use the terminal '") + tname + "'";
        return false;
    }
    set_term(scr_);
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    every_key_a_key();
    // The 64 pairs of an 8-colour terminal (xterm, linux, screen) are
    // enough when pair 0, whose colours cannot be set, is light grey on
    // black: the normal attribute 7.  NO_COLOR asks for the terminal's own
    // colours, as on a terminal without colours.
    const char* no_colour = std::getenv("NO_COLOR");
    colour_ = !(no_colour && *no_colour) && has_colors() && start_color() == OK && COLORS >= 8 &&
              COLOR_PAIRS >= 64 && assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK;
    one_write_a_refresh();

    if (pipe(sig_pipe) == 0) {
        for (int fd : sig_pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(sig_pipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(sig_pipe[1], F_SETFD, FD_CLOEXEC);
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGQUIT}) sigaction(s, &sa, nullptr);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, on_fatal);
    std::signal(SIGPIPE, SIG_IGN);
    running = 1;
    full_redraw_ = true;
    resized();
    return true;
}

void Terminal::close() {
    if (!running) return;
    running = 0;
    curs_set(1);
    endwin();
    std::fflush(stdout);
    delscreen(scr_);
    scr_ = nullptr;
    // endwin gives back the modes ncurses found; the keys this program took
    // from the driver were set on standard input, so are given back there.
    if (have_tios) tcsetattr(STDIN_FILENO, TCSANOW, &saved_tios);
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGQUIT}) sigaction(s, &sa, nullptr);
}

attr_t Terminal::attrs_of(unsigned char attr, short& pair) {
    int fg = attr & 7, bg = (attr >> 4) & 7;
    attr_t a = (attr & 8) ? A_BOLD : A_NORMAL;
    pair = 0;
    if (!colour_) {
        if (bg != 0) a |= A_REVERSE;
        return a;
    }
    pair = static_cast<short>((bg * 8 + fg) ^ 7);  // attribute 7 is pair 0
    static bool made[64];
    if (pair != 0 && !made[pair]) {
        init_pair(pair, pc_colour[fg], pc_colour[bg]);
        made[pair] = true;
    }
    return a;
}

// A run of cells of one row, stored into ncurses' window as they are: no
// cursor movement and no wrap, a third of the instructions of one add a
// cell.
void Terminal::draw_run(int x, int y, const Cell* c, int n) {
    short pair = 0;
    if (utf8_) {
        cchar_t run[cols];
        for (int i = 0; i < n; ++i) {
            if (i > 0 && c[i] == c[i - 1]) {  // blanks and rules, mostly
                run[i] = run[i - 1];
                continue;
            }
            attr_t a = attrs_of(c[i].attr, pair);
            wchar_t w[2] = {static_cast<wchar_t>(cp437[c[i].ch]), 0};
            setcchar(&run[i], w, a, pair, nullptr);
        }
        mvadd_wchnstr(y, x, run, n);
    } else {
        chtype run[cols];
        for (int i = 0; i < n; ++i) {
            attr_t a = attrs_of(c[i].attr, pair);
            run[i] = narrow_glyph(c[i].ch) | a | COLOR_PAIR(pair);
        }
        mvaddchnstr(y, x, run, n);
    }
}

void Terminal::present(const Model& m) {
    if (too_small_) {
        if (full_redraw_) {
            erase();
            mvaddnstr(0, 0, "STRAYMIX needs a terminal of at least 80 columns and 25 rows.", COLS);
            if (LINES > 1) mvaddnstr(1, 0, "Make the window larger to go on.", COLS);
            curs_set(0);
            full_redraw_ = false;
            refresh();
        }
        return;
    }
    for (int y = 0; y < rows; ++y) {
        const Cell* row = m.cells[y];
        for (int x = 0; x < cols;) {
            int end = x;
            while (end < cols && (full_redraw_ || !(row[end] == drawn_[y][end]))) {
                drawn_[y][end] = row[end];
                ++end;
            }
            if (end > x) draw_run(x, y, row + x, end - x);
            x = end + 1;
        }
    }
    full_redraw_ = false;
    curs_set(m.cursor_visible() ? 1 : 0);
    move(m.y - 1, m.x - 1);
    refresh();
}

void Terminal::resized() {
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
    too_small_ = LINES < rows || COLS < cols;
    full_redraw_ = true;
    clearok(curscr, TRUE);
}

void Terminal::handle_signals() {
    unsigned char s;
    while (sig_pipe[0] >= 0 && ::read(sig_pipe[0], &s, 1) == 1) {
        if (s == SIGWINCH) {
            resized();
            continue;
        }
        // Interrupted, terminated or hung up: give the terminal back and
        // end the way the signal would have ended us.
        stop();
        std::signal(s, SIG_DFL);
        std::raise(s);
        std::_Exit(128 + s);
    }
}

// Waits for terminal input or a signal.  A signal wakes the caller so that
// it can act on it (a resize must be drawn at once, not at the next key).
Terminal::Woke Terminal::wait_input(int timeout_ms) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sig_pipe[0], POLLIN, 0}};
        int wait = -1;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        int r = poll(fds, sig_pipe[0] >= 0 ? 2 : 1, wait);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Woke::input;  // let the read report what is wrong
        }
        if (r > 0 && (fds[1].revents & POLLIN)) return Woke::signal;
        if (r > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return Woke::input;
        if (timeout_ms >= 0 && (r == 0 || clock::now() >= deadline)) return Woke::timeout;
    }
}

bool Terminal::fill() {
    if (raw_n_ == raw_.size()) return true;
    ssize_t n = ::read(STDIN_FILENO, raw_.data() + raw_n_, raw_.size() - raw_n_);
    if (n > 0) {
        raw_n_ += static_cast<std::size_t>(n);
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;
}

void Terminal::decode(bool final) {
    std::size_t at = 0;
    while (at < raw_n_) {
        int key;
        std::size_t used = decode_key(raw_.data() + at, raw_n_ - at, final, utf8_, key);
        if (used == 0) break;
        if (key >= 0) keys_.push_back(key);
        at += used;
    }
    std::memmove(raw_.data(), raw_.data() + at, raw_n_ - at);
    raw_n_ -= at;
}

int Terminal::read_key(const Model& m) {
    while (keys_.empty()) {
        present(m);
        // A partial sequence gets a short wait for its rest; then it is
        // taken for what it is (a lone Esc, mostly).
        switch (wait_input(raw_n_ ? esc_wait_ms : -1)) {
        case Woke::input:
            if (!fill()) {  // the terminal went away without a hangup
                handle_signals();
                stop();
                std::_Exit(1);
            }
            decode(false);
            break;
        case Woke::timeout: decode(true); break;
        case Woke::signal: break;
        }
        handle_signals();
    }
    int k = keys_.front();
    keys_.pop_front();
    return k;
}

// Only asks: the program calls this to throw away keys typed ahead, never
// to wait, and drawing here would show a screen the command is about to
// change (the echoed key before the prompt replaces it).
bool Terminal::key_waiting(const Model&) {
    handle_signals();
    if (keys_.empty()) {
        struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) && fill()) decode(false);
    }
    return !keys_.empty() || raw_n_ > 0;
}

void Terminal::sleep_ms(const Model& m, unsigned ms) {
    present(m);
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return;
        struct pollfd fd = {sig_pipe[0], POLLIN, 0};
        if (poll(&fd, sig_pipe[0] >= 0 ? 1 : 0, static_cast<int>(left)) > 0) {
            handle_signals();
            present(m);
        }
    }
}

}  // namespace

bool start(std::string& err) {
    if (!terminal.open(err)) return false;
    std::atexit(stop);
    set_backend(&terminal);
    return true;
}

void stop() {
    terminal.close();
    set_backend(nullptr);
}

}  // namespace con::term
