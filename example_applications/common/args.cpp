/*
 * Parses the example applications' command line into a t_args: args_init zeroes every field, then
 * each option either sets fields directly or points single at the int field that the next argument
 * fills. The help option, an unknown word, a missing value or a value that atoi reads as zero all
 * end in print_usage, whose 1 parse_arguments returns at once. Rotation swaps width and height
 * only after the loop, so it applies to whatever size the options gave, in any order.
 */
#include "args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* help =
    "\n"
    "3D Graphics Demo.\n"
    "\n"
    "   -w,     --width #1            Set surface width to #1 pixels\n"
    "   -h,     --height #1           Set surface height to #1 pixels\n"
    "\n"
    "   -f,     --frames #1 #2        Run application for #2 frames starting from #1 frame (#1>0 and #2>0)\n"
    "   -fps,   --fps                 Report frames per second measurement\n"
    "\n"
    "   -fr,    --framerate #1        Fix frame rate to #1 frames per second (integer values only)\n"
    "\n"
    "   -r,     --rotated             Swap width and height dimensions\n"
    "\n"
    "   -qvga,  --qvga                Set QVGA frame size (W=320, H=240)\n"
    "   -tiny,  --tiny                Set Tiny frame size (W=176, H=224)\n"
    "\n"
    "   -help,  --help                Display this help and exit\n"
    "\n";

// Zero stands for "not given" in every numeric field, as the header documents.
static void args_init(t_args* args) {
    args->start_frame = 0;
    args->number_of_frames = 0;
    args->height = 0;
    args->width = 0;
    args->framerate = 0;
    args->print_fps = false;
    args->rotated = false;
}

static bool is(const char* arg, const char* shortForm, const char* longForm) {
    return strcmp(arg, shortForm) == 0 || strcmp(arg, longForm) == 0;
}

int print_usage(const char* program) {
    printf("Usage: %s [OPTION]", program);
    puts(help);
    return 1;
}

int parse_arguments(int argc, char** argv, t_args* args) {
    args_init(args);
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // Stays null for options that take no value.
        int* single = nullptr;
        if (is(arg, "-fps", "--fps")) {
            args->print_fps = true;
        } else if (is(arg, "-qvga", "--qvga")) {
            args->width = 320;
            args->height = 240;
        } else if (is(arg, "-fr", "--framerate")) {
            single = &args->framerate;
        } else if (is(arg, "-w", "--width")) {
            single = &args->width;
        } else if (is(arg, "-h", "--height")) {
            single = &args->height;
        } else if (is(arg, "-tiny", "--tiny")) {
            args->width = 176;
            args->height = 224;
        } else if (is(arg, "-rotated", "--rotated")) {
            args->rotated = true;
        } else if (is(arg, "-f", "--frames")) {
            // "-f" needs two more words: with argc 3 and i 1, i + 2 is 3, so "prog -f 5" is
            // rejected.
            if (i + 2 >= argc)
                return print_usage(argv[0]);
            args->start_frame = atoi(argv[++i]);
            args->number_of_frames = atoi(argv[++i]);
            // atoi gives 0 for text that is not a number, so "-f x 10" fails like "-f 0 10".
            if (args->start_frame == 0 || args->number_of_frames == 0)
                return print_usage(argv[0]);
        } else {
            // The help option and anything unrecognised, "-r" included.
            return print_usage(argv[0]);
        }
        if (single) {
            if (i + 1 >= argc)
                return print_usage(argv[0]);
            *single = atoi(argv[++i]);
            // The same zero test rejects "-w abc" and "-fr 0".
            if (*single == 0)
                return print_usage(argv[0]);
        }
    }
    // For example "-qvga -rotated" ends with width 240 and height 320.
    if (args->rotated) {
        int t = args->width;
        args->width = args->height;
        args->height = t;
    }
    return 0;
}
