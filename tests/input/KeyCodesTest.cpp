/*
 * Checks how raw key codes become binding codes, the name shown for each code, which codes a text
 * field keeps, and how a device path is shortened to its vendor and product part. Keyboard layout
 * lookup is passed in as a function, so a case fixes what character a virtual key yields.
 */
#include <gtest/gtest.h>

#include "input/CncRemote.h"
#include "input/KeyCodes.h"

namespace {

// NoLayout gives no character for any key; SemicolonLayout gives ';' for 186 only.
int NoLayout(int) { return 0; }
int SemicolonLayout(int vk) { return vk == 186 ? ';' : 0; }

TEST(KeyCodesTest, RawCodesBecomeBindingCodes) {
    // Pendant reports 0xFF00 + n become 0xE100 + n. Numpad digits and F-keys shift by 228, so 96
    // becomes 324 and 112 becomes 340. Named keys map one by one, while letters and digits stay
    // unchanged. Any other key takes the layout's character, or 0xE000 plus its code when the
    // layout gives none.
    struct Case {
        const char* name;
        int raw;
        KeyCharFunction layout;
        int expected;
    } cases[] = {
        // Pendant buttons.
        {"pendant 0x04", 0xFF04, NoLayout, 0xE104},
        {"pendant 0xFF", 0xFFFF, NoLayout, 0xE1FF},
        // Numpad digits and function keys.
        {"Num 0", 96, NoLayout, 324},
        {"Num 9", 105, NoLayout, 333},
        {"F1", 112, NoLayout, 340},
        {"F24", 135, NoLayout, 363},
        // Navigation and editing.
        {"Left", 37, NoLayout, 314},
        {"Up", 38, NoLayout, 315},
        {"Right", 39, NoLayout, 316},
        {"Down", 40, NoLayout, 317},
        {"Space", 32, NoLayout, 32},
        {"Return", 13, NoLayout, 13},
        {"Delete", 46, NoLayout, 127},
        {"Insert", 45, NoLayout, 322},
        {"Home", 36, NoLayout, 313},
        {"End", 35, NoLayout, 312},
        {"Prior", 33, NoLayout, 366},
        {"Next", 34, NoLayout, 367},
        {"Add", 107, NoLayout, 388},
        {"Subtract", 109, NoLayout, 390},
        {"Multiply", 106, NoLayout, 387},
        {"Divide", 111, NoLayout, 392},
        {"Decimal", 110, NoLayout, 391},
        {"Clear", 12, NoLayout, 305},
        // Letters and digits keep their value.
        {"0", 48, NoLayout, 48},
        {"N", 78, NoLayout, 78},
        {"Z", 90, NoLayout, 90},
        // The rest: the layout's character, else 0xE000 + the virtual key.
        {"OEM_1 with a layout", 186, SemicolonLayout, ';'},
        {"OEM_1 without", 186, NoLayout, 0xE000 + 186},
        {"Pause", 19, NoLayout, 0xE000 + 19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VkToWxk(c.raw, c.layout), c.expected) << c.name;
}

TEST(KeyCodesTest, KeyNames) {
    // 305 and 329 both read "Num 5". Pendant codes get a prefix and two upper-case hex digits, and
    // printable characters show as themselves. Anything without a name, 391 included, falls back
    // to "Key " plus the decimal code, so 0xE000 + 19 reads "Key 57363".
    struct Case {
        int code;
        const char* name;
    } cases[] = {
        {13, "Enter"},     {32, "Space"},    {127, "Delete"},  {305, "Num 5"}, {329, "Num 5"},
        {312, "End"},      {313, "Home"},    {314, "Left"},    {315, "Up"},    {316, "Right"},
        {317, "Down"},     {322, "Insert"},  {324, "Num 0"},   {328, "Num 4"}, {330, "Num 6"},
        {333, "Num 9"},    {340, "F1"},      {363, "F24"},     {366, "PgUp"},  {367, "PgDn"},
        {387, "Num *"},    {388, "Num +"},   {390, "Num -"},   {392, "Num /"},
        {0xE104, "XHC 04"}, {0xE1FF, "XHC FF"}, {78, "N"},      {33, "!"},      {126, "~"},
        {0, "Key 0"},      {0xE000 + 19, "Key 57363"},         {391, "Key 391"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCodeName(c.code), c.name) << c.code;
}

TEST(KeyCodesTest, TextFieldKeys) {
    // The rows probe the ends of the ranges: 370, 386 and 392 are kept but 393 is not. Escape, the
    // F-keys, 305 and pendant codes are never kept by a text field.
    struct Case {
        int code;
        bool consumed;
    } cases[] = {
        {8, true},    {9, true},    {13, true},   {32, true},   {255, true},  {312, true},
        {317, true},  {322, true},  {324, true},  {333, true},  {366, true},  {367, true},
        {370, true},  {386, true},  {392, true},  {27, false},  {127, true},  {340, false},
        {344, false}, {305, false}, {393, false}, {0xE104, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTextFieldKey(c.code), c.consumed) << c.code;
}

TEST(KeyCodesTest, DeviceNames) {
    // The search for "VID_" ignores case and the result is upper-cased. The 17 characters from
    // there, as in VID_1A2C&PID_2124, are kept. With fewer left, or no "VID_" at all, the whole
    // upper-cased path is returned, and an empty path stays empty.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"\\\\?\\hid#vid_046d&pid_c52b&mi_00#7&1a&0&0000#{884b96c3}", "VID_046D&PID_C52B"},
        {"evdev#vid_1a2c&pid_2124#/dev/input/event7", "VID_1A2C&PID_2124"},
        // Fewer than 17 characters from "VID_" to the end: the whole path.
        {"\\\\?\\hid#vid_046d&pid", "\\\\?\\HID#VID_046D&PID"},
        {"/dev/input/event3", "/DEV/INPUT/EVENT3"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteDeviceName(c.path), c.name) << c.path;
}

}  // namespace
