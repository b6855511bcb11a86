#pragma once
// Key codes as the forms expect them: the virtual-key numbers (Enter 13, Escape 27,
// arrows 37-40, F1 112 ...), and the modifier set that comes with a key.

#include <cstdint>

#include <Qt>

class QKeyEvent;

namespace ui {

enum : int {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_LINEFEED = 10,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_PRIOR = 33,
    VK_NEXT = 34,
    VK_END = 35,
    VK_HOME = 36,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_INSERT = 45,
    VK_DELETE = 46,
    VK_NUMPAD0 = 96,
    VK_MULTIPLY = 106,
    VK_ADD = 107,
    VK_SUBTRACT = 109,
    VK_DECIMAL = 110,
    VK_DIVIDE = 111,
    VK_F1 = 112,
    VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
    VK_OEM_PLUS = 187,
    VK_OEM_COMMA = 188,
    VK_OEM_MINUS = 189,
    VK_OEM_PERIOD = 190,
};

// Modifier set of a key or mouse event.
enum ShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
};
using ShiftState = unsigned;

inline bool hasShift(ShiftState s, ShiftFlag f) { return (s & f) != 0; }

// 0 for keys that have no virtual-key number here.
int virtualKey(const QKeyEvent& event);
int virtualKeyFromQt(int qtKey, bool keypad);
ShiftState shiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

} // namespace ui
