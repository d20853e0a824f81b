#ifndef EXAMPLE_COMMON_ARGS_H
#define EXAMPLE_COMMON_ARGS_H

// Options shared by the example applications.
typedef struct {
    int start_frame;      // first frame of the measured window; 0: none
    int number_of_frames; // frames in the window
    int height;           // 0: not given
    int width;            // 0: not given
    int framerate;        // fixed animation rate; 0: follow the clock
    bool print_fps;
    bool rotated;
} t_args;

extern const char* help;

// 0 on success; 1 after printing the usage text (help, an unknown option
// or a bad value).
int parse_arguments(int argc, char** argv, t_args* args);

// Prints the usage text for the program name given; returns 1.
int print_usage(const char* program);

#endif
