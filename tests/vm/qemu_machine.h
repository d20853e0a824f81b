#ifndef QEL_TEST_VM_QEMU_MACHINE_H
#define QEL_TEST_VM_QEMU_MACHINE_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "screen_image.h"

// How to boot the test VM.
struct MachineOptions {
    std::string qemu = "qemu-system-x86_64";
    std::string kernel; // vmlinux (PVH boot) or bzImage (BIOS boot)
    std::string initrd;
    std::string append; // kernel command line
    std::string workDir; // serial log and QEMU's own output go here
    unsigned memoryMiB = 1024;
    // The board: machine type, processor and devices of its own.
    std::vector<std::string> board = {"-cpu", "qemu64"};
    // How the host's words (the chardev "control") reach the guest: the
    // PC's second serial port, or a virtio console where the board has one
    // UART (init's qel.control=hvc0).
    std::vector<std::string> control = {"-serial", "chardev:control"};
    // Empty: standard VGA. Else the display device's -device argument, for
    // example "bochs-display,xres=1024,yres=768".
    std::string display;
    // More devices, each a -device argument: a second display card.
    std::vector<std::string> devices;
};

// One QEMU process: a PC with standard VGA (or the display device the
// options name) and a PS/2 mouse, or the board the options name, emulated
// (TCG), no network. The guest's first serial port is its console, logged
// to a file; the second (or options.control) carries words from the host
// to the guest's init; QMP drives input and screendumps. Every failure
// throws std::runtime_error; the destructor kills a QEMU that still runs.
class QemuMachine {
public:
    explicit QemuMachine(const MachineOptions& options);
    ~QemuMachine();
    QemuMachine(const QemuMachine&) = delete;
    QemuMachine& operator=(const QemuMachine&) = delete;

    // Seconds since QEMU was started.
    double seconds() const;

    // The next complete line of the guest's console, without its line end.
    // False when timeoutSeconds pass first or QEMU has ended.
    bool nextLine(std::string& line, double timeoutSeconds);
    // Reads lines up to the first one that begins with prefix, which is
    // stored in line; the lines passed over are appended to skipped.
    bool waitForLine(const std::string& prefix, std::string& line, double timeoutSeconds,
                     std::vector<std::string>* skipped = nullptr);

    // Relative pointer movement, then a report. Input is QMP's
    // input-send-event: with display empty it goes to the devices bound to
    // no display (the PS/2 mouse and keyboard, unless the guest activated
    // another), else to the devices bound to the display device of that id.
    void moveBy(int dx, int dy, const std::string& display = "");
    // button: "left", "right" or "middle".
    void setButton(const std::string& button, bool down, const std::string& display = "");
    // A key goes down or up; qcode as for typeKey.
    void setKey(const std::string& qcode, bool down, const std::string& display);
    // An absolute pointer position, 0..32767 on each axis (QEMU's tablets),
    // with the left button (a tablet's touch) down or up, then a report.
    void touchAt(int x, int y, bool down);
    // QMP device_add of a device with the given driver and id (an input
    // device bound to the display device of QOM id display where that is
    // not empty), and its device_del (which only asks the guest to let the
    // device go).
    void addDevice(const std::string& driver, const std::string& id, const std::string& display = "");
    void removeDevice(const std::string& id);
    // A press and release of one key of the PS/2 keyboard; qcode is QEMU's
    // name of the key ("a", "1", "spc", "ret", "left", "esc", ...).
    void typeKey(const std::string& qcode);
    // QMP screendump into path (PPM), read back; of the display device
    // with QOM id device and its output head where device is not empty.
    RgbImage screendump(const std::string& path, const std::string& device = "", int head = 0);
    // One line to the guest's init over the second serial port.
    void tell(const std::string& word);

    // True when QEMU ends within timeoutSeconds.
    bool waitForExit(double timeoutSeconds);

    std::string consoleLog() const;
    // The console's last count lines, each with its line end.
    std::string lastConsoleLines(size_t count) const;
    std::string qemuLog() const;

private:
    std::string qmp(const std::string& command);
    // input-send-event of the events (a JSON list's items) to display.
    void sendInput(const std::string& events, const std::string& display);
    std::string readQmpMessage(double timeoutSeconds);
    bool exited();
    // Kills QEMU if it runs, closes the sockets, removes their folder.
    void release();

    MachineOptions options;
    std::string socketDir;
    std::string consolePath;
    pid_t pid = -1;
    int qmpFd = -1;
    int controlFd = -1;
    std::string qmpBuffer;
    size_t consoleOffset = 0;
    std::string consolePending;
    std::chrono::steady_clock::time_point start;
};

#endif
