// Message codes of the application kit.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
  B_QUIT_REQUESTED = 0x5F515251,  // '_QRQ'
};

// Input and activation messages (each four characters, the first in the most significant byte).
enum : uint32 {
  B_KEY_DOWN = 0x5F4B5944,             // '_KYD'
  B_KEY_UP = 0x5F4B5955,               // '_KYU'
  B_UNMAPPED_KEY_DOWN = 0x5F554B44,    // '_UKD'
  B_UNMAPPED_KEY_UP = 0x5F554B55,      // '_UKU'
  B_MODIFIERS_CHANGED = 0x5F4D4348,    // '_MCH'
  B_MOUSE_DOWN = 0x5F4D444E,           // '_MDN'
  B_MOUSE_UP = 0x5F4D5550,             // '_MUP'
  B_MOUSE_MOVED = 0x5F4D4D56,          // '_MMV'
  B_MOUSE_WHEEL_CHANGED = 0x5F4D5743,  // '_MWC'
  B_WINDOW_ACTIVATED = 0x5F414354,     // '_ACT'
};
