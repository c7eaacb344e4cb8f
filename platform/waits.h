#pragma once
// Every wait of the game, written once: busy loops over clock_seconds (and read_key where the
// wait reads keys), each pass ending in idle() so that the host can let time pass. The
// number and order of the clock and key readings of each pass are the algorithm's: a key read
// in a pass is consumed whatever else the pass decides. Every wait lasts its length across
// midnight (clock_reached).

#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"

namespace quorvex {

class Machine;

// Until clock_seconds has reached its first reading + d. Reads no keys.
void wait_seconds(Clock& clock, float d);
void wait_seconds(Machine& m, float d);

// At least 1.5 s, and then until a pass finds the keyboard queue empty: each pass notes the
// time, then reads one key; whatever was typed before is thrown away.
void settling_wait(Machine& m);

// d seconds or until a key: each pass notes the time, then reads one key, which is thrown
// away, so that a key ends the picture rather than acting on a menu.
void skippable_wait(Machine& m, float d);

// d seconds, reading and throwing away one key each pass: keys pressed meanwhile have no
// effect on what follows.
void draining_wait(Machine& m, float d);

// read_key until it gives a key, which it returns.
KeyString wait_for_menu_key(Machine& m);

// A line typed on the keyboard, echoed at the cursor, ended by Enter: Backspace takes back
// the last character, other extended keys and control keys type nothing, and a line holds
// 255 characters. Moves to the next row.
std::string read_typed_line(Machine& m);

}  // namespace quorvex
