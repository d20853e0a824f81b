// The board path on an aarch64 board: QEMU's virt machine (a Cortex-A53,
// emulated) boots Debian's arm64 kernel with an initramfs of the
// cross-built sparkwell and the arm64 Mesa libraries (make_initramfs.sh
// --aarch64, run by CTest as the fixture vm_image_aarch64). The virtio GPU
// gives the guest a DRM card with its fbdev emulation; the demo writes its
// last frame into /dev/fb0, which the host compares with its own headless
// frame. The host's words reach init through a virtio console: the board
// has one UART, the guest's console.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qemu_machine.h"
#include "screen_image.h"
#include "vm_fixture.h"

namespace {

namespace fs = std::filesystem;

const unsigned kScreenWidth = 1024, kScreenHeight = 768;
// Emulated arm64 takes seconds a frame: a few small ones.
const int kWidth = 160, kHeight = 120, kFrames = 3;

class Aarch64Vm : public VmFixture {};

TEST_F(Aarch64Vm, DemoFrameMatchesTheHeadlessRender) {
    std::string demo = QEL_AARCH64_SPARKWELL;
    if (!fs::is_directory(fs::path(demo).parent_path() / "data"))
        GTEST_SKIP() << "no data folder beside " << demo << ": the cross-built sparkwell cannot run";
    std::string demoOptions = format("-f 1 %d -fr 25 -w %d -h %d", kFrames, kWidth, kHeight);
    RgbImage reference;
    ASSERT_TRUE(renderHeadless(demoOptions, "aarch64-demo", reference));

    name = "demo on aarch64";
    MachineOptions options;
    // With a mouse, which init waits for.
    options.board = {"-M", "virt", "-cpu", "cortex-a53", "-device", "virtio-mouse-pci"};
    options.control = {"-device", "virtio-serial-pci", "-device", "virtconsole,chardev=control"};
    options.display = format("virtio-gpu-pci,xres=%u,yres=%u", kScreenWidth, kScreenHeight);
    options.kernel = std::string(QEL_VM_IMAGE_DIR) + "/Image";
    options.initrd = std::string(QEL_VM_IMAGE_DIR) + "/initramfs.img";
    // The card would take the KMS path; the framebuffer keeps the last
    // frame on the screen after the demo ends.
    options.append = "console=ttyAMA0 quiet panic=-1 vt.global_cursor_default=0 QEL_DISPLAY=fbdev qel.control=hvc0 "
                     "qel.modules=virtio_pci,virtio_console,virtio_gpu,virtio_input,evdev qel.run=sparkwell qel.args=" +
                     guestArgs(demoOptions);
    startMachine("demo-aarch64", options);

    std::string line;
    ASSERT_TRUE(machine->waitForLine("QEL-VM: fb0 ", line, kBootSeconds)) << "no framebuffer report";
    std::string layout =
        format("QEL-VM: fb0 bpp 32 size %u,%u stride %u ", kScreenWidth, kScreenHeight, kScreenWidth * 4);
    EXPECT_EQ(line.substr(0, layout.size()), layout);
    ASSERT_TRUE(machine->waitForLine("QEL-VM: start ", line, kStepSeconds)) << "the demo did not start";
    startSeconds = machine->seconds();
    std::vector<std::string> lines;
    ASSERT_TRUE(machine->waitForLine("QEL-VM: exit ", line, kBootSeconds, &lines)) << "sparkwell did not end";
    double doneSeconds = machine->seconds();
    EXPECT_EQ(line.substr(0, 15), "QEL-VM: exit 0 ") << line;
    expectFramesPrinted(lines, kFrames);

    RgbImage screen = machine->screendump(workDir + "/screen.ppm");
    ImageDifference difference = expectScreen(screen, onBlackScreen(reference, kScreenWidth, kScreenHeight),
                                              DifferenceLimits(), kWidth * kHeight);
    powerOff();
    report(format("demo on aarch64: started %.1f s, sparkwell done %.1f s, powered off %.1f s; %s", startSeconds,
                  doneSeconds, offSeconds, difference.describe().c_str()));
}

} // namespace
