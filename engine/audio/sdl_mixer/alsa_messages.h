#pragma once
// ALSA prints its own diagnostics straight to stderr while SDL looks for an
// audio device: eight lines on every start of a machine without a sound
// card. They are sent to the debug log instead (GAMECLIENT_LOG shows them);
// the user hears of a missing device from one warning line of ours.

namespace audio {

// Points ALSA's error handler at the debug log, once per process, before
// SDL opens its audio. Nothing happens where ALSA is not installed.
void routeAlsaMessagesToTheLog();

}  // namespace audio
