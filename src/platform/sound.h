// The sound service: every tone and every pause of the program goes through here.
//
// A PC speaker tone has no equivalent in a terminal, so a tone rings the terminal bell once
// through the hook the terminal backend installs (none is installed in a scripted session), and
// the error beep, two tones, rings it once as well. TALVEX_SOUND=off silences the bell. A pause
// sleeps, except in scripted mode, where it is not slept.
//
// When TALVEX_SOUND_LOG=FILE is set, each tone is appended to FILE as "tone FREQ MS" and each
// pause as "pause MS", one a line (LF), whether or not the sound is off and in every mode. A
// log that cannot be written is not an error of the program: soundLogFailed() tells tests.
#pragma once

#include <functional>

namespace talvex::platform {

void tone(int hertz, int milliseconds);
void pause(int milliseconds);
// The error beep: 800 Hz for 150 ms, then 600 Hz for 100 ms; one bell.
void errorBeep();

// The screen toolkit sets this when the keyboard is a script (TALVEX_KEYS): pauses are then
// logged but not slept.
void setScriptedSound(bool scripted);

// The terminal backend installs what rings the bell; an empty function removes it.
void setBellHook(std::function<void()> ringBell);

// True when a line could not be appended to TALVEX_SOUND_LOG during this run.
bool soundLogFailed();

}  // namespace talvex::platform
