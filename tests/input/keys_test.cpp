// The raw key numbers zelvo.h names, against the platform's keyboard table (a 102-key PC
// keyboard) typed here on its own: every number from 0x01 to 0x69 named once, each name
// the key the table gives it.
#include <gtest/gtest.h>
#include <zelvo.h>

#include <set>

namespace {

// One row of the expected table. The header's constant and the number it should have are kept
// apart so that the test compares two independent sources; filling both from the header would make
// the comparison pass whatever the header said.
struct Key {
  int32_t named;
  // Written as a literal, never through a ZELVO_KEY_ name. The checks for duplicates and gaps run
  // on this field, and the comparison with named carries their result over to the header's
  // constants.
  int32_t number;
  // Only labels a failure message; no check reads it, so a wrong label here goes unnoticed by the
  // test.
  const char* key;
};

// Rows run in ascending number order for easy reading, but the test doesn't depend on it because
// the set sorts the numbers. A row added past 0x69 also needs the expected count and the expected
// last number changed.
const Key kTable[] = {
    {ZELVO_KEY_ESCAPE, 0x01, "Escape"},
    {ZELVO_KEY_F1, 0x02, "F1"},
    {ZELVO_KEY_F2, 0x03, "F2"},
    {ZELVO_KEY_F3, 0x04, "F3"},
    {ZELVO_KEY_F4, 0x05, "F4"},
    {ZELVO_KEY_F5, 0x06, "F5"},
    {ZELVO_KEY_F6, 0x07, "F6"},
    {ZELVO_KEY_F7, 0x08, "F7"},
    {ZELVO_KEY_F8, 0x09, "F8"},
    {ZELVO_KEY_F9, 0x0a, "F9"},
    {ZELVO_KEY_F10, 0x0b, "F10"},
    {ZELVO_KEY_F11, 0x0c, "F11"},
    {ZELVO_KEY_F12, 0x0d, "F12"},
    {ZELVO_KEY_PRINT_SCREEN, 0x0e, "PrintScreen"},
    {ZELVO_KEY_SCROLL_LOCK, 0x0f, "ScrollLock"},
    {ZELVO_KEY_PAUSE, 0x10, "Pause"},
    {ZELVO_KEY_GRAVE, 0x11, "`"},
    {ZELVO_KEY_1, 0x12, "1"},
    {ZELVO_KEY_2, 0x13, "2"},
    {ZELVO_KEY_3, 0x14, "3"},
    {ZELVO_KEY_4, 0x15, "4"},
    {ZELVO_KEY_5, 0x16, "5"},
    {ZELVO_KEY_6, 0x17, "6"},
    {ZELVO_KEY_7, 0x18, "7"},
    {ZELVO_KEY_8, 0x19, "8"},
    {ZELVO_KEY_9, 0x1a, "9"},
    {ZELVO_KEY_0, 0x1b, "0"},
    {ZELVO_KEY_MINUS, 0x1c, "-"},
    {ZELVO_KEY_EQUALS, 0x1d, "="},
    {ZELVO_KEY_BACKSPACE, 0x1e, "Backspace"},
    {ZELVO_KEY_INSERT, 0x1f, "Insert"},
    {ZELVO_KEY_HOME, 0x20, "Home"},
    {ZELVO_KEY_PAGE_UP, 0x21, "PageUp"},
    {ZELVO_KEY_NUM_LOCK, 0x22, "NumLock"},
    {ZELVO_KEY_KEYPAD_SLASH, 0x23, "keypad /"},
    {ZELVO_KEY_KEYPAD_ASTERISK, 0x24, "keypad *"},
    {ZELVO_KEY_KEYPAD_MINUS, 0x25, "keypad -"},
    {ZELVO_KEY_TAB, 0x26, "Tab"},
    {ZELVO_KEY_Q, 0x27, "Q"},
    {ZELVO_KEY_W, 0x28, "W"},
    {ZELVO_KEY_E, 0x29, "E"},
    {ZELVO_KEY_R, 0x2a, "R"},
    {ZELVO_KEY_T, 0x2b, "T"},
    {ZELVO_KEY_Y, 0x2c, "Y"},
    {ZELVO_KEY_U, 0x2d, "U"},
    {ZELVO_KEY_I, 0x2e, "I"},
    {ZELVO_KEY_O, 0x2f, "O"},
    {ZELVO_KEY_P, 0x30, "P"},
    {ZELVO_KEY_LEFT_BRACKET, 0x31, "["},
    {ZELVO_KEY_RIGHT_BRACKET, 0x32, "]"},
    {ZELVO_KEY_BACKSLASH, 0x33, "\\"},
    {ZELVO_KEY_DELETE, 0x34, "Delete"},
    {ZELVO_KEY_END, 0x35, "End"},
    {ZELVO_KEY_PAGE_DOWN, 0x36, "PageDown"},
    {ZELVO_KEY_KEYPAD_7, 0x37, "keypad 7"},
    {ZELVO_KEY_KEYPAD_8, 0x38, "keypad 8"},
    {ZELVO_KEY_KEYPAD_9, 0x39, "keypad 9"},
    {ZELVO_KEY_KEYPAD_PLUS, 0x3a, "keypad +"},
    {ZELVO_KEY_CAPS_LOCK, 0x3b, "CapsLock"},
    {ZELVO_KEY_A, 0x3c, "A"},
    {ZELVO_KEY_S, 0x3d, "S"},
    {ZELVO_KEY_D, 0x3e, "D"},
    {ZELVO_KEY_F, 0x3f, "F"},
    {ZELVO_KEY_G, 0x40, "G"},
    {ZELVO_KEY_H, 0x41, "H"},
    {ZELVO_KEY_J, 0x42, "J"},
    {ZELVO_KEY_K, 0x43, "K"},
    {ZELVO_KEY_L, 0x44, "L"},
    {ZELVO_KEY_SEMICOLON, 0x45, ";"},
    {ZELVO_KEY_APOSTROPHE, 0x46, "'"},
    {ZELVO_KEY_ENTER, 0x47, "Enter"},
    {ZELVO_KEY_KEYPAD_4, 0x48, "keypad 4"},
    {ZELVO_KEY_KEYPAD_5, 0x49, "keypad 5"},
    {ZELVO_KEY_KEYPAD_6, 0x4a, "keypad 6"},
    {ZELVO_KEY_LEFT_SHIFT, 0x4b, "left Shift"},
    {ZELVO_KEY_Z, 0x4c, "Z"},
    {ZELVO_KEY_X, 0x4d, "X"},
    {ZELVO_KEY_C, 0x4e, "C"},
    {ZELVO_KEY_V, 0x4f, "V"},
    {ZELVO_KEY_B, 0x50, "B"},
    {ZELVO_KEY_N, 0x51, "N"},
    {ZELVO_KEY_M, 0x52, "M"},
    {ZELVO_KEY_COMMA, 0x53, ","},
    {ZELVO_KEY_PERIOD, 0x54, "."},
    {ZELVO_KEY_SLASH, 0x55, "/"},
    {ZELVO_KEY_RIGHT_SHIFT, 0x56, "right Shift"},
    {ZELVO_KEY_UP_ARROW, 0x57, "Up"},
    {ZELVO_KEY_KEYPAD_1, 0x58, "keypad 1"},
    {ZELVO_KEY_KEYPAD_2, 0x59, "keypad 2"},
    {ZELVO_KEY_KEYPAD_3, 0x5a, "keypad 3"},
    {ZELVO_KEY_KEYPAD_ENTER, 0x5b, "keypad Enter"},
    {ZELVO_KEY_LEFT_CONTROL, 0x5c, "left Control"},
    {ZELVO_KEY_LEFT_COMMAND, 0x5d, "left command (Alt)"},
    {ZELVO_KEY_SPACE, 0x5e, "Space"},
    {ZELVO_KEY_RIGHT_COMMAND, 0x5f, "right command"},
    {ZELVO_KEY_RIGHT_CONTROL, 0x60, "right Control"},
    {ZELVO_KEY_LEFT_ARROW, 0x61, "Left"},
    {ZELVO_KEY_DOWN_ARROW, 0x62, "Down"},
    {ZELVO_KEY_RIGHT_ARROW, 0x63, "Right"},
    {ZELVO_KEY_KEYPAD_0, 0x64, "keypad 0"},
    {ZELVO_KEY_KEYPAD_PERIOD, 0x65, "keypad ."},
    {ZELVO_KEY_LEFT_OPTION, 0x66, "left option (Windows key)"},
    {ZELVO_KEY_RIGHT_OPTION, 0x67, "right option"},
    {ZELVO_KEY_MENU, 0x68, "Menu"},
    {ZELVO_KEY_NON_US_BACKSLASH, 0x69, "the extra key left of Z"},
};

// Compares row by row, then proves the table has no gaps. The expectations are non-fatal, so one
// run reports every wrong row.
TEST(KeyNames, AreThePlatformsRawKeyNumbers) {
  std::set<int32_t> numbers;
  for (const Key& k : kTable) {
    EXPECT_EQ(k.named, k.number) << k.key;
    // insert gives false in second when the number is already in the set. If the row for "2"
    // repeated 0x12, it would fail here, and the set would end with 104 numbers instead of 105.
    EXPECT_TRUE(numbers.insert(k.number).second) << k.key << ": a number named twice";
  }
  // The cast keeps both sides unsigned, as size() is. The count alone would accept a table that
  // skips 0x30 and adds 0x6a.
  EXPECT_EQ(numbers.size(), size_t(0x69)) << "the table names every key";
  // With the count above and the last number below, this rules out gaps: 105 different integers
  // from 1 to 105 must include each one. The set orders its elements, so begin() is the smallest
  // and rbegin() the largest.
  EXPECT_EQ(*numbers.begin(), 0x01);
  EXPECT_EQ(*numbers.rbegin(), 0x69);
}

}  // namespace
