// qel-view on the board: draws through the framebuffer backend.
#include "viewer.h"

int main(int argc, char** argv) { return QelView::run(argc, argv); }
