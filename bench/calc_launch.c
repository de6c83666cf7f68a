/* Times a start-up as the terminal sees it: starts PROG on this terminal
 * and reports the time from just before its exec until TEXT has reached
 * OUTPUT, the file into which tmux copies what the pane is sent
 * (pipe-pane).  It then waits for PROG to end and returns its status.
 *
 *   calc_launch RESULT OUTPUT TEXT PROG [ARGS...]
 *
 * RESULT gets one line: the nanoseconds.  Only bytes that reach OUTPUT
 * after the start count. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: calc_launch RESULT OUTPUT TEXT PROG [ARGS...]\n");
        return 2;
    }
    const char* text = argv[3];
    size_t tlen = strlen(text);
    int in = inotify_init1(IN_CLOEXEC);
    int out = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (in < 0 || out < 0 || inotify_add_watch(in, argv[2], IN_MODIFY) < 0) {
        perror("calc_launch");
        return 2;
    }
    lseek(out, 0, SEEK_END);

    long long t0 = now_ns();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    /* Reads what the pane is sent, keeping the text's length less one of
     * each read, so that the text is found across two reads. */
    char buf[8192 + 256];
    size_t kept = 0;
    long long t1 = -1;
    while (t1 < 0) {
        char ev[4096];
        if (read(in, ev, sizeof ev) <= 0) break;
        ssize_t n;
        while ((n = read(out, buf + kept, sizeof buf - 256 - kept)) > 0) {
            size_t have = kept + (size_t)n;
            if (memmem(buf, have, text, tlen)) {
                t1 = now_ns();
                break;
            }
            kept = have < tlen ? have : tlen - 1;
            memmove(buf, buf + have - kept, kept);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    FILE* r = fopen(argv[1], "w");
    if (r) {
        fprintf(r, "%lld\n", t1 < 0 ? -1 : t1 - t0);
        fclose(r);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
