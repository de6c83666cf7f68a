/* The baseline of the calculator's start-up: a bare ncursesw program that
 * draws the same first screen (25 rows of text from a file, the last one's
 * 78 columns in reverse video, the cursor in column 77) and waits for a
 * key, the way the shortest curses program would.
 *
 *   calc_bare SCREEN.txt [pc]
 *
 * With "pc" it draws in the PC's colours (light grey on black, the prompt
 * black on light grey); without, in the terminal's own colours, the prompt
 * in reverse video.  Like the calculator it rings the bell once at the
 * start.  Any key ends it. */
#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    static char rows[25][82];
    FILE* f;
    int pc, y;
    if (argc < 2 || !(f = fopen(argv[1], "r"))) {
        fprintf(stderr, "usage: calc_bare SCREEN.txt [pc]\n");
        return 2;
    }
    for (y = 0; y < 25 && fgets(rows[y], sizeof rows[y], f); ++y) rows[y][strcspn(rows[y], "\n")] = 0;
    fclose(f);
    pc = argc > 2 && strcmp(argv[2], "pc") == 0;

    setlocale(LC_CTYPE, "");
    initscr();
    cbreak();
    noecho();
    nonl();
    if (pc) {
        start_color();
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        init_pair(1, COLOR_BLACK, COLOR_WHITE);
    }
    beep();
    for (y = 0; y < 24; ++y) mvaddnstr(y, 0, rows[y], 80);
    attrset(pc ? COLOR_PAIR(1) : A_REVERSE);
    mvaddnstr(24, 0, rows[24], 78);
    attrset(A_NORMAL);
    move(24, 76);
    refresh();
    getch();
    endwin();
    return 0;
}
