/*
 * Starts one emulated QEMU guest for a test and drives it from the host. The constructor forks
 * QEMU with its first serial port going to a console log file, and two unix sockets in a short
 * temporary folder: QMP, and the "control" chardev. It then connects to both, so every later call
 * can assume the sockets are open. Console lines come from re-reading the log file from a saved
 * offset. QMP traffic is newline-framed JSON matched by plain substring tests, and the input,
 * device and screendump helpers each build one QMP command. release() undoes everything, both for
 * the destructor and for a constructor that fails part way.
 */
#include "qemu_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// The interval of every busy-wait loop below: waiting for the QMP socket, for new console output,
// and for QEMU to exit.
const double kPollSeconds = 0.05;

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Reads the whole file, or returns an empty string when it cannot be opened, since the stream is
// not checked.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A connection to a listening unix socket; -1 while nothing listens yet.
int connectUnix(const std::string& path) {
    // The path must fit in sun_path with room for its terminating zero, which the memset provides;
    // a path of exactly the buffer size is rejected.
    sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    memcpy(address.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    // A failed connect means QEMU has not created or is not yet listening on the socket, so the
    // caller retries; only socket() itself failing is an error.
    if (connect(fd, (sockaddr*)&address, sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A QEMU that has ended must fail the test, not kill it by SIGPIPE.
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        // An interrupted send has written nothing and is retried; a zero or negative result
        // otherwise means QEMU's end is gone.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("write to QEMU failed");
        done += (size_t)n;
    }
}

} // namespace

QemuMachine::QemuMachine(const MachineOptions& machineOptions) : options(machineOptions) {
    // Unix socket paths are short; the work folder may not be.
    char pattern[] = "/tmp/qel-vm-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    // mkdtemp replaced the XXXXXX in pattern, so this is the created folder's real name.
    socketDir = pattern;
    std::filesystem::create_directories(options.workDir);
    consolePath = options.workDir + "/console.log";
    // A log left by an earlier run would otherwise be read as this guest's console, because
    // reading starts at offset 0.
    std::filesystem::remove(consolePath);
    std::string qmpPath = socketDir + "/qmp.sock";
    std::string controlPath = socketDir + "/control.sock";

    std::vector<std::string> args = {options.qemu, "-accel", "tcg"};
    args.insert(args.end(), options.board.begin(), options.board.end());
    // server=on,wait=off makes QEMU create both sockets and start the guest without waiting for a
    // client, which is why the parent polls for them below.
    args.insert(args.end(), {"-smp", "1",
                             "-m", std::to_string(options.memoryMiB),
                             "-nodefaults", "-no-reboot", "-display", "none",
                             "-kernel", options.kernel, "-initrd", options.initrd, "-append", options.append,
                             "-serial", "file:" + consolePath,
                             "-chardev", "socket,id=control,path=" + controlPath + ",server=on,wait=off",
                             "-qmp", "unix:" + qmpPath + ",server=on,wait=off"});
    args.insert(args.end(), options.control.begin(), options.control.end());
    if (options.display.empty())
        args.insert(args.end(), {"-vga", "std"});
    else
        args.insert(args.end(), {"-vga", "none", "-device", options.display});
    for (const std::string& device : options.devices)
        args.insert(args.end(), {"-device", device});
    // argv points into the strings of args, so args must not change until execvp; the child has
    // its own copy after fork.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    std::string logPath = options.workDir + "/qemu.log";

    // Taken before the fork, so seconds() and every timeout measure from QEMU's launch.
    start = std::chrono::steady_clock::now();
    pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // QEMU goes when the test does, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int none = open("/dev/null", O_RDONLY);
        // If either file cannot be opened the child keeps the test's own stdio rather than
        // failing; QEMU still runs.
        if (log >= 0 && none >= 0) {
            dup2(none, 0);
            dup2(log, 1);
            dup2(log, 2);
        }
        execvp(argv[0], argv.data());
        // Reached only when exec failed. _exit avoids running the test's exit handlers in the
        // child. The parent then sees the exit through exited() and reports qemu.log.
        _exit(127);
    }

    try {
        // Retries every 50 ms until QMP accepts a connection. It gives up after 60 seconds of
        // machine time, or at once if the child has already exited, for example because exec
        // failed or QEMU rejected its arguments.
        while ((qmpFd = connectUnix(qmpPath)) < 0) {
            if (exited())
                throw std::runtime_error("QEMU ended at start: " + qemuLog());
            if (seconds() > 60)
                throw std::runtime_error("QEMU's QMP socket did not open");
            sleepSeconds(kPollSeconds);
        }
        // The server sends a greeting object containing "QMP" first, before any command is sent.
        std::string greeting = readQmpMessage(30);
        if (greeting.find("\"QMP\"") == std::string::npos)
            throw std::runtime_error("no QMP greeting: " + greeting);
        // QMP accepts no other commands until capabilities negotiation ends with this one; qmp()
        // throws if it returns an error.
        qmp("{\"execute\":\"qmp_capabilities\"}");
        // Tried once only, with no polling loop.
        controlFd = connectUnix(controlPath);
        if (controlFd < 0)
            throw std::runtime_error("QEMU's control socket did not open");
    } catch (...) {
        // No destructor runs for a half-built machine.
        release();
        // Rethrows the original exception after the process and sockets are gone.
        throw;
    }
}

QemuMachine::~QemuMachine() { release(); }

// Safe to call twice: each fd and the pid are reset to -1 once released, so the destructor after a
// failed constructor or a second call does nothing more.
void QemuMachine::release() {
    if (qmpFd >= 0)
        close(qmpFd);
    if (controlFd >= 0)
        close(controlFd);
    qmpFd = controlFd = -1;
    if (pid > 0) {
        kill(pid, SIGKILL);
        // Reaps the killed child so no zombie is left.
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    // The error_code overload keeps remove_all from throwing, which matters because this runs in
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(socketDir, ignored);
}

double QemuMachine::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Also reaps the child when it has ended. pid is then set to -1 so release() never signals a pid
// the system may reuse.
bool QemuMachine::exited() {
    if (pid <= 0)
        return true;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return true;
    }
    return false;
}

// Lines are served from consolePending. When no full line is buffered, the bytes appended to the
// log since consoleOffset are read and the loop repeats. A last line with no newline is never
// returned.
bool QemuMachine::nextLine(std::string& line, double timeoutSeconds) {
    double deadline = seconds() + timeoutSeconds;
    for (;;) {
        size_t end = consolePending.find('\n');
        if (end != std::string::npos) {
            line = consolePending.substr(0, end);
            consolePending.erase(0, end + 1);
            // The guest's terminal ends lines with CR LF.
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        // Checked before reading, so output QEMU wrote just before exiting is still read, and
        // returned on the next loops, before false is reported.
        bool ended = exited();
        std::ifstream in(consolePath, std::ios::binary);
        in.seekg((std::streamoff)consoleOffset);
        std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        consoleOffset += fresh.size();
        consolePending += fresh;
        // New bytes may complete a line, so the search is repeated at once without sleeping or
        // checking the deadline.
        if (!fresh.empty())
            continue;
        if (ended || seconds() > deadline)
            return false;
        sleepSeconds(kPollSeconds);
    }
}

bool QemuMachine::waitForLine(const std::string& prefix, std::string& line, double timeoutSeconds,
                              std::vector<std::string>* skipped) {
    double deadline = seconds() + timeoutSeconds;
    std::string next;
    // Each call gets only the time left. Once that is negative, nextLine still returns lines
    // already logged, so a match already on the console is found even after the deadline.
    while (nextLine(next, deadline - seconds())) {
        // A prefix longer than the line, or an empty prefix, is handled by compare: the first
        // never matches and the second matches any line.
        if (next.compare(0, prefix.size(), prefix) == 0) {
            line = next;
            return true;
        }
        if (skipped)
            skipped->push_back(next);
    }
    return false;
}

// Returns one newline-terminated QMP message, keeping any further bytes of the same read in
// qmpBuffer for the next call.
std::string QemuMachine::readQmpMessage(double timeoutSeconds) {
    double deadline = seconds() + timeoutSeconds;
    for (;;) {
        size_t end = qmpBuffer.find('\n');
        if (end != std::string::npos) {
            std::string message = qmpBuffer.substr(0, end);
            qmpBuffer.erase(0, end + 1);
            return message;
        }
        double left = deadline - seconds();
        if (left <= 0)
            throw std::runtime_error("QMP: no answer");
        pollfd p = {qmpFd, POLLIN, 0};
        // The +1 ms keeps a remaining time below one millisecond from becoming a zero timeout that
        // would spin. On a timeout or an interrupted poll, the loop re-checks the deadline.
        if (poll(&p, 1, (int)(left * 1000) + 1) <= 0)
            continue;
        char chunk[4096];
        ssize_t n = read(qmpFd, chunk, sizeof chunk);
        // Zero bytes after poll reported input means QEMU closed the socket, usually because it
        // exited.
        if (n <= 0)
            throw std::runtime_error("QMP: connection closed");
        qmpBuffer.append(chunk, (size_t)n);
    }
}

std::string QemuMachine::qmp(const std::string& command) {
    writeAll(qmpFd, command + "\n");
    for (;;) {
        // Every command here waits up to 60 seconds for its answer. The test is on raw text: a
        // message that mentions "event" but has no "return" is taken as an event, and the first
        // message containing "error" throws.
        std::string message = readQmpMessage(60);
        // Asynchronous events may come before the answer.
        if (message.find("\"event\"") != std::string::npos && message.find("\"return\"") == std::string::npos)
            continue;
        if (message.find("\"error\"") != std::string::npos)
            throw std::runtime_error("QMP " + command + ": " + message);
        return message;
    }
}

void QemuMachine::sendInput(const std::string& events, const std::string& display) {
    // With no device field, QEMU sends the events to its default input devices.
    std::string to = display.empty() ? "" : "\"device\":\"" + display + "\",";
    qmp("{\"execute\":\"input-send-event\",\"arguments\":{" + to + "\"events\":[" + events + "]}}");
}

void QemuMachine::moveBy(int dx, int dy, const std::string& display) {
    // Both axes go in one input-send-event, so the guest gets them in a single report. For
    // example, moveBy(5, -3) sends a rel x of 5 and a rel y of -3.
    sendInput("{\"type\":\"rel\",\"data\":{\"axis\":\"x\",\"value\":" + std::to_string(dx) +
                  "}},"
                  "{\"type\":\"rel\",\"data\":{\"axis\":\"y\",\"value\":" +
                  std::to_string(dy) + "}}",
              display);
}

void QemuMachine::setButton(const std::string& button, bool down, const std::string& display) {
    sendInput("{\"type\":\"btn\",\"data\":{\"down\":" + std::string(down ? "true" : "false") +
                  ",\"button\":\"" + button + "\"}}",
              display);
}

void QemuMachine::setKey(const std::string& qcode, bool down, const std::string& display) {
    sendInput("{\"type\":\"key\",\"data\":{\"down\":" + std::string(down ? "true" : "false") +
                  ",\"key\":{\"type\":\"qcode\",\"data\":\"" + qcode + "\"}}}",
              display);
}

void QemuMachine::touchAt(int x, int y, bool down) {
    // Position and button go in one command, so a touch lands at its coordinates. The display is
    // always empty, so this reaches only devices bound to no display.
    sendInput("{\"type\":\"abs\",\"data\":{\"axis\":\"x\",\"value\":" + std::to_string(x) +
                  "}},{\"type\":\"abs\",\"data\":{\"axis\":\"y\",\"value\":" + std::to_string(y) +
                  "}},{\"type\":\"btn\",\"data\":{\"down\":" + std::string(down ? "true" : "false") +
                  ",\"button\":\"left\"}}",
              "");
}

void QemuMachine::addDevice(const std::string& driver, const std::string& id, const std::string& display) {
    // The display property is added only when a display id is given; otherwise the device is
    // created unbound.
    std::string bound = display.empty() ? "" : ",\"display\":\"" + display + "\"";
    qmp("{\"execute\":\"device_add\",\"arguments\":{\"driver\":\"" + driver + "\",\"id\":\"" + id + "\"" +
        bound + "}}");
}

void QemuMachine::removeDevice(const std::string& id) {
    qmp("{\"execute\":\"device_del\",\"arguments\":{\"id\":\"" + id + "\"}}");
}

void QemuMachine::typeKey(const std::string& qcode) {
    qmp("{\"execute\":\"send-key\",\"arguments\":{\"keys\":[{\"type\":\"qcode\",\"data\":\"" + qcode + "\"}]}}");
}

RgbImage QemuMachine::screendump(const std::string& path, const std::string& device, int head) {
    // QEMU writes the file itself, so it is given an absolute path that does not depend on how
    // path was written.
    std::string absolute = std::filesystem::absolute(path).string();
    // head is sent only together with device; with device empty, QEMU picks its default console
    // and head is ignored.
    std::string which =
        device.empty() ? "" : ",\"device\":\"" + device + "\",\"head\":" + std::to_string(head);
    qmp("{\"execute\":\"screendump\",\"arguments\":{\"filename\":\"" + absolute + "\"" + which + "}}");
    return readPpm(absolute);
}

// One newline-terminated line on the control socket, which QEMU passes on to the guest through the
// control chardev.
void QemuMachine::tell(const std::string& word) { writeAll(controlFd, word + "\n"); }

bool QemuMachine::waitForExit(double timeoutSeconds) {
    double deadline = seconds() + timeoutSeconds;
    // Polls every 50 ms and reaps the child once it has ended. A QEMU already reaped by an earlier
    // call counts as exited at once.
    while (!exited()) {
        if (seconds() > deadline)
            return false;
        sleepSeconds(kPollSeconds);
    }
    return true;
}

std::string QemuMachine::consoleLog() const { return readWhole(consolePath); }

// Example with log "a\nb\nc\n" and count 2: start skips the final newline to 5, walks back past
// 'c' to the newline at 3, then past 'b' to the newline at 1, which is the second found, so start
// becomes 2 and "b\nc\n" is returned. With fewer lines than count, start reaches 0 and the whole
// log is returned.
std::string QemuMachine::lastConsoleLines(size_t count) const {
    std::string log = consoleLog();
    size_t start = log.size();
    // Past the last line's own end, then back over count line ends.
    if (start > 0 && log[start - 1] == '\n')
        start--;
    for (size_t found = 0; start > 0 && found < count;)
        if (log[--start] == '\n' && ++found == count)
            start++;
    // Makes the last, unfinished line end with a newline too; start was found before this, so
    // adding the newline does not move it.
    if (!log.empty() && log.back() != '\n')
        log += '\n';
    return log.substr(start);
}

std::string QemuMachine::qemuLog() const { return readWhole(options.workDir + "/qemu.log"); }
