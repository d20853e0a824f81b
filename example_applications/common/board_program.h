#ifndef EXAMPLE_COMMON_BOARD_PROGRAM_H
#define EXAMPLE_COMMON_BOARD_PROGRAM_H

#include <functional>
#include <initializer_list>

#include "qel/graphics/context.h"

// What the small board programs (pointer, keys) share: their size options,
// their stop request and their frame loop.
namespace BoardProgram {

// [-w WIDTH] [-h HEIGHT], each positive; 0 (the default) takes the
// screen's. False for anything else.
bool parseSize(int argc, char** argv, unsigned& width, unsigned& height);

// Makes standard output line-buffered (lines reach a pipe or a serial
// console as they happen) and has each of the signals request a stop.
// Called before the context exists, so that the engine's restore-on-signal
// path chains to the handler and the loop ends cleanly.
void stopOn(std::initializer_list<int> signals);

// Draws and presents frames (presenting delivers the input events) until a
// stop is requested.
void runUntilStopped(QEL::Context* context, const std::function<void()>& drawFrame);

} // namespace BoardProgram

#endif
