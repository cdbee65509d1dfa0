// The client program: the desktop shell in place of the platform's own.
#include <cstdio>
#include <string>
#include <vector>

#include "settings_check.h"
#include "shell.h"

int main(int argc, char** argv) {
    // Stop signals end the client in order from the first line on.
    install_signal_handlers();
    // The scripts print their log lines: let each reach a pipe or file at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> args(argv + 1, argv + argc);
    shell_options options;
    std::string error;
    if (!parse_shell_options(args, options, &error)) {
        std::fprintf(stderr, "gameclient: %s\n%s", error.c_str(), shell_usage());
        return exit_bad_options;
    }
    if (options.help) {
        std::fputs(shell_usage(), stdout);
        return exit_ok;
    }
    if (!options.settings.empty() && !apply_settings_file(options.settings, &error)) {
        std::fprintf(stderr, "gameclient: %s\n", error.c_str());
        return exit_bad_options;
    }
    const std::vector<std::string> refused = check_settings();
    for (const std::string& line : refused) std::fprintf(stderr, "gameclient: %s\n", line.c_str());
    if (!refused.empty()) return exit_bad_options;
    return run_client(options);
}
