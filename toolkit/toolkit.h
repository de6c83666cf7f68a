// The text-screen toolkit: the command line and console helpers, the line
// editor, the screen stack and capture, and the help viewer with its pages.
// Everything here stands on the console operations and never on the
// calculator.
#pragma once

namespace tk {

// Console helpers.  Row 25 is the command line.
void beep();                          // BEL to standard output
void curon();                         // show the cursor, shape kept
void curoff();                        // hide the cursor, shape kept
void rev_printf(const char* text);    // text at the cursor in attribute 112, then 7
void clr_cmd_line();                  // row 25 blank, cursor at (1, 25)
void clr_kybrd();                     // drop every key typed ahead

// Line editor: a field of length columns at the cursor.  buffer (at least
// length + 1 bytes) receives exactly length characters, the text filled up
// with blanks, and a NUL; all blanks after Esc.
void get_kybrd(char* buffer, int length);

// Screen stack: one saved copy of the whole screen.
extern unsigned char scrn_buff[4000];
void push_scrn();
void pop_scrn();

// Screen capture of rows 1 to 24 to a file named on the cursor's row.
void save_scrn_to_disk();

// Help viewer over pages of 24 lines of at most 80 characters.
using help_page = char[24][81];
void page(const help_page* pages, int page_no, int last_page);
void help(const help_page* pages, int last_page);
extern const help_page info_pages[10];

}  // namespace tk
