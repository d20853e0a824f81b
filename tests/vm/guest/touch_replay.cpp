// touch_replay: a multitouch panel made through uinput in the test VM, for
// the kernel's real evdev path. Creates "QEL uinput touch" (direct touch,
// two slots, X and Y 0..999), prints "QEL-TOUCH: ready", waits until
// /tmp/go exists (init makes it on the host's word "go"), replays a
// two-finger pinch outwards, prints "QEL-TOUCH: replayed" and keeps the
// device until it is killed.
//
// The pinch, in three reports: fingers 10 and 11 touch at (400, 500) and
// (600, 500); they move to (300, 500) and (700, 500); both lift.

#include <fcntl.h>
#include <linux/uinput.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>

namespace {

int device = -1;

bool emit(unsigned short type, unsigned short code, int value) {
    input_event event;
    memset(&event, 0, sizeof event);
    event.type = type;
    event.code = code;
    event.value = value;
    return write(device, &event, sizeof event) == (ssize_t)sizeof event;
}

bool setAxis(unsigned short code, int maximum) {
    uinput_abs_setup axis;
    memset(&axis, 0, sizeof axis);
    axis.code = code;
    axis.absinfo.maximum = maximum;
    return ioctl(device, UI_SET_ABSBIT, code) == 0 && ioctl(device, UI_ABS_SETUP, &axis) == 0;
}

bool finger(int slot, int id, int x, int y) {
    return emit(EV_ABS, ABS_MT_SLOT, slot) && emit(EV_ABS, ABS_MT_TRACKING_ID, id) &&
           (id < 0 || (emit(EV_ABS, ABS_MT_POSITION_X, x) && emit(EV_ABS, ABS_MT_POSITION_Y, y)));
}

bool move(int slot, int x) { return emit(EV_ABS, ABS_MT_SLOT, slot) && emit(EV_ABS, ABS_MT_POSITION_X, x); }

bool report() {
    bool ok = emit(EV_SYN, SYN_REPORT, 0);
    usleep(50000);
    return ok;
}

} // namespace

int main() {
    device = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (device < 0) {
        perror("QEL-TOUCH: /dev/uinput");
        return 1;
    }
    uinput_setup setup;
    memset(&setup, 0, sizeof setup);
    snprintf(setup.name, sizeof setup.name, "QEL uinput touch");
    setup.id.bustype = BUS_VIRTUAL;
    bool ok = ioctl(device, UI_SET_EVBIT, EV_KEY) == 0 && ioctl(device, UI_SET_KEYBIT, BTN_TOUCH) == 0 &&
              ioctl(device, UI_SET_EVBIT, EV_ABS) == 0 && ioctl(device, UI_SET_PROPBIT, INPUT_PROP_DIRECT) == 0 &&
              setAxis(ABS_X, 999) && setAxis(ABS_Y, 999) && setAxis(ABS_MT_SLOT, 1) &&
              setAxis(ABS_MT_TRACKING_ID, 65535) && setAxis(ABS_MT_POSITION_X, 999) &&
              setAxis(ABS_MT_POSITION_Y, 999) && ioctl(device, UI_DEV_SETUP, &setup) == 0 &&
              ioctl(device, UI_DEV_CREATE) == 0;
    if (!ok) {
        perror("QEL-TOUCH: uinput setup");
        return 1;
    }
    printf("QEL-TOUCH: ready\n");
    fflush(stdout);
    for (int tries = 0; access("/tmp/go", F_OK) != 0; tries++) {
        if (tries > 2400)
            return 1;
        usleep(50000);
    }
    ok = finger(0, 10, 400, 500) && finger(1, 11, 600, 500) && emit(EV_KEY, BTN_TOUCH, 1) &&
         emit(EV_ABS, ABS_X, 400) && emit(EV_ABS, ABS_Y, 500) && report() && move(0, 300) && move(1, 700) &&
         emit(EV_ABS, ABS_X, 300) && report() && finger(0, -1, 0, 0) && finger(1, -1, 0, 0) &&
         emit(EV_KEY, BTN_TOUCH, 0) && report();
    printf("QEL-TOUCH: %s\n", ok ? "replayed" : "write failed");
    fflush(stdout);
    for (;;)
        pause();
}
