#ifndef KEYS_KEY_CELLS_H
#define KEYS_KEY_CELLS_H

// Where the keys example draws each key and in which colours; the VM test
// draws the expected screen from the same layout.
namespace KeyCells {

// The seven special keys in Keyboard::SpecialKey order, then the
// characters ' ' to '~' but the capitals (a letter is one key whatever its
// case).
const int SPECIAL_COUNT = 7;
const int CHARACTER_COUNT = '~' - ' ' + 1 - 26;
const int COUNT = SPECIAL_COUNT + CHARACTER_COUNT;
const int PER_ROW = 16;
const int SIDE = 24;
const int GAP = 8;
const int MARGIN = 16;

const unsigned char BACKGROUND[3] = {0, 64, 128};
const unsigned char UP[3] = {96, 96, 96};
const unsigned char HELD[3] = {0, 200, 0};
const unsigned char LAST[3] = {255, 224, 0};

inline char characterOf(int cell) {
    int c = ' ' + cell - SPECIAL_COUNT;
    return (char)(c < 'A' ? c : c + 26);
}

inline const char* specialName(int cell) {
    static const char* const names[SPECIAL_COUNT] = {"SPACE", "RETURN", "LEFT", "RIGHT", "UP", "DOWN", "ESCAPE"};
    return names[cell];
}

// Top-left corner in screen pixels (rows counted downwards from the top).
struct Box {
    int x, y;
};

inline Box boxOf(int cell) {
    int row = cell < SPECIAL_COUNT ? 0 : 1 + (cell - SPECIAL_COUNT) / PER_ROW;
    int column = cell < SPECIAL_COUNT ? cell : (cell - SPECIAL_COUNT) % PER_ROW;
    return Box{MARGIN + column * (SIDE + GAP), MARGIN + row * (SIDE + GAP)};
}

} // namespace KeyCells

#endif
