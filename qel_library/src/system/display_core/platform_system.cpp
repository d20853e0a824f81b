/*
 * Makes what every PlatformSystem creates alike. Contexts are OpenGL20Contexts given this system,
 * timers are LinuxTimers and file systems are LIBCFileSystems. Any input device, or a keyboard
 * asked for with a context, is the backend's context-free keyboard, and no joystick is made.
 */
#include "system/display_core/platform_system.h"

#include "graphics/opengl2.0/opengl20_context.h"
#include "qel/system/input_device.h"
#include "system/libc_compatible/libc_file_system.h"
#include "system/linux_compatible/linux_timer.h"

using namespace QEL;

namespace QELImpl {

Context* PlatformSystem::createContext(unsigned width, unsigned height, unsigned bufferDepth) {
    // Passing this meets PlatformContext's rule that its system be a PlatformSystem.
    return new OpenGL20Context(width, height, bufferDepth, this);
}

Timer* PlatformSystem::createTimer() { return new LinuxTimer(); }

InputDevice* PlatformSystem::createInputDevice() { return createKeyboard(); }

InputDevice* PlatformSystem::createInputDevice(Context*) { return createKeyboard(); }

Joystick* PlatformSystem::createJoystick() { return nullptr; }

Keyboard* PlatformSystem::createKeyboard(Context*) { return createKeyboard(); }

FileSystem* PlatformSystem::createFileSystem(String root) { return new LIBCFileSystem(root); }

} // namespace QELImpl
