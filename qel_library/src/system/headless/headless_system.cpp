#include "system/headless/headless_system.h"

#include "graphics/opengl2.0/opengl20_context.h"
#include "qel/exceptions/exception.h"
#include "qel/system/input_device.h"
#include "system/libc_compatible/libc_file_system.h"
#include "system/linux_compatible/linux_timer.h"

using namespace QEL;

namespace QEL {
System* create_system_backend() { return new QELImpl::HeadlessSystem(); }
} // namespace QEL

namespace QELImpl {

String HeadlessSystem::getClassName() const { return "System (HeadlessSystem)"; }

Context* HeadlessSystem::createContext(unsigned width, unsigned height, unsigned bufferDepth) {
    return new OpenGL20Context(width, height, bufferDepth, this);
}

Context* HeadlessSystem::createContext(void*) {
    throw Exception("Can not create context from a window on a window-less system (headless)");
}

Timer* HeadlessSystem::createTimer() { return new LinuxTimer(); }

InputDevice* HeadlessSystem::createInputDevice() { return createKeyboard(); }

InputDevice* HeadlessSystem::createInputDevice(Context*) { return createKeyboard(); }

Joystick* HeadlessSystem::createJoystick() { return nullptr; }

Keyboard* HeadlessSystem::createKeyboard() { throw Exception("No keyboard on a headless system"); }

Keyboard* HeadlessSystem::createKeyboard(Context*) { return createKeyboard(); }

Mouse* HeadlessSystem::createMouse(Context*) { throw Exception("No mouse on a headless system"); }

FileSystem* HeadlessSystem::createFileSystem(String root) { return new LIBCFileSystem(root); }

void HeadlessSystem::update() {}

} // namespace QELImpl
