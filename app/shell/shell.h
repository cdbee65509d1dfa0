#pragma once
// The desktop shell of the client: command line, settings file, the three
// path roots, the GL view, the frame loop with the life cycle mapped from
// the window and from signals, the last frame's screenshot and the ordered
// shutdown.
//
// Life cycle:
//   window focus lost / gained        director paused / resumed
//   window minimised / restored       enter background / foreground
//   SIGUSR1, SDL's low-memory event   memory warning
//   window closed, SIGTERM, SIGINT,   director ended, then shutdown
//   SIGHUP
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "synthetic_input.h"

struct shell_options {
    std::string read_root;      // empty: GAMECLIENT_READ_ROOT, else the demo content
    std::string write_root;     // empty: GAMECLIENT_WRITE_ROOT, else the per-user folder
    std::string video;          // "headless", "window" or empty (GAMECLIENT_VIDEO)
    std::uint64_t frames = 0;   // 0: until the window closes
    std::string screenshot;     // PNG of the last frame
    std::string settings;       // settings file
    int width = 960, height = 640;
    std::vector<synthetic_touch> touches;  // --tap and --drag, in the order given
    // Called after every frame with the milliseconds of its own work (the
    // update and the drawing, not the wait for the next frame). Benchmarks.
    std::function<void(double)> frame_observer;
    bool help = false;
};

// Parses the command line (argv[0] excluded). False with a message in
// *error for an unknown option or a bad value.
// "--args FILE" reads more options from a file, one a line, where "#"
// starts a comment (not inside another such file).
bool parse_shell_options(const std::vector<std::string>& args, shell_options& out, std::string* error);

// The lines of an arguments file, without comments, blank lines and the
// spaces around each. False with a message for an unreadable file.
bool read_arguments_file(const std::string& path, std::vector<std::string>& out, std::string* error);
const char* shell_usage();

// Applies a settings file: lines "GAMECLIENT_NAME=value" (blank lines and
// lines starting with # ignored). Only the client's own GAMECLIENT_ settings
// are taken, and a setting already in the environment wins. False with a
// message naming the file and line for an unreadable file, a malformed line
// or a name the client does not read.
bool apply_settings_file(const std::string& path, std::string* error);

// The bundled demo content: <folder of the program>/demo/ (in a build tree,
// a link to the source tree's demo/ folder).
std::string default_read_root();

// Exit statuses of the program: 2 for bad options or settings (a read root
// that is not a folder included), 1 for a start that failed (no write root,
// no GL view) or a screenshot that could not be written, 3 for a run whose
// main script was not found, did not compile or raised an error (the
// client goes on to its end without it, on a black screen).
enum : int { exit_ok = 0, exit_failed = 1, exit_bad_options = 2, exit_main_script_failed = 3 };

// Sets the read, write and temp roots; the write and temp folders are made
// private (mode 0700) when they are created. exit_ok, or the exit status
// with a message: exit_bad_options for a read root that is not a folder,
// exit_failed when no write root can be had (the path and the reason).
int setup_roots(const shell_options& options, std::string* error);

// Writes the pixels of the bound framebuffer (width x height) as a PNG.
bool write_framebuffer_png(const std::string& path, int width, int height, std::string* error);

// Handles SIGTERM, SIGINT and SIGHUP from now on: the first one ends the
// client in order (run_client ends at its next frame, or at once when it has
// not started yet; a script that does not return is made to raise, see
// clib/script/script_stop.h), with the usual exit status; a second one ends
// the process at once, killed by that signal. SIGUSR1 is a memory warning.
// The program calls it first thing; run_client calls it too.
void install_signal_handlers();

// Runs the client: the whole life of the program. The exit status.
int run_client(const shell_options& options);
