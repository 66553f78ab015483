/* Waits, polling every 2 ms, for what the start-up benchmark times: a viewable
 * window of a given title, a frame painted at a point of the screen (a pixel that
 * is neither black, the clear colour 12,12,12, nor white), or a picture on the screen:
 * points where the layout puts known pixels of it, each within TOLERANCE of its colour
 * in every channel, all of them but one (a disc of the animation may pass over one).
 * Exit status 0 once seen, 1 at the deadline, 2 on bad use. Or counts, at once, the
 * pixels of a rectangle within TOLERANCE of a colour in every channel (reading only
 * that rectangle, so it stays quick on a 4K screen).
 *   x_probe window TITLE SECONDS
 *   x_probe frame X Y SECONDS
 *   x_probe picture SECONDS TOLERANCE X Y R G B [X Y R G B]...
 *   x_probe count X Y W H R G B TOLERANCE
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static int has_window(Display *display, Window parent, const char *title, int depth)
{
    Window root, up, *children = NULL;
    unsigned int count = 0;
    int found = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) {
        return 0;
    }
    for (unsigned int i = 0; i < count && !found; ++i) {
        char *name = NULL;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name != NULL) {
            found = strcmp(name, title) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable;
            XFree(name);
        }
        if (!found && depth > 0) {
            found = has_window(display, children[i], title, depth - 1);
        }
    }
    if (children != NULL) {
        XFree(children);
    }
    return found;
}

static int painted(Display *display, int x, int y)
{
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == NULL) {
        return 0;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const unsigned long rgb = pixel & 0xFFFFFFul;
    return rgb != 0x000000ul && rgb != 0x0C0C0Cul && rgb != 0xFFFFFFul;
}

static int near(unsigned long pixel, long r, long g, long b, long tolerance)
{
    const long pr = (long)((pixel >> 16) & 0xFF), pg = (long)((pixel >> 8) & 0xFF), pb = (long)(pixel & 0xFF);
    return labs(pr - r) <= tolerance && labs(pg - g) <= tolerance && labs(pb - b) <= tolerance;
}

/* argv holds groups of five numbers, X Y R G B, from `points` on. */
static int shows_picture(Display *display, char **points, int groups, long tolerance)
{
    int missed = 0;
    for (int i = 0; i < groups && missed <= 1; ++i) {
        char **p = points + 5 * i;
        XImage *image = XGetImage(display, DefaultRootWindow(display), atoi(p[0]), atoi(p[1]), 1, 1, AllPlanes, ZPixmap);
        if (image == NULL) {
            return 0;
        }
        missed += !near(XGetPixel(image, 0, 0), atol(p[2]), atol(p[3]), atol(p[4]), tolerance);
        XDestroyImage(image);
    }
    return missed <= (groups > 1 ? 1 : 0);
}

/* Windows come and go while the tree is walked: their errors are not ours. */
static int ignore_errors(Display *display, XErrorEvent *error)
{
    (void)display;
    (void)error;
    return 0;
}

static int count(Display *display, char **argv)
{
    const int x = atoi(argv[2]), y = atoi(argv[3]), w = atoi(argv[4]), h = atoi(argv[5]);
    const long r = atol(argv[6]), g = atol(argv[7]), b = atol(argv[8]), t = atol(argv[9]);
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    long n = 0;
    if (image != NULL) {
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                n += near(XGetPixel(image, i, j), r, g, b, t);
            }
        }
        XDestroyImage(image);
    }
    printf("%ld\n", n);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 10 && strcmp(argv[1], "count") == 0) {
        Display *display = XOpenDisplay(NULL);
        if (display == NULL) {
            fprintf(stderr, "x_probe: no display\n");
            return 2;
        }
        const int status = count(display, argv);
        XCloseDisplay(display);
        return status;
    }
    const int window_mode = argc == 4 && strcmp(argv[1], "window") == 0;
    const int frame_mode = argc == 5 && strcmp(argv[1], "frame") == 0;
    const int picture_mode = argc >= 9 && (argc - 4) % 5 == 0 && strcmp(argv[1], "picture") == 0;
    if (!window_mode && !frame_mode && !picture_mode) {
        fprintf(stderr, "usage: x_probe window TITLE SECONDS | x_probe frame X Y SECONDS | "
                        "x_probe picture SECONDS TOLERANCE X Y R G B...\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "x_probe: no display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    const double deadline = now() + atof(picture_mode ? argv[2] : argv[argc - 1]);
    const struct timespec pause = {0, 2000000};
    int seen = 0;
    while (!seen && now() < deadline) {
        if (picture_mode) {
            seen = shows_picture(display, argv + 4, (argc - 4) / 5, atol(argv[3]));
        } else {
            seen = window_mode ? has_window(display, DefaultRootWindow(display), argv[2], 2)
                               : painted(display, atoi(argv[2]), atoi(argv[3]));
        }
        if (!seen) {
            nanosleep(&pause, NULL);
        }
    }
    XCloseDisplay(display);
    return seen ? 0 : 1;
}
