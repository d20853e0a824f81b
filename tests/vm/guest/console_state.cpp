// console_state [--set-keyboard-mode MODE] DEVICE
// Runs in the board test VM: prints one line with what a console program
// must give back when it ends: the console's display mode, its keyboard
// mode and its terminal attributes, as
//   console DEVICE mode text|graphics keyboard MODE attributes I O C L VMIN VTIME
// With --set-keyboard-mode it first sets the keyboard mode (KDSKBMODE), so
// that a scenario starts from a mode a program has to restore.

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int argument = 1;
    int setMode = -1;
    if (argc == 4 && strcmp(argv[1], "--set-keyboard-mode") == 0) {
        setMode = atoi(argv[2]);
        argument = 3;
    } else if (argc != 2) {
        fprintf(stderr, "usage: console_state [--set-keyboard-mode MODE] DEVICE\n");
        return 2;
    }
    const char* device = argv[argument];
    int fd = open(device, O_RDWR | O_NOCTTY);
    if (fd < 0) {
        printf("console %s unavailable\n", device);
        return 1;
    }
    if (setMode >= 0 && ioctl(fd, KDSKBMODE, setMode) != 0)
        printf("console %s keyboard mode %d refused\n", device, setMode);
    int mode = -1, keyboard = -1;
    ioctl(fd, KDGETMODE, &mode);
    ioctl(fd, KDGKBMODE, &keyboard);
    termios t;
    memset(&t, 0, sizeof t);
    tcgetattr(fd, &t);
    printf("console %s mode %s keyboard %d attributes %x %x %x %x %u %u\n", device,
           mode == KD_TEXT ? "text" : mode == KD_GRAPHICS ? "graphics" : "unknown", keyboard, (unsigned)t.c_iflag,
           (unsigned)t.c_oflag, (unsigned)t.c_cflag, (unsigned)t.c_lflag, (unsigned)t.c_cc[VMIN],
           (unsigned)t.c_cc[VTIME]);
    close(fd);
    return 0;
}
