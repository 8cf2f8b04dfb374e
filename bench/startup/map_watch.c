/* Starts a program and prints the milliseconds from its start until its first top-level
 * window is on the X display with its first frame drawn: the window mapped (its MapNotify on
 * the root window) and the top left of its contents, where both programs timed write a
 * label, no longer of one colour. Then ends the program. A second column gives the time of
 * the map alone.
 *   map_watch PROGRAM [ARGUMENTS...]
 * Exit status 1 when no window is drawn within 10 seconds. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Whether the top left of the window holds more than one colour: something is drawn there. */
static int drawn(Display *display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return 0;
    const int width = attributes.width < 200 ? attributes.width : 200;
    const int height = attributes.height < 40 ? attributes.height : 40;
    XImage *image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long first = XGetPixel(image, 0, 0);
    int found = 0;
    for (int y = 0; y < height && !found; ++y)
        for (int x = 0; x < width && !found; ++x)
            found = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return found;
}

static int ignoreErrors(Display *display, XErrorEvent *error) {
    (void)display;
    (void)error;
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fputs("usage: map_watch PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fputs("map_watch: no X display\n", stderr);
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double start = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 1;
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    Window mapped = None;
    double mappedAt = 0;
    while (mapped == None && now_ms() - start < 10000) {
        while (mapped == None && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify) {
                mapped = event.xmap.window;
                mappedAt = now_ms() - start;
            }
        }
        if (mapped == None)
            poll(&fd, 1, 100);
    }
    while (mapped != None && now_ms() - start < 10000) {
        if (drawn(display, mapped)) {
            printf("%.2f %.2f\n", now_ms() - start, mappedAt);
            status = 0;
            break;
        }
        nanosleep(&(struct timespec){0, 250000}, NULL);
    }
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(display);
    return status;
}
