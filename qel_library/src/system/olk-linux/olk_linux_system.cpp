#include "system/olk-linux/olk_linux_system.h"

#include "graphics/opengl2.0/opengl20_context.h"
#include "qel/exceptions/exception.h"
#include "qel/system/input_device.h"
#include "system/libc_compatible/libc_file_system.h"
#include "system/linux_compatible/linux_timer.h"
#include "system/olk-linux/olk_linux_mouse.h"

using namespace QEL;

namespace QEL {
System* create_system_backend() { return new QELImpl::OLKLinuxSystem(); }
} // namespace QEL

namespace QELImpl {

OLKLinuxSystem::OLKLinuxSystem() : mouse(nullptr) {}

OLKLinuxSystem::~OLKLinuxSystem() {
    if (mouse)
        mouse->release();
}

String OLKLinuxSystem::getClassName() const { return "System (OLKLinuxSystem)"; }

Context* OLKLinuxSystem::createContext(unsigned width, unsigned height, unsigned bufferDepth) {
    return new OpenGL20Context(width, height, bufferDepth, this);
}

Context* OLKLinuxSystem::createContext(void*) {
    throw Exception("Can not create context from a window on a window-less system (olk-linux)");
}

Timer* OLKLinuxSystem::createTimer() { return new LinuxTimer(); }

InputDevice* OLKLinuxSystem::createInputDevice() { return createKeyboard(); }

InputDevice* OLKLinuxSystem::createInputDevice(Context*) { return createKeyboard(); }

Joystick* OLKLinuxSystem::createJoystick() { return nullptr; }

Keyboard* OLKLinuxSystem::createKeyboard() {
    throw Exception("The console keyboard is not available in this build (olk-linux)");
}

Keyboard* OLKLinuxSystem::createKeyboard(Context*) { return createKeyboard(); }

Mouse* OLKLinuxSystem::createMouse(Context* context) { return rememberMouse(new OLKLinuxMouse(context)); }

// A plain pointer would leave update() pumping a mouse its owner had
// already released.
Mouse* OLKLinuxSystem::rememberMouse(OLKLinuxMouse* created) {
    created->addRef();
    if (mouse)
        mouse->release();
    mouse = created;
    return created;
}

FileSystem* OLKLinuxSystem::createFileSystem(String root) { return new LIBCFileSystem(root); }

void OLKLinuxSystem::update() {
    if (mouse)
        mouse->update();
}

} // namespace QELImpl
